// One 16 KB block written and read back through the simulated board, beside a
// plain 16 KB memory copy each way: the cost of the paging, the register
// protocol and the simulated memory over the copy itself.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_board.h"
#include "hardware/memory.h"
#include "hardware/registers.h"
#include "state/settings.h"
#include "state/work_block.h"

namespace {

std::vector<uint8_t> pattern_area() {
    std::vector<uint8_t> area(2 * BLOCK_BYTES);
    for (size_t i = 0; i < area.size(); ++i) area[i] = static_cast<uint8_t>(i * 7 + 3);
    return area;
}

void BM_BlockWriteRead(benchmark::State& state) {
    BenchBoard bench(SimCard::PXA, 2048, 0x0A);  // 2 MB of RAM in slot 0
    if (!bench.ready()) {
        state.SkipWithError("the simulated board cannot be opened");
        return;
    }
    std::vector<uint8_t> out = pattern_area();
    std::vector<uint8_t> in(2 * BLOCK_BYTES);
    uint16_t block = 0;
    for (auto _ : state) {
        block_write(out.data(), block, 0);
        block_read(in.data(), block, 0);
        benchmark::DoNotOptimize(in.data());
        block = static_cast<uint16_t>((block + 1) & 0x7F);
    }
    if (std::memcmp(in.data(), out.data(), BLOCK_BYTES) != 0) state.SkipWithError("read back differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * BLOCK_BYTES);
}
BENCHMARK(BM_BlockWriteRead);

void BM_Memcpy16K(benchmark::State& state) {
    std::vector<uint8_t> out = pattern_area();
    std::vector<uint8_t> memory(BLOCK_BYTES);
    std::vector<uint8_t> in(BLOCK_BYTES);
    for (auto _ : state) {
        std::memcpy(memory.data(), out.data(), BLOCK_BYTES);
        benchmark::ClobberMemory();
        std::memcpy(in.data(), memory.data(), BLOCK_BYTES);
        benchmark::DoNotOptimize(in.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * BLOCK_BYTES);
}
BENCHMARK(BM_Memcpy16K);

}  // namespace

BENCHMARK_MAIN();
