// The View/Edit's costs on a simulated bench of one unit with an 8 MB card:
// a whole-scope Find Hex of a pattern that is not there, beside memmem over
// the same 8 MB in host memory and beside reading the blocks alone; and, on a
// pseudo-terminal of our own with this program as the child running the main
// window in it, the bytes the terminal display sends for one Down inside the
// page, one edit keystroke and one PgDn at 80 x 24 and at 200 x 60, and the
// time from a resize to 200 x 60 to the whole new screen having arrived.
//
//   view_bench [benchmark options]
#include <benchmark/benchmark.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_board.h"
#include "dialogs/view_edit.h"
#include "hardware/memory.h"
#include "hardware/registers.h"
#include "platform/board/board.h"
#include "platform/display/display_headless.h"
#include "platform/display/display_terminal.h"
#include "platform/display/screen.h"
#include "platform/keys/keyboard.h"
#include "platform/sim/board_sim.h"
#include "platform/sim/sim_bench.h"
#include "platform/system/clock.h"
#include "platform/system/file.h"
#include "shell/main_screen.h"
#include "state/settings.h"
#include "state/work_block.h"
#include "state/transfer_request.h"
#include "transfer/differences.h"
#include "transfer/load.h"
#include "ui/message_box.h"
#include "ui/window.h"
#include "view/search.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t SCOPE_KB = 8192;
constexpr uint8_t SLOT_8MB = 12;  // the card repeats every 2^(12 + 1) KB
constexpr size_t SCOPE_BYTES = SCOPE_KB * 1024u;
const uint8_t ABSENT[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67};

const char CHILD_SWITCH[] = "--terminal-child";
// Written by the child after each measured key, between the terminal's own bytes.
const char MARK[] = "\x1b_talox-mark\x1b\\";

// The simulated bench brought up with 8 MB of random memory in which ABSENT
// does not occur.
class Bench {
public:
    Bench() : board_(SimCard::PXC, SCOPE_KB, SLOT_8MB) {
        if (!board_.ready()) return;
        fill();
        ready_ = true;
    }
    bool ready() const { return ready_; }
    const std::vector<uint8_t>& image() const { return image_; }

private:
    BenchBoard board_;

    void fill() {
        image_.resize(SCOPE_BYTES);
        std::mt19937 random(7);
        for (auto& b : image_) b = static_cast<uint8_t>(random());
        while (void* hit = memmem(image_.data(), image_.size(), ABSENT, sizeof ABSENT))
            *static_cast<uint8_t*>(hit) ^= 0xFF;
        for (uint16_t b = 0; b <= last_block; ++b) block_write(image_.data() + b * BLOCK_BYTES, b, 0);
        pages_load(0);
    }

    std::vector<uint8_t> image_;
    bool ready_ = false;
};

Bench& bench() {
    static Bench b;
    return b;
}

void BM_FindHexWholeScope(benchmark::State& state) {
    if (!bench().ready()) {
        state.SkipWithError("the simulated bench cannot be opened");
        return;
    }
    for (auto _ : state) {
        search_kind = 1;
        std::memcpy(search_pattern, ABSENT, sizeof ABSENT);
        search_length = sizeof ABSENT;
        search_pages_start();
        if (search_run(false) != -1) state.SkipWithError("the pattern was found");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SCOPE_BYTES));
}
// The machine's other load comes and goes: the best of several repetitions counts.
double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

void repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(7)->DisplayAggregatesOnly(true)->ComputeStatistics("min", fastest);
}

BENCHMARK(BM_FindHexWholeScope)->Apply(repeated);

void BM_Memmem8MB(benchmark::State& state) {
    if (!bench().ready()) {
        state.SkipWithError("the simulated bench cannot be opened");
        return;
    }
    const std::vector<uint8_t>& image = bench().image();
    for (auto _ : state) {
        const void* hit = memmem(image.data(), image.size(), ABSENT, sizeof ABSENT);
        benchmark::DoNotOptimize(hit);
        if (hit) state.SkipWithError("the pattern was found");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SCOPE_BYTES));
}
BENCHMARK(BM_Memmem8MB)->Apply(repeated);

// The floor of any whole-scope search: each block read once through the
// simulated board, nothing compared.
void BM_ReadScope(benchmark::State& state) {
    if (!bench().ready()) {
        state.SkipWithError("the simulated bench cannot be opened");
        return;
    }
    for (auto _ : state) {
        for (uint16_t b = 0; b <= last_block; ++b) block_read(search_pages, b, 0);
        benchmark::DoNotOptimize(search_pages);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SCOPE_BYTES));
}
BENCHMARK(BM_ReadScope)->Apply(repeated);

// Edit -> Compare File's work over the whole 8 MB: the image read from a file
// (the page cache's, after the first round), memory read block by block and
// each differing byte marked, here one in every 4 KB.
void BM_Differences8MB(benchmark::State& state) {
    if (!bench().ready()) {
        state.SkipWithError("the simulated bench cannot be opened");
        return;
    }
    std::vector<uint8_t> image = bench().image();
    for (size_t i = 0; i < image.size(); i += 4096) image[i] = static_cast<uint8_t>(~image[i]);
    const std::string path = (std::filesystem::temp_directory_path() / "view_bench_compare.bin").string();
    {
        std::unique_ptr<File> out = File::create(path);
        if (!out || out->write(image.data(), image.size()) != static_cast<long>(image.size())) {
            state.SkipWithError("the image cannot be written");
            return;
        }
    }
    LoadRequest request;
    request.path = path;
    request.memory_kb = SCOPE_KB;
    request.format = FORMAT_BINARY;
    Differences d;
    for (auto _ : state) {
        LoadImage in;
        if (!load_image_open(request, in) || !differences_compute(in, 0, SCOPE_BYTES, d) ||
            d.bytes != image.size() / 4096)
            state.SkipWithError("the differences were not found");
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SCOPE_BYTES));
}
BENCHMARK(BM_Differences8MB)->Apply(repeated);

// Keeps each benchmark's best time per iteration for the comparison printed after.
class Recorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// The child: the main window on the terminal, its View/Edit focused; each
// key read is handed to the view, the screen flushed, and MARK written. A
// resize is followed within the key wait, before the key after it.
int terminal_child() {
    headless_start();
    screen_reporter_register();
    if (!bench().ready()) return 1;
    std::string error;
    if (!terminal_start(false, error)) {
        std::fprintf(stderr, "view_bench: %s\n", error.c_str());
        return 1;
    }
    screen_init();
    if (!main_screen_open()) return 1;
    Window* window = main_window.get();
    window_unfocus_control(window, CONTROL_MENU);
    window_focus_control(window, CONTROL_VIEW);
    for (;;) {
        video_flush();
        std::fflush(stdout);
        if (write(STDOUT_FILENO, MARK, sizeof MARK - 1) < 0) break;
        KeyCode key = key_read();
        if (key_ascii(key) == 'q') break;
        view_key(view, key_ascii(key), key_ascii(key) ? 0 : key_scan(key));
    }
    main_screen_close();
    terminal_stop();
    return 0;
}

// Reads from the terminal until the next MARK; the bytes before it, or -1.
long bytes_to_mark(int master, std::string& pending) {
    for (;;) {
        size_t at = pending.find(MARK);
        if (at != std::string::npos) {
            pending.erase(0, at + sizeof MARK - 1);
            return static_cast<long>(at);
        }
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return -1;
        char buffer[4096];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return -1;
        pending.append(buffer, static_cast<size_t>(n));
    }
}

// One step of the terminal measurement: a key, or a resize to columns x rows
// followed by Home (which changes nothing) so that the child answers with MARK.
struct Traffic {
    const char* name;
    const char* keys;  // what the terminal sends for the key
    long goal;
    int columns = 0;  // > 0: resize first
    int rows = 0;
    long bytes = -1;
    double ms = 0;
};

constexpr char HOME_KEY[] = "\x1b[H";

bool measure_terminal(std::vector<Traffic>& steps) {
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return false;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return false;
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        execl(self, self, CHILD_SWITCH, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string pending;
    bool ok = bytes_to_mark(master, pending) >= 0;  // the first full screen
    for (Traffic& t : steps) {
        if (!ok) break;
        const auto start = std::chrono::steady_clock::now();
        if (t.columns > 0) {
            winsize next{};
            next.ws_col = static_cast<unsigned short>(t.columns);
            next.ws_row = static_cast<unsigned short>(t.rows);
            ok = ioctl(master, TIOCSWINSZ, &next) == 0;
        }
        ok = ok && write(master, t.keys, std::strlen(t.keys)) >= 0;
        t.bytes = ok ? bytes_to_mark(master, pending) : -1;
        t.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ok = t.bytes >= 0;
    }
    if (write(master, "q", 1) < 0) ok = false;
    // Drain what the child sends as it leaves so that it is never blocked on the terminal.
    char buffer[4096];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 2000) > 0 && read(master, buffer, sizeof buffer) > 0) {}
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], CHILD_SWITCH) == 0) return terminal_child();

    headless_start();
    screen_init();
    screen_reporter_register();
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    const double find = recorder.times["BM_FindHexWholeScope"];
    const double plain = recorder.times["BM_Memmem8MB"];
    const double reads = recorder.times["BM_ReadScope"];
    if (find > 0 && plain > 0 && reads > 0) {
        std::printf("\nWhole-scope Find Hex / memmem over 8 MB = %.2f (goal at most 2): %s\n", find / plain,
                    verdict(find <= 2 * plain));
        std::printf("  of which the block reads through the simulated board = %.2f x memmem,\n", reads / plain);
        std::printf("  the search beyond them (progress, paging, comparing) = %.2f x memmem\n", (find - reads) / plain);
    }

    const double differences = recorder.times["BM_Differences8MB"];
    if (differences > 0)
        std::printf("Compare File over 8 MB: %.2f ms (goal under 50 ms): %s\n", differences, verdict(differences < 50));

    // The keys at 80 x 24, then at 200 x 60; then resizes between the two,
    // each one to 200 x 60 timed.
    std::vector<Traffic> traffic = {
        {"Down inside the page", "\x1b[B", 400},
        {"an edit keystroke", "A", 400},
        {"PgDn", "\x1b[6~", 3072},
        {"resize to 200 x 60", HOME_KEY, 0, 200, 60},
        {"Down inside the page", "\x1b[B", 400},
        {"an edit keystroke", "A", 400},
        {"PgDn", "\x1b[6~", 3 * 3072},
    };
    constexpr int RESIZES = 9;
    for (int i = 0; i < RESIZES; ++i) {
        traffic.push_back({"resize to 80 x 24", HOME_KEY, 0, 80, 24});
        traffic.push_back({"resize to 200 x 60", HOME_KEY, 0, 200, 60});
    }
    if (!measure_terminal(traffic)) {
        std::fprintf(stderr, "view_bench: the terminal measurement failed\n");
        return 1;
    }
    const auto report_keys = [&traffic](const char* size, size_t from) {
        std::printf("\nBytes sent to the terminal (%s, xterm-256color):\n", size);
        for (size_t i = from; i < from + 3; ++i) {
            const Traffic& t = traffic[i];
            std::printf("  %-22s %6ld bytes   goal under %4ld: %s (%.2f of the goal)\n", t.name, t.bytes, t.goal,
                        verdict(t.bytes < t.goal), static_cast<double>(t.bytes) / static_cast<double>(t.goal));
        }
    };
    report_keys("80 x 24", 0);
    report_keys("200 x 60", 4);
    std::vector<double> resizes;
    long repaint = 0;
    for (const Traffic& t : traffic) {
        if (t.columns != 200) continue;
        resizes.push_back(t.ms);
        repaint = t.bytes;
    }
    std::sort(resizes.begin(), resizes.end());
    const double median = resizes[resizes.size() / 2];
    std::printf("\nResize from 80 x 24 to 200 x 60 until the whole new screen (%ld bytes) has arrived, %zu times:\n",
                repaint, resizes.size());
    std::printf("  median %.2f ms, fastest %.2f ms, slowest %.2f ms   goal under 20 ms: %s\n", median, resizes.front(),
                resizes.back(), verdict(median < 20));
    return 0;
}
