/*
 * Fuzzes the Intel HEX file converter together with its in-memory decoder.
 */
#include "hex_reader_fuzz.h"
#include "transfer/hex_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_reader(convert_intel_hex, decode_intel_hex, data, size);
}
