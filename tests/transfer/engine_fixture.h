#pragma once
// A simulated bench of one unit with a PXC card, brought up with the memory
// size a test asks for, and helpers to look at card memory, files and messages.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hardware/memory.h"
#include "hardware/registers.h"
#include "platform/terminal/keys.h"
#include "state/settings.h"
#include "support/bench_fixture.h"
#include "ui/message_box.h"
#include "ui/window.h"

// Files larger than limit bytes cannot be written while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit now{limit, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

class EngineTest : public BenchTest {
protected:
    static constexpr uint16_t BASE = 0x300;

    void SetUp() override {
        BenchTest::SetUp();
        SimBench bench;
        SimUnit unit;
        unit.cards[0] = SimCard::PXC;
        bench.units.push_back(unit);
        open_bench(bench);
        use_memory(64);
    }

    void TearDown() override {
        reporter_set(nullptr);
        BenchTest::TearDown();
    }

    // One unit of kb kilobytes in slot 0, RAM mode, brought up from power-on.
    void use_memory(uint16_t kb) {
        memory_kb = kb;
        uint8_t code = 0;
        for (unsigned s = kb / 2u - 1; s != 0; s >>= 1) ++code;
        slot_config[0] = code;
        slot_config[1] = SLOT_OFF;
        slot_rom[0] = slot_rom[1] = 0;
        unit_count = 1;
        io_base[0] = BASE;
        settings_to_bench();
        ASSERT_NE(unit_detect(0), UNIT_ABSENT);
        units_bring_up(UNITS_NEED_SETUP);
        scope_set(memory_kb);
    }

    void save_bench(const SimBench& bench) {
        std::string error;
        ASSERT_TRUE(sim_bench_save(bench_dir(), bench, error)) << error;
        if (sim_) {
            ASSERT_TRUE(sim_->reload(error)) << error;
        }
    }

    // A bit of card memory stuck at level from..to.
    void stick_bit(uint32_t from, uint32_t to, uint8_t bit, uint8_t level) {
        SimBench bench = sim_->bench();
        SimFault fault;
        fault.base = BASE;
        fault.from = from;
        fault.to = to;
        fault.bit = bit;
        fault.level = level;
        bench.faults.push_back(fault);
        save_bench(bench);
    }

    std::vector<uint8_t> memory(uint32_t from, uint32_t count) const {
        std::vector<uint8_t> bytes(count);
        EXPECT_TRUE(sim_->card_peek(BASE, 0, from, bytes.data(), count));
        return bytes;
    }
    void poke(uint32_t at, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(sim_->card_poke(BASE, 0, at, bytes.data(), bytes.size()));
    }
    void poke_all(uint8_t value) { poke(0, std::vector<uint8_t>(memory_kb * 1024u, value)); }

    static std::vector<uint8_t> random_bytes(size_t n, unsigned seed = 1) {
        std::mt19937 random(seed);
        std::vector<uint8_t> bytes(n);
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        return bytes;
    }
    static std::vector<uint8_t> pattern(size_t n) {
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        return bytes;
    }

    std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string p = path(name);
        write_bytes(p, bytes);
        return p;
    }
    std::string write_text(const std::string& name, const std::string& text) const {
        return write_file(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    static std::string read_text(const std::string& p) {
        const auto bytes = read_bytes(p);
        return std::string(bytes.begin(), bytes.end());
    }
    // An executable shell script in the test directory.
    std::string write_script(const std::string& name, const std::string& body) const {
        const std::string p = write_text(name, "#!/bin/sh\n" + body);
        chmod(p.c_str(), 0755);
        return p;
    }

    // Names of the temporary files left in the test directory and in TMPDIR.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const std::string& d : {dir(), path("tmp")}) {
            for (const auto& entry : std::filesystem::directory_iterator(d)) {
                const std::string name = entry.path().filename().string();
                if (name.find("TEMP~~") != std::string::npos || entry.path().extension() == ".QOR")
                    names.push_back(name);
            }
        }
        return names;
    }

    // Runs body in console mode and returns what it wrote to standard error.
    static std::string console(const std::function<void()>& body) {
        reporter_set(stderr_reporter());
        ::testing::internal::CaptureStderr();
        body();
        reporter_set(nullptr);
        return ::testing::internal::GetCapturedStderr();
    }

    // Answers the next message box with Enter, remembering whether text was on
    // the screen while it waited.
    void answer_box(const std::string& text, bool& seen) {
        seen = false;
        tick_handler_set([this, text, &seen] { seen = seen || screen_contains(text); });
        pause(100);
        keys({KEY_ENTER});
    }
};
