#include "platform/system/heap.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps the C library's statistics at zero.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Any allocator statistic will do: it only has to change when memory stays
// allocated.
size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}
