#pragma once
// What a load, save or fill is asked to do, as values: the caller takes them
// from the settings once, so an engine never reads or changes a setting, and
// an action run with other values leaves the stored ones as they are.
#include <cstdint>
#include <functional>
#include <string>

// File formats, as file_format stores them.
constexpr int16_t FORMAT_BINARY = 0;
constexpr int16_t FORMAT_INTEL = 1;
constexpr int16_t FORMAT_MOTOROLA = 2;
constexpr int16_t FORMAT_EXTERNAL = 3;
// A load format of the command line only, never stored: saves with it write binary.
constexpr int16_t FORMAT_ELF = 4;

// The program run for the External format, and its switch words.
struct ConverterRequest {
    std::string program;
    std::string switch_text;
};

// Told of every data record a conversion places, with its record address (not
// masked) and its byte count, in file order; records that follow on one
// another may come as one.
using RecordObserver = std::function<void(uint32_t address, uint32_t count)>;

// How the HEX and S-record readers lay records out in the image.
struct RecordOptions {
    uint32_t memory_kb = 0;  // the image ends with the memory
    uint8_t gap_value = 0;   // what lies between records
    RecordObserver observer;
};

struct LoadRequest {
    std::string path;
    uint32_t start = 0;
    uint32_t memory_kb = 0;
    int16_t format = FORMAT_BINARY;
    bool swap = false;
    bool verify = false;
    bool blank_fill = false;
    uint8_t blank_value = 0;
    // Only the bytes the file holds are written (no gaps, no blank fill): the
    // rest of memory keeps what it had.
    bool merge = false;
    ConverterRequest converter;
    RecordObserver observer;

    RecordOptions records() const { return {memory_kb, blank_fill ? blank_value : uint8_t{0}, observer}; }
};

struct SaveRequest {
    std::string path;
    uint32_t from = 0;
    uint32_t to = 0;  // inclusive
    uint32_t memory_kb = 0;
    int16_t format = FORMAT_BINARY;
    bool swap = false;
    bool verify = false;
    ConverterRequest converter;
};

struct FillRequest {
    uint32_t from = 0;
    uint32_t length = 0;
    uint8_t value = 0;
    bool verify = false;
    uint32_t memory_kb = 0;  // the progress bar's length
};

// The requests the settings give: the load of path at load_start with the
// load options, the save of save_from..save_to into path, and the fill of all
// memory with blank_value.
LoadRequest load_request_from_settings(const std::string& path);
SaveRequest save_request_from_settings(const std::string& path);
FillRequest fill_request_from_settings();
RecordOptions record_options_from_settings();
