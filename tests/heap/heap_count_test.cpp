// The program's own count of heap in use, as the product build has it (this
// program is built without the sanitizers, which keep a count of their own).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/heap.h"

namespace {

int failures = 0;

void expect(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main() {
    const size_t start = heap_in_use();
    {
        auto block = std::make_unique<char[]>(10000);
        expect(heap_in_use() >= start + 10000, "an allocation is counted");
        std::vector<std::string> kept(100, std::string(50, 'x'));
        expect(heap_in_use() >= start + 10000 + 100 * 50, "containers are counted");
    }
    expect(heap_in_use() == start, "freeing gives the count back exactly");
    {
        // What the allocator caches for reuse is no longer in use.
        for (int i = 0; i < 1000; ++i) std::make_unique<char[]>(static_cast<size_t>(i % 300 + 1));
        struct alignas(64) Wide {
            char bytes[64];
        };
        auto wide = std::make_unique<Wide>();
        expect(reinterpret_cast<uintptr_t>(wide.get()) % 64 == 0, "aligned allocations are aligned");
    }
    expect(heap_in_use() == start, "a burst of short allocations leaves nothing counted");
    std::printf("%d passed, %d failed\n", failures ? 0 : 1, failures ? 1 : 0);
    return failures ? 1 : 0;
}
