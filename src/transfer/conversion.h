#pragma once
// Codes the file converters return to the load engine, and their messages.
#include <cstdint>

constexpr int16_t CONVERT_OK = 0;
constexpr int16_t CONVERT_NO_SOURCE = 1;     // source not opened
constexpr int16_t CONVERT_NO_TEMP = 2;       // temporary file not created
constexpr int16_t CONVERT_BAD_FORMAT = 3;    // a record line is not valid
constexpr int16_t CONVERT_WRITE_FAILED = 4;  // writing the temporary file failed
constexpr int16_t CONVERT_ABORTED = 5;       // ESC; never shown
constexpr int16_t CONVERT_NO_LIBRARY = 6;    // the library of the format not loaded
constexpr int CONVERSION_CODES = 7;

// Indexed by code.
inline constexpr const char* conversion_messages[CONVERSION_CODES] = {
    "No Error.",
    "Unable to open source file.",
    "Unable to create temporary file.",
    "Invalid file format.",
    "Disk FULL.",
    "User ABORT.",
    "Unable to load the ELF library.",
};
