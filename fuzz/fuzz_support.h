#pragma once
// What every fuzz target shares: a headless screen, no keyboard, and a private
// directory for the files an input goes through.
#include <cstddef>
#include <cstdint>
#include <string>

// Sets up the headless platform once; returns the directory to work in.
const std::string& fuzz_setup();
// Writes the input to a file in the work directory and returns its path.
std::string fuzz_input_file(const uint8_t* data, size_t size);
