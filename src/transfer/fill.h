#pragma once
// Filling emulation memory with blank_value.
#include <cstdint>

// Every byte of memory_kb; verified when verify_load is set.
// 1 filled, -1 aborted by ESC or stopped by a verify error.
int16_t fill_memory();

class ProgressWindow;
// Fills length bytes from start, in page steps, going on with the progress
// count from kilobytes; a verify difference shows " Fill error at " and the
// page. 1 done, -1 aborted or stopped.
int16_t fill_pages(uint32_t start, uint32_t length, ProgressWindow& progress, uint32_t kilobytes);
