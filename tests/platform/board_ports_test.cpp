// The ports backend against a recording port layer and a memory file: the
// right calls in the right order, rights messages, windows and children.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/board/board_ports.h"
#include "platform/system/program.h"
#include "support/fake_port_layer.h"
#include "support/harness.h"

namespace {

using Call = FakePortLayer::Call;
using board_ports::Step;

// The range starts at port 300h and is 40h ports long, so it ends at 33Fh; the last field is 1 to
// take the ports and 0 to give them back.
const Call PERMIT_ON{"permit", 0x300, 0x40, 1};
const Call PERMIT_OFF{"permit", 0x300, 0x40, 0};

class PortsBackendTest : public TaloxTest {
protected:
    void SetUp() override {
        TaloxTest::SetUp();
        layer = std::make_unique<FakePortLayer>(path("mem"), path("child.log"));
        ASSERT_TRUE(layer->ready());
    }
    // The board goes first because closing it calls the layer to release the ports.
    void TearDown() override {
        board.reset();
        layer.reset();
        TaloxTest::TearDown();
    }
    void open() {
        board = board_ports::open(*layer, error, warning);
        ASSERT_NE(board, nullptr) << error;
    }
    // Cuts count bytes out of the file that stands in for physical memory. The file offset is the
    // physical address, so the range must lie inside the file.
    std::vector<uint8_t> memory(uint32_t physical, size_t count) const {
        const auto bytes = read_bytes(path("mem"));
        return std::vector<uint8_t>(bytes.begin() + physical, bytes.begin() + physical + count);
    }

    std::unique_ptr<FakePortLayer> layer;
    std::unique_ptr<BoardBackend> board;
    std::string error, warning;
};

TEST_F(PortsBackendTest, OpenTakesPortsAndMemoryThenDropsTheCapabilityAndClosingReleasesThePorts) {
    open();
    // The capability is dropped last, once the ports and the memory file, which may need it, are
    // open. Windows are mapped later, on first use.
    EXPECT_EQ(layer->calls, (std::vector<Call>{PERMIT_ON, {"open"}, {"children"}, {"drop"}}))
        << "no window is mapped before it is used";
    EXPECT_FALSE(layer->rawio);
    layer->calls.clear();
    board.reset();
    EXPECT_EQ(layer->calls, std::vector<Call>{PERMIT_OFF});
}

// One refused start: the errno that each step reports, where 0 lets the step succeed, and the
// rights the message is worked out from. An empty lockdown text means the kernel is not locked
// down.
struct FailureCase {
    const char* name;
    int permit_error;
    int open_error;
    bool rawio;
    bool writable;  // /dev/mem by the user
    const char* lockdown;
    const char* message_has;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The base fixture is already a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class PortsBackendFailure : public PortsBackendTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PortsBackendFailure, NamesWhatIsMissingAndReleasesWhatItTook) {
    const FailureCase& c = GetParam();
    layer->permit_error = c.permit_error;
    layer->open_error = c.open_error;
    layer->rawio = c.rawio;
    layer->memory_writable = c.writable;
    layer->lockdown_mode = c.lockdown;
    EXPECT_EQ(board_ports::open(*layer, error, warning), nullptr);
    EXPECT_NE(error.find(c.message_has), std::string::npos) << error;
    // A refused port request ends the attempt with nothing to undo. If the memory file is refused
    // instead, the ports were already taken, so an open call and a release follow. Neither path
    // reaches the children or drop calls.
    std::vector<Call> want{PERMIT_ON};
    if (!c.permit_error) want.insert(want.end(), {{"open"}, PERMIT_OFF});
    EXPECT_EQ(layer->calls, want) << "the capability is kept and nothing is mapped on failure";
    EXPECT_EQ(layer->rawio, c.rawio);
}

// The errno alone does not settle the message. EPERM on the ports leads to four different texts
// here, depending on the capability, write access to /dev/mem and the lockdown mode; with none of
// these to blame, the plain system error is shown.
INSTANTIATE_TEST_SUITE_P(
    Rights, PortsBackendFailure,
    ::testing::Values(
        FailureCase{"NormalUser", EPERM, 0, false, false, "", "CAP_SYS_RAWIO capability and write access to /dev/mem"},
        FailureCase{"NoCapability", EPERM, 0, false, true, "", "needs the CAP_SYS_RAWIO capability (run it"},
        FailureCase{"RootLockedDown", EPERM, 0, true, true, "integrity", "locked down (\"integrity\""},
        FailureCase{"UnexplainedRefusal", EPERM, 0, true, true, "", "ports 300h-33Fh: Operation not permitted."},
        FailureCase{"NoPortAccess", ENOSYS, 0, true, true, "", "no access to I/O ports"},
        FailureCase{"OtherPortError", EINVAL, 0, true, true, "", "ports 300h-33Fh: Invalid argument."},
        FailureCase{"CapabilityOnly", 0, EACCES, true, false, "", "No write access to /dev/mem"},
        FailureCase{"NoDevMem", 0, ENOENT, true, true, "", "This kernel has no /dev/mem"},
        FailureCase{"LockedDownMem", 0, EPERM, true, true, "confidentiality", "locked down (\"confidentiality\""},
        FailureCase{"MemWithoutCapability", 0, EPERM, false, true, "", "/dev/mem for the board window: Talox needs"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortsRightsMessage, EachCauseHasItsOwnText) {
    const std::vector<std::string> texts{
        board_ports::rights_message(Step::Ports, EPERM, {false, false, ""}),
        board_ports::rights_message(Step::Ports, EPERM, {false, true, ""}),
        board_ports::rights_message(Step::Ports, ENOSYS, {true, true, ""}),
        board_ports::rights_message(Step::Ports, EPERM, {true, true, "integrity"}),
        board_ports::rights_message(Step::Memory, EACCES, {true, false, ""}),
        board_ports::rights_message(Step::Memory, ENOENT, {true, true, ""}),
        board_ports::rights_message(Step::Memory, EPERM, {false, true, ""}),
    };
    for (size_t i = 0; i < texts.size(); ++i) {
        // This is the system's own text for ENOSYS, which must be replaced by an explanation of
        // the missing port access.
        EXPECT_EQ(texts[i].find("Function not implemented"), std::string::npos) << texts[i];
        // Starting at i + 1 compares each pair once, so two causes that shared a text would fail
        // here.
        for (size_t j = i + 1; j < texts.size(); ++j) EXPECT_NE(texts[i], texts[j]);
    }
}

// A physical address is the segment times 16 plus the offset: D400h with 10h gives D4010h, and
// DC00h with 3FFEh gives DFFFEh, so "yz" fills the last two bytes of the high window.
TEST_F(PortsBackendTest, WindowBytesGoToTheirPhysicalAddressesOneByOneInOrder) {
    open();
    layer->calls.clear();
    board->write(WINDOW_SEGMENT_LOW, 0x10, "abc", 3);
    board->write(WINDOW_SEGMENT_HIGH, 0x3FFE, "yz", 2);
    char back[3] = {};
    board->read(WINDOW_SEGMENT_LOW, 0x10, back, 3);
    EXPECT_EQ(std::string(back, 3), "abc");
    // A window is mapped just before its first access and the mapping is kept, which is why the
    // final read causes loads but no third map. Three bytes make three separate accesses in rising
    // address order.
    EXPECT_EQ(layer->calls, (std::vector<Call>{{"map", 0xD4000, 0x4000},
                                               {"store", 0xD4010, 'a', 1},
                                               {"store", 0xD4011, 'b', 1},
                                               {"store", 0xD4012, 'c', 1},
                                               {"map", 0xDC000, 0x4000},
                                               {"store", 0xDFFFE, 'y', 1},
                                               {"store", 0xDFFFF, 'z', 1},
                                               {"load", 0xD4010, 'a', 1},
                                               {"load", 0xD4011, 'b', 1},
                                               {"load", 0xD4012, 'c', 1}}));
    EXPECT_EQ(memory(0xD4010, 3), (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(memory(0xDFFFE, 2), (std::vector<uint8_t>{'y', 'z'}));
}

struct OutsideCase {
    const char* name;
    uint16_t segment;
    uint16_t offset;
    size_t count;
};

void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }

class PortsWindowOutside : public PortsBackendTest, public ::testing::WithParamInterface<OutsideCase> {};

// An access that does not fit a window is refused whole. PastTheEnd starts on the last valid byte,
// 3FFFh, and asks for two, yet not even the first is touched.
TEST_P(PortsWindowOutside, ReadsFFAndWritesNothing) {
    const OutsideCase& c = GetParam();
    open();
    layer->calls.clear();
    // A filler other than FFh, so that the comparison below proves the read wrote the whole
    // buffer.
    std::vector<uint8_t> bytes(c.count, 0x5A);
    board->write(c.segment, c.offset, bytes.data(), bytes.size());
    board->read(c.segment, c.offset, bytes.data(), bytes.size());
    EXPECT_EQ(bytes, std::vector<uint8_t>(c.count, 0xFF));
    EXPECT_TRUE(layer->accesses().empty());
}

INSTANTIATE_TEST_SUITE_P(Bounds, PortsWindowOutside,
                         ::testing::Values(OutsideCase{"PastTheEnd", WINDOW_SEGMENT_LOW, 0x3FFF, 2},
                                           OutsideCase{"OffsetPastTheWindow", WINDOW_SEGMENT_HIGH, 0x4000, 1},
                                           OutsideCase{"NotAWindow", 0xD000, 0, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortsBackendTest, AWindowTheKernelRefusesFailsAloneAndIsNotRetried) {
    // The physical start of the high window; the low one at D4000h still maps.
    layer->refuse_map = 0xDC000;
    open();
    uint8_t byte = 0x12;
    board->write(WINDOW_SEGMENT_LOW, 0, &byte, 1);
    board->write(WINDOW_SEGMENT_HIGH, 0, &byte, 1);
    // Cleared so that the old 12h cannot pass for a value read back.
    byte = 0;
    board->read(WINDOW_SEGMENT_HIGH, 0, &byte, 1);
    EXPECT_EQ(byte, 0xFF);
    board->read(WINDOW_SEGMENT_LOW, 0, &byte, 1);
    EXPECT_EQ(byte, 0x12);
    size_t maps = 0;
    for (const Call& c : layer->calls) maps += c.what == "map" ? 1 : 0;
    // One attempt per window: the low one succeeded, the high one failed on the write, and the
    // later read of the high window did not try again.
    EXPECT_EQ(maps, 2u);
}

TEST_F(PortsBackendTest, OnlyTheBoardPortsReachTheLayer) {
    open();
    layer->calls.clear();
    // 2FFh and 340h are the direct neighbours of the board's range 300h to 33Fh, so they catch a
    // bound that is off by one.
    for (uint16_t port : {0x2FF, 0x340, 0x80}) {
        board->out(port, 0x11);
        EXPECT_EQ(board->in(port), 0xFF);
    }
    board->out(0x300, 0x22);
    board->in(0x33F);
    EXPECT_EQ(layer->calls, (std::vector<Call>{{"out", 0x300, 0x22}, {"in", 0x33F, 0xFF}}));
}

TEST_F(PortsBackendTest, ChildProgramsLoseThePortsBeforeTheyStart) {
    open();
    const std::string log = path("child.log");
    // The fake layer and the shell write to the same log, so the order of its lines shows which
    // came first. The release has to be there before the child's own line.
    ASSERT_EQ(program_run("/bin/sh", {"-c", "echo started >> '" + log + "'"}), 0);
    const auto bytes = read_bytes(log);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "permit 300 40 0\nstarted\n");
}

struct MtrrCase {
    const char* name;
    const char* text;
    bool warns;
};

void PrintTo(const MtrrCase& c, std::ostream* os) { *os << c.name; }

class PortsMtrr : public ::testing::TestWithParam<MtrrCase> {};

// A warning needs a range that overlaps D4000h to DFFFFh and has a type other than uncachable; the
// text then names that span.
TEST_P(PortsMtrr, WarnsOnlyWhenARangeOverTheWindowsIsCached) {
    const MtrrCase& c = GetParam();
    const std::string warning = board_ports::mtrr_warning(c.text);
    EXPECT_EQ(!warning.empty(), c.warns) << warning;
    if (c.warns) {
        EXPECT_NE(warning.find("D4000h-DFFFFh"), std::string::npos) << warning;
    }
}

// The ranges test both edges. 640 KB from 0 ends at 9FFFFh, below the windows, and E0000h is the
// first byte above them. The uncachable 64 KB at D0000h covers them without harm. 16 KB at DC000h
// covers just the high window, and write-combining is enough for a warning, found here on the
// second line.
INSTANTIATE_TEST_SUITE_P(
    Ranges, PortsMtrr,
    ::testing::Values(
        MtrrCase{"None", "", false},
        MtrrCase{"WriteBackOverAll", "reg00: base=0x000000000 (    0MB), size= 2048MB, count=1: write-back\n", true},
        MtrrCase{"UncachableHole",
                 "reg00: base=0x0000d0000 (    0MB), size=   64KB, count=1: uncachable\n"
                 "reg01: base=0x100000000 ( 4096MB), size= 4096MB, count=1: write-back\n",
                 false},
        MtrrCase{"EndsBelow", "reg00: base=0x000000000 (    0MB), size=  640KB, count=1: write-back\n", false},
        MtrrCase{"StartsAbove", "reg00: base=0x0000e0000 (    0MB), size=  128KB, count=1: write-protect\n", false},
        MtrrCase{"SecondLineCovers",
                 "reg00: base=0x100000000 ( 4096MB), size= 4096MB, count=1: write-back\n"
                 "reg01: base=0x0000dc000 (    0MB), size=   16KB, count=1: write-combining\n",
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// The warning travels in its own string beside the error, so the caller still gets a working
// board; open() fails the test if none is returned.
TEST_F(PortsBackendTest, ACachedWindowRangeGivesAWarningButOpens) {
    layer->mtrr_text = "reg00: base=0x000000000 (    0MB), size= 2048MB, count=1: write-back\n";
    open();
    EXPECT_NE(warning.find("write-back"), std::string::npos) << warning;
}

}  // namespace
