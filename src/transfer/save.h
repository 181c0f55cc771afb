#pragma once
#include <cstdint>
#include <string>
// The save engine: save_from..save_to of emulation memory into file_path.
#include <cstdint>

// 1 saved; 0 not saved. A failed or aborted save leaves the file that was
// there before untouched and no partial output behind.
int16_t save_range();
// The same into path instead of file_path.
int16_t save_range_to(const std::string& path);
