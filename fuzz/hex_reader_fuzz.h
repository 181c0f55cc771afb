#pragma once
// One input through a reader: the image it leaves must fit the memory, and
// the input decoded in pieces on several threads must come out as decoded
// line by line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "state/transfer_request.h"
#include "transfer/hex_read.h"

using Reader = int16_t (*)(const std::string&, const std::string&, const RecordOptions&, std::string*);
using Decoder = int16_t (*)(const std::string&, DecodedImage&, const RecordOptions&, std::string*, DecodeSplit);

int fuzz_reader(Reader reader, Decoder decoder, const uint8_t* data, size_t size);
