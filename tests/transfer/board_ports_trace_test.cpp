// The ports backend over a recording port layer, with a sim board behind the
// layer, against the sim board installed directly: one script of detection,
// bring-up, card probe, load and save gives the same port accesses, and the
// window bytes go one at a time, in order, while their unit is in host mode
// and, where reset is driven around host accesses, once it has been held.
#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/board/board_ports.h"
#include "support/fake_port_layer.h"
#include "transfer/load.h"
#include "transfer/save.h"

namespace {

struct ScriptRun {
    std::vector<SimPortAccess> ports;
    std::vector<FakePortLayer::Call> window;  // byte accesses as the ports backend makes them
    std::vector<uint8_t> saved;
};

class PortsTrace : public EngineTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        reset_mode = static_cast<int8_t>(GetParam());
        reset_hold_ms = 7;
        settings_to_bench();
        verify_load = 1;
        verify_save = 1;
        write_file("image.bin", random_bytes(0x5000, 3));
        // Both runs start from this bench, registers and card memory.
        std::filesystem::copy(bench_dir(), path("bench2"), std::filesystem::copy_options::recursive);
    }

    // Detection and bring-up from scratch, the card probe, a load and a save.
    ScriptRun script(const std::string& out) {
        registers_defaults();
        use_memory(64);
        uint8_t codes[2] = {};
        EXPECT_EQ(cards_detect(0, codes), 1);
        EXPECT_EQ(codes[0], CARD_PXC);
        load_start = 0x1234;
        EXPECT_EQ(load_file(load_request_from_settings(path("image.bin"))), LoadResult::Loaded);
        std::snprintf(file_path, sizeof file_path, "%s", path(out).c_str());
        save_from = 0x1000;
        save_to = 0x6FFF;
        EXPECT_EQ(save_range(save_request_from_settings(file_path)), SaveResult::Saved);
        ScriptRun run;
        run.saved = read_bytes(path(out));
        return run;
    }

    // The sim board's window copies as the byte accesses the ports backend makes.
    static std::vector<FakePortLayer::Call> as_bytes(const std::vector<SimWindowAccess>& copies,
                                                     const std::vector<uint8_t>& values) {
        std::vector<FakePortLayer::Call> bytes;
        size_t v = 0;
        for (const SimWindowAccess& a : copies)
            for (size_t i = 0; i < a.count; ++i)
                bytes.push_back(
                    {a.write ? "store" : "load", uint32_t{a.segment} * 16 + a.offset + i, values.at(v++), 1});
        return bytes;
    }
};

TEST_P(PortsTrace, BothBackendsMakeTheSameAccessesAndWindowBytesFallInHostMode) {
    sim_->clear_trace();
    ScriptRun sim_run = script("sim.bin");
    sim_run.ports = sim_->trace();
    const std::vector<SimWindowAccess> sim_copies = sim_->window_trace();

    FakePortLayer layer(path("mem"));
    ASSERT_TRUE(layer.ready());
    SimBoard behind(path("bench2"));
    ASSERT_TRUE(behind.ok()) << behind.error();
    layer.board = &behind;
    std::string error, warning;
    auto ports = board_ports::open(layer, error, warning);
    ASSERT_NE(ports, nullptr) << error;
    sim_ = nullptr;
    board_backend_set(std::move(ports));
    layer.calls.clear();
    ScriptRun ports_run = script("ports.bin");
    board_backend_set(nullptr);

    std::vector<uint8_t> values;
    for (const auto& c : layer.accesses()) {
        if (c.what == "in" || c.what == "out")
            ports_run.ports.push_back({static_cast<uint16_t>(c.a), static_cast<uint8_t>(c.b), c.what == "out"});
        else {
            ports_run.window.push_back(c);
            values.push_back(static_cast<uint8_t>(c.b));
        }
    }
    ASSERT_FALSE(ports_run.window.empty());
    EXPECT_TRUE(ports_run.ports == sim_run.ports) << "port traces differ";
    EXPECT_TRUE(ports_run.window == as_bytes(sim_copies, values)) << "window accesses differ in address or order";
    EXPECT_TRUE(ports_run.saved == sim_run.saved);

    // Every window byte after a page select made in host mode, and before leaving it.
    const uint8_t driven = reset_mode ^ 1 ? CTRL_RESET_LOW : 0;
    uint8_t mode = 0;
    uint8_t control = static_cast<uint8_t>(~driven);
    uint64_t driven_at = 0;
    bool paged = false;
    size_t checked = 0;
    for (const auto& c : layer.accesses()) {
        if (c.what == "out" && c.a == BASE + REG_CONTROL) {
            if ((control & CTRL_RESET_LOW) != driven && (c.b & CTRL_RESET_LOW) == driven) driven_at = c.at_ms;
            control = static_cast<uint8_t>(c.b);
        }
        if (c.what == "out" && c.a == BASE + REG_MODE) {
            mode = static_cast<uint8_t>(c.b);
            paged = false;
        } else if (c.what == "out" && c.a == BASE + REG_PAGE) {
            paged = true;
        } else if (c.what == "load" || c.what == "store") {
            if (mode != MODE_HOST) {
                size_t i = &c - &layer.accesses()[0];
                (void)i;
            }
            ASSERT_EQ(mode, MODE_HOST) << "window access at " << std::hex << c.a << " outside host mode";
            ASSERT_TRUE(paged) << "window access at " << std::hex << c.a << " before its page select";
            if (reset_mode >= 0) {
                ASSERT_EQ(control & CTRL_RESET_LOW, driven)
                    << "window access at " << std::hex << c.a << " while reset is not driven";
                ASSERT_GE(c.at_ms - driven_at, uint64_t(reset_hold_ms))
                    << "window access at " << std::hex << c.a << " before reset was held long enough";
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, ports_run.window.size());
}

// -1: reset is left alone; 0 and 1: the level reset is driven to around host accesses.
INSTANTIATE_TEST_SUITE_P(ResetModes, PortsTrace, ::testing::Values(-1, 0, 1), [](const auto& info) {
    return info.param < 0 ? std::string("ResetLeftAlone") : "ResetDriven" + std::to_string(info.param);
});

}  // namespace
