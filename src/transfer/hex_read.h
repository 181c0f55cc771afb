#pragma once
// Intel HEX and Motorola S-record files to a flat binary image.
//
// Byte k of the image stands for record address k AND the memory size
// (options.memory_kb), rounded up to a power of two, less one; what lands past
// the memory is cut off. Gaps hold options.gap_value; a later
// record overwrites an earlier one. Every record's checksum is verified: a bad
// checksum, a short data field, a count too small for its address field or a
// non-hex character gives CONVERT_BAD_FORMAT and detail names the line and the
// reason ("Line 12: checksum error."); nothing of such a file is usable.
//
// The image is decoded into memory (decode_*), or written into an empty file
// the caller has made (temp_file_create) and holds open, or by path: either
// such a file or a path that does not exist yet, which is then created
// exclusively. Each call shows its own progress window, polls ESC once per
// line and shows no message. On any code but CONVERT_OK the caller deletes
// the file.
#include <cstdint>
#include <string>

#include "platform/system/file.h"
#include "state/transfer_request.h"
#include "transfer/conversion.h"
#include "transfer/decoded_image.h"

// How a decode shares out a source: pieces of piece_bytes on up to threads
// threads. 0 leaves either to the decode: one thread below 2 MB of source,
// else the processors there are (at most 8), in pieces of 1 MB.
struct DecodeSplit {
    unsigned threads = 0;
    uint64_t piece_bytes = 0;
};

// Decodes into image, whose capacity is the memory size: nothing goes to a
// file. On any code but CONVERT_OK the image is not to be used. However it is
// shared out, the outcome is that of reading line by line: the image, the
// first faulty line named, and options.observer told of the data placed in
// file order (consecutive records may come as one).
int16_t decode_intel_hex(const std::string& source_path, DecodedImage& image, const RecordOptions& options,
                         std::string* detail = nullptr, DecodeSplit split = {});
int16_t decode_s_records(const std::string& source_path, DecodedImage& image, const RecordOptions& options,
                         std::string* detail = nullptr, DecodeSplit split = {});

// The same, the image then written to a file (what was decoded before a fault
// included). Returns a CONVERT_* code. detail, when given, receives the second
// line for the message of CONVERT_BAD_FORMAT (empty for the other codes).
// options.observer, when set, is told of every data record placed.
int16_t convert_intel_hex(const std::string& source_path, File& image, const RecordOptions& options,
                          std::string* detail = nullptr);
int16_t convert_s_records(const std::string& source_path, File& image, const RecordOptions& options,
                          std::string* detail = nullptr);
int16_t convert_intel_hex(const std::string& source_path, const std::string& temp_path, const RecordOptions& options,
                          std::string* detail = nullptr);
int16_t convert_s_records(const std::string& source_path, const std::string& temp_path, const RecordOptions& options,
                          std::string* detail = nullptr);
