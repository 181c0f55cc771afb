// The transfer engines on the simulated bench.
//
// Without arguments (or with Google Benchmark's flags) it times load_file and
// save_range in-process on an 8 MB bench. benchmarks/run uses its commands for
// the whole-process comparison with objcopy and srec_cat:
//   transfer_bench setup DIR KB FORMAT    bench and configuration in DIR, brought up
//   transfer_bench load DIR FILE          load FILE as talox's batch run does
//   transfer_bench save DIR FORMAT FILE   save all of memory to FILE
//   transfer_bench check DIR FILE         memory from 0 equals FILE
//   transfer_bench verify DIR on|off      Verify Load and Verify Save in DIR's configuration
// FORMAT is binary, intel or motorola; KB above 8192 stacks 8 MB units. load and save print the peak memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "hardware/journal.h"
#include "hardware/memory.h"
#include "hardware/registers.h"
#include "platform/board/board.h"
#include "platform/display/screen.h"
#include "platform/sim/board_sim.h"
#include "platform/system/clock.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "state/settings.h"
#include "state/work_block.h"
#include "bench_start.h"
#include "transfer/load.h"
#include "transfer/save.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t BASE = 0x300;
constexpr uint16_t BENCH_KB = 8192;

bool parse_format(const std::string& name, int16_t& format) {
    if (name == "binary")
        format = FORMAT_BINARY;
    else if (name == "intel")
        format = FORMAT_INTEL;
    else if (name == "motorola")
        format = FORMAT_MOTOROLA;
    else
        return false;
    return true;
}

// One unit up to 8 MB; above that, as many stacked 8 MB units as it takes.
int setup(const std::string& dir, uint16_t kb, int16_t format) {
    fs::create_directories(dir + "/sim");
    const uint16_t units = kb > BENCH_KB ? static_cast<uint16_t>(kb / BENCH_KB) : 1;
    SimBench bench;
    for (uint16_t u = 0; u < units; ++u) {
        SimUnit unit;
        unit.base = static_cast<uint16_t>(BASE + 0x10 * u);
        unit.cards[0] = SimCard::PXC;
        bench.units.push_back(unit);
    }
    std::string error;
    if (!sim_bench_save(dir + "/sim", bench, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    settings_defaults();
    memory_kb = kb;
    uint8_t code = 0;
    for (unsigned s = kb / units / 2u - 1; s != 0; s >>= 1) ++code;
    slot_config[0] = static_cast<uint8_t>(code | SLOT_WRITE_PROTECT);  // ROM mode
    slot_config[1] = SLOT_OFF;
    unit_count = units;
    for (uint16_t u = 0; u < units; ++u) io_base[u] = bench.units[u].base;
    file_format = format;
    verify_load = 1;
    verify_save = 1;
    reminder_off = 1;
    bench_use_dir(dir);
    if (!settings_write(settings_default_path())) return 1;
    return bench_start(dir) ? 0 : 1;
}

// Verify Load and Verify Save on or off in the configuration.
int set_verify(const std::string& dir, bool on) {
    bench_use_dir(dir);
    settings_defaults();
    if (settings_read(settings_default_path()) != 1) return 1;
    verify_load = verify_save = on ? 1 : 0;
    return settings_write(settings_default_path()) ? 0 : 1;
}

// Peak resident memory, and the part of it that is the process's own memory
// rather than the simulated cards' mapped files.
void print_memory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    std::string out;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0 || line.rfind("RssAnon:", 0) == 0) {
            std::string value = line.substr(line.find(':') + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            // Appended piece by piece: "literal" + std::string trips GCC 12's -Wrestrict.
            out += ' ';
            out += line.substr(0, line.find(':'));
            out += '=';
            out += value;
        }
    }
    std::printf("memory:%s\n", out.c_str());
}

int load(const std::string& dir, const std::string& file) {
    if (!bench_start(dir)) return 1;
    const LoadResult result = load_file(load_request_from_settings(file));
    print_memory();
    return result == LoadResult::Loaded ? 0 : 1;
}

int save(const std::string& dir, int16_t format, const std::string& file) {
    if (!bench_start(dir)) return 1;
    SaveRequest request = save_request_from_settings(file);
    request.format = format;
    request.from = 0;
    request.to = memory_kb * 1024u - 1;
    const SaveResult result = save_range(request);
    print_memory();
    return result == SaveResult::Saved ? 0 : 1;
}

int check(const std::string& dir, const std::string& file) {
    if (!bench_start(dir)) return 1;
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> want((std::istreambuf_iterator<char>(in)), {});
    if (want.size() > memory_kb * 1024u) return 1;
    for (uint32_t at = 0; at < want.size(); at += BLOCK_BYTES) {
        block_read(page_buffer, static_cast<uint16_t>(at / BLOCK_BYTES), 0);
        const size_t n = std::min<size_t>(BLOCK_BYTES, want.size() - at);
        if (std::memcmp(page_buffer, want.data() + at, n) != 0) {
            std::fprintf(stderr, "memory differs from %s in the page at %Xh\n", file.c_str(), at);
            return 1;
        }
    }
    return 0;
}

// In-process benchmarks: one bench and its files in a temporary directory.
struct Fixture {
    std::string dir;
    std::vector<uint8_t> image;

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "talox-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        image.resize(BENCH_KB * 1024u);
        std::mt19937 random(1);
        for (auto& b : image) b = static_cast<uint8_t>(random());
        std::ofstream(dir + "/image.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        if (setup(dir, BENCH_KB, FORMAT_BINARY) != 0) std::abort();
        // The record files are the engine's own saves of the image.
        load_file(load_request_from_settings(dir + "/image.bin"));
        for (auto [format, name] : {std::pair{FORMAT_INTEL, "image.hex"}, {FORMAT_MOTOROLA, "image.s28"}}) {
            SaveRequest request = save_request_from_settings(dir + "/" + name);
            request.format = format;
            request.from = 0;
            request.to = BENCH_KB * 1024u - 1;
            if (save_range(request) != SaveResult::Saved) std::abort();
        }
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void load_benchmark(benchmark::State& state, int16_t format, const char* name) {
    Fixture& f = fixture();
    const std::string file = f.dir + "/" + name;
    LoadRequest request = load_request_from_settings(file);
    request.format = format;
    request.verify = true;
    for (auto _ : state) {
        if (load_file(request) != LoadResult::Loaded) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.image.size()));
    state.counters["file_MB"] = static_cast<double>(file_size(file)) / (1 << 20);
}

void save_benchmark(benchmark::State& state, int16_t format) {
    Fixture& f = fixture();
    SaveRequest request = save_request_from_settings(f.dir + "/out");
    request.format = format;
    request.from = 0;
    request.to = BENCH_KB * 1024u - 1;
    for (auto _ : state) {
        if (save_range(request) != SaveResult::Saved) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.image.size()));
}

void BM_LoadBinary(benchmark::State& state) { load_benchmark(state, FORMAT_BINARY, "image.bin"); }
void BM_LoadIntel(benchmark::State& state) { load_benchmark(state, FORMAT_INTEL, "image.hex"); }
void BM_LoadMotorola(benchmark::State& state) { load_benchmark(state, FORMAT_MOTOROLA, "image.s28"); }
void BM_SaveBinary(benchmark::State& state) { save_benchmark(state, FORMAT_BINARY); }
void BM_SaveIntel(benchmark::State& state) { save_benchmark(state, FORMAT_INTEL); }
void BM_SaveMotorola(benchmark::State& state) { save_benchmark(state, FORMAT_MOTOROLA); }

// The interactive load keeps a journal step: the old and new blocks go to the
// journal's file as the load writes them.
void BM_LoadBinaryJournaled(benchmark::State& state) {
    Fixture& f = fixture();
    LoadRequest request = load_request_from_settings(f.dir + "/image.bin");
    request.verify = true;
    if (!journal_open()) state.SkipWithError("no journal");
    for (auto _ : state) {
        JournalStep step("Load");
        if (load_file(request) != LoadResult::Loaded) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.image.size()));
    state.counters["journal_MB"] = static_cast<double>(journal_disk_bytes()) / (1 << 20);
    journal_close();
}

// Undo and redo of that load, verified as the load is.
void undo_benchmark(benchmark::State& state, bool redo) {
    Fixture& f = fixture();
    LoadRequest request = load_request_from_settings(f.dir + "/image.bin");
    request.verify = true;
    if (!journal_open()) state.SkipWithError("no journal");
    for (auto _ : state) {
        state.PauseTiming();
        {
            JournalStep step("Load");
            if (load_file(request) != LoadResult::Loaded) state.SkipWithError("load failed");
        }
        if (redo && journal_undo(true) != 1) state.SkipWithError("undo failed");
        state.ResumeTiming();
        if ((redo ? journal_redo(true) : journal_undo(true)) != 1) state.SkipWithError("undo failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.image.size()));
    state.counters["journal_MB"] = static_cast<double>(journal_disk_bytes()) / (1 << 20);
    journal_close();
}
void BM_UndoLoad(benchmark::State& state) { undo_benchmark(state, false); }
void BM_RedoLoad(benchmark::State& state) { undo_benchmark(state, true); }

BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinaryJournaled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedoLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadIntel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMotorola)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveIntel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveMotorola)->Unit(benchmark::kMillisecond);

int usage() {
    std::fprintf(stderr,
                 "usage: transfer_bench [setup DIR KB FORMAT | load DIR FILE | save DIR FORMAT FILE | check DIR FILE | "
                 "verify DIR on|off]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    int16_t format = 0;
    if (command == "setup") {
        if (argc != 5 || !parse_format(argv[4], format)) return usage();
        return setup(argv[2], static_cast<uint16_t>(std::atoi(argv[3])), format);
    }
    if (command == "load") return argc == 4 ? load(argv[2], argv[3]) : usage();
    if (command == "save") {
        if (argc != 5 || !parse_format(argv[3], format)) return usage();
        return save(argv[2], format, argv[4]);
    }
    if (command == "check") return argc == 4 ? check(argv[2], argv[3]) : usage();
    if (command == "verify") {
        if (argc != 4 || (std::strcmp(argv[3], "on") != 0 && std::strcmp(argv[3], "off") != 0)) return usage();
        return set_verify(argv[2], std::strcmp(argv[3], "on") == 0);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return usage();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
