#pragma once
// How much of the heap is in use, for telling whether a command left memory
// allocated behind it.
#include <cstddef>

size_t heap_in_use();
