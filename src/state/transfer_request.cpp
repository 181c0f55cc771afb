/*
 * Copies the settings globals into request values, so a setting changed later does not reach a
 * request already built. Load and save share the format, the swap flag and the converter's switch
 * text, but each has its own verify flag and converter program.
 */
#include "state/transfer_request.h"

#include "state/settings.h"

LoadRequest load_request_from_settings(const std::string& path) {
    LoadRequest request;
    request.path = path;
    request.start = load_start;
    request.memory_kb = memory_kb;
    request.format = file_format;
    request.swap = swap_bytes != 0;
    request.verify = verify_load != 0;
    request.blank_fill = blank_fill != 0;
    request.blank_value = blank_value;
    request.merge = merge_load != 0;
    request.converter = {ext_load_program, ext_switch};
    return request;
}

SaveRequest save_request_from_settings(const std::string& path) {
    SaveRequest request;
    request.path = path;
    request.from = save_from;
    request.to = save_to;
    request.memory_kb = memory_kb;
    request.format = file_format;
    request.swap = swap_bytes != 0;
    request.verify = verify_save != 0;
    request.converter = {ext_save_program, ext_switch};
    return request;
}

FillRequest fill_request_from_settings() {
    // Starts at address 0 and verifies by the load's flag; 2 KB gives a length of 2048.
    return {0, memory_kb * 1024u, blank_value, verify_load != 0, memory_kb};
}

// The null observer leaves records unreported.
RecordOptions record_options_from_settings() { return {memory_kb, blank_fill ? blank_value : uint8_t{0}, nullptr}; }
