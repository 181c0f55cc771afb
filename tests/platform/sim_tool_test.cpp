// talox-sim, run as a program against a bench that a SimBoard also has open.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sim/board_sim.h"
#include "platform/system/text.h"
#include "support/harness.h"

namespace {

// The tool's arguments name this unit as 300, since it reads addresses as hexadecimal.
constexpr uint16_t BASE = 0x300;
constexpr uint16_t SEG = WINDOW_SEGMENT_LOW;

// The status stays -1 if the command could not be started or did not exit normally, so it cannot
// be mistaken for one of the tool's exit codes.
struct Result {
    int status = -1;
    std::string output;  // stdout and stderr together
};

// Gives each test an empty directory as its bench. The tool finds it through TALOX_SIM and a
// SimBoard gets the same path, so the two meet only in the files there.
class SimToolTest : public ::testing::Test {
protected:
    // Runs the tool through the shell, which splits args into words; a path inside args therefore
    // needs its own quotes. The output is read to its end before pclose, so a long one cannot fill
    // the pipe and leave both sides waiting.
    Result tool(const std::string& args) {
        std::string command = "TALOX_SIM='" + dir + "' '" TALOX_SIM_BINARY "' " + args + " 2>&1";
        Result result;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return result;
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) result.output.append(chunk, n);
        int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }
    // For commands that must succeed. A failed ASSERT leaves this function only, so the calling
    // test is marked as failed but runs on.
    void ok(const std::string& args) {
        Result r = tool(args);
        ASSERT_EQ(r.status, 0) << args << "\n" << r.output;
    }

    // Must stay above dir: members are initialised in the order of declaration, and dir takes its
    // value from temp.
    TempDir temp;
    const std::string dir = temp.path();
};

// Sets up both slots of the unit at BASE. The write of 88h to BASE + 3 comes first; then each
// slot's value goes to BASE, followed by a write to BASE + 4 for slot 0 or BASE + 8 for slot 1.
// MODE_HOST is set last, with BASE back at 0.
void bring_up(SimBoard& b, uint8_t slot0, uint8_t slot1) {
    b.out(BASE + 3, 0x88);
    b.out(BASE, slot0);
    b.out(BASE + 4, 0);
    b.out(BASE, slot1);
    b.out(BASE + 8, 0);
    b.out(BASE, 0);
    b.out(BASE + 2, MODE_HOST);
}

TEST_F(SimToolTest, FittedCardAnswersThroughTheBackend) {
    SimBoard b(dir);
    ASSERT_TRUE(b.ok()) << b.error();
    bring_up(b, SLOT_OFF, 0x0A);
    uint8_t before[4];
    ASSERT_TRUE(b.target_read(BASE, 0, before, 4, before));
    EXPECT_EQ(before[0], 0);  // slot 1 still empty
    // The card's name is in small letters here and in capitals further down; the tool has to take
    // both.
    ok("card fit 300 1 pxc");
    b.in(BASE + 2);  // the board notices the new bench on its next status read
    EXPECT_EQ(b.bench().units[0].cards[1], SimCard::PXC);
    // Written through the window but read back with card_peek, so the bytes must have reached the
    // new card in slot 1.
    b.write(SEG, 0, "card", 4);
    char seen[4];
    ASSERT_TRUE(b.card_peek(BASE, 1, 0, seen, 4));
    EXPECT_EQ(std::memcmp(seen, "card", 4), 0);
    EXPECT_EQ(std::filesystem::file_size(sim_card_path(dir, BASE, 1)), 8u << 20);

    Result again = tool("card fit 300 1 PXA");
    // A well-formed command that the bench's state rules out ends with 1; wrong arguments end with
    // 2.
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find("already holds a PXC card"), std::string::npos) << again.output;

    ok("card remove 300 1");
    b.in(BASE + 2);
    EXPECT_EQ(b.bench().units[0].cards[1], SimCard::None);
    EXPECT_FALSE(std::filesystem::exists(sim_card_path(dir, BASE, 1)));
    // A card fitted later starts blank.
    ok("card fit 300 1 PXA");
    b.in(BASE + 2);
    ASSERT_TRUE(b.card_peek(BASE, 1, 0, seen, 4));
    EXPECT_EQ(std::memcmp(seen, "\xFF\xFF\xFF\xFF", 4), 0);
}

TEST_F(SimToolTest, InputsReachTheStatusRegister) {
    SimBoard b(dir);
    ASSERT_TRUE(b.ok()) << b.error();
    b.out(BASE + 3, 0x88);
    struct Case {
        const char* args;
        uint8_t bits;  // GBit (80h) and User (10h) in REG_STATUS
    };
    // Each step changes one input and keeps the other, so the order matters: 00h, then User gives
    // 10h, GBit makes it 90h, and User off leaves 80h. The first 00h also relies on User being off
    // at the start.
    for (Case c : {Case{"input gbit low", 0x00}, Case{"input user on", 0x10}, Case{"input GBIT high", 0x90},
                   Case{"input user off", 0x80}}) {
        ok(c.args);
        EXPECT_EQ(b.in(BASE + 2) & 0x90, c.bits) << c.args;
    }
}

TEST_F(SimToolTest, FaultsComeAndGo) {
    SimBoard b(dir);
    ASSERT_TRUE(b.ok()) << b.error();
    bring_up(b, 0x0A, SLOT_OFF);
    // Zeros, so that a bit stuck at 1 stands out.
    b.write(SEG, 0, "\x00\x00\x00\x00", 4);
    // Unit 300, slot 0, card addresses 1h to 2h, bit 7 stuck at 1: bytes 1 and 2 read as 80h,
    // their neighbours stay 00h.
    ok("fault add 300 0 1 2 7 1");
    b.in(BASE + 2);
    uint8_t seen[4];
    b.read(SEG, 0, seen, 4);
    EXPECT_EQ(std::memcmp(seen, "\x00\x80\x80\x00", 4), 0);
    EXPECT_NE(tool("show").output.find("bit 7 stuck at 1, card addresses 1h-2h"), std::string::npos);
    ok("fault clear");
    b.in(BASE + 2);
    // No new write came before this read: the zeros return by themselves, so the fault had altered
    // what was read and not what the card holds.
    b.read(SEG, 0, seen, 4);
    EXPECT_EQ(std::memcmp(seen, "\x00\x00\x00\x00", 4), 0);
    Result off_card = tool("fault add 300 1 0 10 0 0");
    EXPECT_EQ(off_card.status, 1);
    EXPECT_NE(off_card.output.find("holds no card"), std::string::npos) << off_card.output;
}

TEST_F(SimToolTest, ChangesMadeAtOnceAllLand) {
    ok("show");  // the default bench: a PXA card in unit 300, slot 0
    constexpr int RUNS = 30;
    std::vector<FILE*> runs;
    std::vector<SimFault> expected;
    // popen does not wait, so the thirty tools overlap, each adding one fault to the same bench.
    // If one wrote back a bench it had read before another's change, that fault would be missing
    // at the end.
    for (int i = 0; i < RUNS; ++i) {
        // The addresses run from 0 to 1D00h (29 * 100h), all different, so a lost fault can be
        // told from the others.
        const std::string from = hex_text(static_cast<uint32_t>(i * 0x100));
        const std::string command = "TALOX_SIM='" + dir + "' '" TALOX_SIM_BINARY "' fault add 300 0 " + from + " " +
                                    from + " " + std::to_string(i % 8) + " 1 2>&1";
        FILE* run = popen(command.c_str(), "r");
        ASSERT_NE(run, nullptr);
        runs.push_back(run);
        expected.push_back({BASE, 0, static_cast<uint32_t>(i * 0x100), static_cast<uint32_t>(i * 0x100),
                            static_cast<uint8_t>(i % 8), 1});
    }
    // pclose waits for its run, so the bench is complete once this loop ends.
    for (FILE* run : runs) {
        std::string output;
        char chunk[512];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, run)) > 0;) output.append(chunk, n);
        const int status = pclose(run);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    }
    SimBench bench;
    std::string error;
    ASSERT_TRUE(sim_bench_load(dir, bench, error)) << error;
    auto by_address = [](const SimFault& a, const SimFault& b) { return a.from < b.from; };
    // The faults stand in the order in which the runs got their turn; expected was built by rising
    // address.
    std::sort(bench.faults.begin(), bench.faults.end(), by_address);
    EXPECT_EQ(bench.faults, expected);
}

TEST_F(SimToolTest, PowerCycleUninitialisesARunningBoard) {
    SimBoard b(dir);
    ASSERT_TRUE(b.ok()) << b.error();
    b.out(BASE + 3, 0x88);
    b.out(BASE, 0x19);
    ASSERT_EQ(b.in(BASE), 0x19);
    EXPECT_NE(tool("show").output.find("mode 09h (target)"), std::string::npos);
    ok("power-cycle");
    b.in(BASE + 2);  // the board sees the power cycle at its next status read, as it does a bench change
    b.out(BASE, 0x19);
    // The same write read back as 19h before the power cycle; now the board has lost its set-up
    // and does not hold it.
    EXPECT_EQ(b.in(BASE), 0xFF);
    EXPECT_NE(tool("show").output.find("board: uninitialised"), std::string::npos);
}

TEST_F(SimToolTest, DumpShowsWhatTheTargetReads) {
    {
        // The block closes the board before dump runs, so dump must find the slot's setting and
        // the card's bytes in the bench directory.
        SimBoard b(dir);
        ASSERT_TRUE(b.ok()) << b.error();
        bring_up(b, 0x00, SLOT_OFF);  // 2 KB: repeats through the unit
        ASSERT_TRUE(b.card_poke(BASE, 0, 0, "Hi\x01", 3));
    }
    // Both numbers are hexadecimal: 13h is 19 bytes, a full row of 16 and one of 3. Address 800h
    // is 2 KB, where the card repeats, so its byte 0 comes first. The 41 spaces stand for 13
    // absent bytes of three columns and the gap of two before the text.
    Result hex = tool("dump 800 13");
    ASSERT_EQ(hex.status, 0) << hex.output;
    EXPECT_EQ(hex.output,
              "000800: 48 69 01 FF FF FF FF FF FF FF FF FF FF FF FF FF  Hi..............\n"
              "000810: FF FF FF" +
                  std::string(41, ' ') + "...\n");
    std::string file = dir + "/raw.bin";
    // Starts two bytes before the 2 KB end, so the read runs from blank bytes over the repeat into
    // "Hi".
    ok("dump 300 7FE 4 --raw '" + file + "'");
    std::ifstream in(file, std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(raw, std::string("\xFF\xFFHi", 4));
    ok("power-cycle");  // every slot off: nothing answers
    EXPECT_EQ(tool("dump 0 2").output, "000000: -- --\n");
}

TEST_F(SimToolTest, UnitsComeAndGo) {
    ok("unit add 310 window DC00 doubler yes");
    ok("card fit 310 0 PXB");
    {
        SimBoard b(dir);
        ASSERT_TRUE(b.ok()) << b.error();
        const SimUnit* unit = sim_bench_unit(b.bench(), 0x310);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->window, WINDOW_SEGMENT_HIGH);
        EXPECT_TRUE(unit->doubler);
        EXPECT_EQ(unit->cards[0], SimCard::PXB);
        b.out(0x313, 0x88);
        EXPECT_EQ(b.in(0x312) & 0x40, 0);  // window at DC00h
    }
    ok("unit set 310 doubler no");
    ok("unit remove 310");
    // A board opened anew reads the bench from its files, so the unit must be gone there too.
    SimBoard b(dir);
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_EQ(sim_bench_unit(b.bench(), 0x310), nullptr);
    EXPECT_FALSE(std::filesystem::exists(sim_card_path(dir, 0x310, 0)));
    Result twice = tool("unit add 300");
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.output.find("already on the bench"), std::string::npos);
}

TEST_F(SimToolTest, BadArgumentsExitWith2) {
    struct Case {
        const char* args;
        const char* message;
    };
    // Several cases sit right at a limit: bit 8 is one past the last, and two bytes from 7FFFFFh
    // end one past the 800000h that exist.
    for (Case c : {Case{"frobnicate", "unknown command"}, Case{"unit add 340", "300, 310, 320 or 330"},
                   Case{"unit add 310 window D000", "D400 or DC00"}, Case{"unit add 310 doubler", "pairs"},
                   Case{"card fit 300 2 PXA", "slot is 0 or 1"}, Case{"card fit 300 1 PXZ", "PXA, PXB or PXC"},
                   Case{"input gbit on", "input gbit high|low"}, Case{"fault add 300 0 0 10 8 1", "BIT(0-7)"},
                   Case{"fault add 300 0 10 0 1 1", "ends before it starts"}, Case{"dump 0", "dump [BASE] FROM LENGTH"},
                   Case{"dump 7FFFFF 2", "800000h bytes"}, Case{"dump 0 10 --raw", "--raw needs"},
                   Case{"power-cycle 305", "power-cycle [BASE]"}, Case{"show extra", "no arguments"}}) {
        Result r = tool(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    }
    Result help = tool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Usage: talox-sim"), std::string::npos);
}

TEST_F(SimToolTest, BrokenBenchIsReportedNotReplaced) {
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the tool starts.
    std::ofstream(dir + "/sim.conf") << "unit 300 slot0 PXQ\n";
    Result r = tool("show");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("line 1: slot0 takes PXA"), std::string::npos) << r.output;
    std::ifstream in(dir + "/sim.conf");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "unit 300 slot0 PXQ\n");
}

}  // namespace

namespace {

TEST_F(SimToolTest, WorksBesideARunningTalox) {
    FileDescriptor lock;
    std::string error;
    // The descriptor holds the bench's lock to the end of the test; the tool has to do its work
    // without waiting for it or refusing.
    ASSERT_TRUE(sim_bench_lock(dir, lock, error)) << error;
    ok("input gbit low");
    ok("show");
}

TEST_F(SimToolTest, ControlBytesOfABrokenBenchShowAsQuestionMarks) {
    std::ofstream(dir + "/sim.conf") << "\x1b[2J\x07 300\n";
    Result r = tool("show");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output.find_first_of("\x1b\x07"), std::string::npos) << r.output;
    // The entry is quoted in small letters, with ESC and BEL each turned into a question mark.
    EXPECT_NE(r.output.find("unknown entry \"?[2j?\""), std::string::npos) << r.output;
}

}  // namespace
