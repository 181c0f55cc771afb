#pragma once
// One input through a reader: the image it leaves must fit the memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "state/transfer_request.h"

using Reader = int16_t (*)(const std::string&, const std::string&, const RecordOptions&, std::string*);

int fuzz_reader(Reader reader, const uint8_t* data, size_t size);
