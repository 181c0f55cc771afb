#pragma once
// The save engine: save_from..save_to of emulation memory into file_path.
#include <cstdint>
#include <string>

// 1 saved; 0 not saved. A failed or aborted save leaves the file that was
// there before untouched and no partial output behind.
int16_t save_range();
// The same into path, which need not fit file_path's 80 bytes.
int16_t save_range(const std::string& path);
