#include "platform/system/heap.h"

// GCC says so with a macro, clang with a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_SANITIZED 1
#endif
#endif

#if defined(HEAP_SANITIZED)

// The sanitizer's allocator keeps its own count of what is allocated.
extern "C" size_t __sanitizer_get_current_allocated_bytes();

size_t heap_in_use() { return __sanitizer_get_current_allocated_bytes(); }

#else

#include <malloc.h>

#include <cstdlib>
#include <new>

// The C library's own statistics count the blocks it keeps cached for reuse as
// in use, so they move when nothing stays allocated. The program's allocations
// all come through operator new, which counts them here instead.
namespace {
size_t live_bytes = 0;

void* allocate(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (p) live_bytes += malloc_usable_size(p);
    return p;
}

void* allocate_aligned(size_t n, std::align_val_t align) {
    const size_t alignment = static_cast<size_t>(align);
    void* p = std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment);
    if (p) live_bytes += malloc_usable_size(p);
    return p;
}

void release(void* p) noexcept {
    if (!p) return;
    live_bytes -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

size_t heap_in_use() { return live_bytes; }

void* operator new(size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new(size_t n, std::align_val_t align) {
    if (void* p = allocate_aligned(n, align)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t align) { return operator new(n, align); }
void* operator new(size_t n, std::align_val_t align, const std::nothrow_t&) noexcept {
    return allocate_aligned(n, align);
}
void* operator new[](size_t n, std::align_val_t align, const std::nothrow_t&) noexcept {
    return allocate_aligned(n, align);
}

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }

#endif
