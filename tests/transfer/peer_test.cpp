// Files of other tools read into exactly the bytes those tools make of them,
// and files of the writers read back by them into exactly the input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/system/file.h"
#include "state/settings.h"
#include "support/harness.h"
#include "transfer/hex_read.h"
#include "transfer/hex_write.h"

namespace {

using Bytes = std::vector<uint8_t>;

class PeerTest : public TaloxTest {
protected:
    // Every test here needs srec_cat, even those with objcopy files, because it makes the expected
    // image or reads the written file back.
    void SetUp() override {
        TaloxTest::SetUp();
        TOOL_REQUIRED("srec_cat", "srecord");
        // 4 MB takes in the highest image of the reading cases, which ends at 0x3FF000 + 3000 =
        // 0x3FFBB8.
        memory_kb = 4096;
    }

    // The standard fixes the output of mt19937, so a seed gives the same bytes on every run and
    // platform.
    static Bytes random_bytes(size_t n, unsigned seed) {
        std::mt19937 generator(seed);
        Bytes bytes(n);
        for (auto& b : bytes) b = static_cast<uint8_t>(generator());
        return bytes;
    }
    // The ASSERT macros return from a void function only, so a failure here ends save and is
    // recorded, but the calling test goes on.
    void save(const std::string& name, const Bytes& bytes) {
        auto file = File::create(path(name));
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->write(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    }
    // Returns a value, so it cannot use ASSERT: a missing file is recorded as a failure and gives
    // an empty vector. Two missing files would therefore compare equal, though the test has failed
    // by then.
    Bytes load(const std::string& name) {
        Bytes bytes;
        auto file = File::open(path(name));
        if (!file) {
            ADD_FAILURE() << "missing " << name;
            return bytes;
        }
        bytes.resize(file->size());
        EXPECT_EQ(file->read(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
        return bytes;
    }
    // Runs a command in the test directory; true when it succeeded.
    bool run(const std::string& command) {
        // The && makes a failed cd count as a failed command. Error output of the tool goes to
        // tool.err in the test directory.
        const std::string line = "cd '" + dir() + "' && " + command + " 2>tool.err";
        const bool ok = std::system(line.c_str()) == 0;
        if (!ok) ADD_FAILURE() << command << " failed";
        return ok;
    }
};

// The command has to write the format that intel states, since that flag picks both the srec_cat
// option and the converter. The name becomes part of the test name, so it may hold only letters,
// digits and underscores.
struct MadeBy {
    const char* name;
    bool intel;
    const char* tool;  // "srec_cat" or "objcopy"
    // Makes peer.txt from a.bin and b.bin.
    std::string command;
};

void PrintTo(const MadeBy& c, std::ostream* os) { *os << c.name << ": " << c.command; }

class ReadPeerFile : public PeerTest, public ::testing::WithParamInterface<MadeBy> {};

// The same peer.txt is turned into a binary twice, by srec_cat into expected.bin and by the
// converter into image.bin, and the two must match. srec_cat is the judge for the objcopy files as
// well.
TEST_P(ReadPeerFile, ImageIsWhatTheToolMakesOfIt) {
    const MadeBy& made = GetParam();
    TOOL_REQUIRED(made.tool, std::string(made.tool) == "objcopy" ? "binutils" : "srecord");
    save("a.bin", random_bytes(5000, 1));
    save("b.bin", random_bytes(3000, 2));
    ASSERT_TRUE(run(made.command));
    const std::string reading = made.intel ? "-intel" : "-motorola";
    ASSERT_TRUE(run("srec_cat peer.txt " + reading + " -o expected.bin -binary"));

    std::string detail;
    const int16_t code = made.intel ? convert_intel_hex(path("peer.txt"), path("image.bin"), record_options_from_settings(), &detail)
                                    : convert_s_records(path("peer.txt"), path("image.bin"), record_options_from_settings(), &detail);
    ASSERT_EQ(code, CONVERT_OK) << detail;
    const Bytes expected = load("expected.bin");
    // Without this, two empty files would pass as equal.
    ASSERT_FALSE(expected.empty());
    // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of bytes.
    EXPECT_TRUE(load("image.bin") == expected);
}

// Ends just before the offset of a.bin, so the literal that follows each use must begin with that
// number; the compiler joins the two strings.
#define SREC "srec_cat a.bin -binary -offset "
// The block sizes include the largest that a count byte allows: 255 data bytes for Intel, 251 for
// S2 (251 + 3 + 1 = 255) and 250 for S3 (250 + 4 + 1 = 255). Several offsets make data cross a 64
// KB boundary: the 5000 bytes at 0xFF00 end at 0x11288.
INSTANTIATE_TEST_SUITE_P(
    Tools, ReadPeerFile,
    ::testing::Values(
        MadeBy{"IntelLinear16", true, "srec_cat",
               SREC "0xFF00 b.bin -binary -offset 0x23456 -o peer.txt -intel -Output_Block_Size 16"},
        MadeBy{"IntelLinear255", true, "srec_cat",
               SREC "0x1000 b.bin -binary -offset 0x30000 -o peer.txt -intel -Output_Block_Size 255"},
        MadeBy{"IntelSegment32", true, "srec_cat",
               SREC "0x10 b.bin -binary -offset 0x1FFF0 -o peer.txt -intel -address-length=3 -Output_Block_Size 32"},
        MadeBy{"Intel16Bit", true, "srec_cat",
               SREC "0x100 b.bin -binary -offset 0x8000 -o peer.txt -intel -address-length=2 -CRLF"},
        MadeBy{"S1Records", false, "srec_cat",
               SREC "0x20 b.bin -binary -offset 0xA000 -o peer.txt -motorola -Output_Block_Size 16"},
        MadeBy{"S2Records", false, "srec_cat",
               SREC "0xFFF0 b.bin -binary -offset 0x2F000 -o peer.txt -motorola -address-length=3 "
                    "-Output_Block_Size 251"},
        MadeBy{"S3Records", false, "srec_cat",
               SREC "0x3 b.bin -binary -offset 0x3FF000 -o peer.txt -motorola -address-length=4 "
                    "-Output_Block_Size 250 -CRLF"},
        MadeBy{"ObjcopyIntel", true, "objcopy", "objcopy -I binary -O ihex --change-addresses 0x12340 a.bin peer.txt"},
        MadeBy{"ObjcopyIntelHigh", true, "objcopy",
               "objcopy -I binary -O ihex --change-addresses 0x1FF000 a.bin peer.txt"},
        MadeBy{"ObjcopySrec", false, "objcopy",
               "objcopy -I binary -O srec --srec-len=20 --change-addresses 0x1234 a.bin peer.txt"},
        MadeBy{"ObjcopyS3", false, "objcopy",
               "objcopy -I binary -O srec --srec-len=64 --srec-forceS3 --change-addresses 0x10000 b.bin peer.txt"}),
    [](const ::testing::TestParamInfo<MadeBy>& info) { return std::string(info.param.name); });
#undef SREC

TEST_F(PeerTest, GapsTakeTheBlankValueLikeTheToolsFill) {
    blank_fill = 1;
    blank_value = 0xA5;
    save("a.bin", random_bytes(700, 3));
    save("b.bin", random_bytes(900, 4));
    ASSERT_TRUE(run("srec_cat a.bin -binary -offset 0x300 b.bin -binary -offset 0x12000 -o peer.txt -intel"));
    // The fill touches only addresses that hold no data. Its end is that of b.bin, 0x12000 + 900 =
    // 0x12384, so the blank value is expected before a.bin and between the two files, but not
    // after the last byte.
    ASSERT_TRUE(run("srec_cat peer.txt -intel -fill 0xA5 0 0x12384 -o expected.bin -binary"));
    ASSERT_EQ(convert_intel_hex(path("peer.txt"), path("image.bin"), record_options_from_settings()), CONVERT_OK);
    EXPECT_TRUE(load("image.bin") == load("expected.bin"));
}

// The writers get the memory size along with the address. The S-record cases pair 64 KB, 16 MB and
// 65535 KB with addresses of 16, 24 and 32 bits.
struct WrittenFor {
    const char* name;
    bool intel;
    uint16_t memory_kb;
    uint32_t address;
    size_t length;
};

void PrintTo(const WrittenFor& c, std::ostream* os) {
    *os << c.name << ": " << c.length << " bytes at " << std::hex << c.address << "h of " << std::dec << c.memory_kb
        << " KB";
}

class WritePeerFile : public PeerTest, public ::testing::WithParamInterface<WrittenFor> {};

// Blocks as the save engine hands them over: to the end of the first page,
// then whole pages.
TEST_P(WritePeerFile, ToolReadsBackTheInput) {
    const WrittenFor& w = GetParam();
    memory_kb = w.memory_kb;
    const Bytes data = random_bytes(w.length, 5);
    {
        auto file = File::create(path("ours.txt"));
        ASSERT_NE(file, nullptr);
        OutputStream out(*file);
        uint32_t address = w.address;
        size_t done = 0;
        while (done < data.size()) {
            // At least 1, so the loop always advances, and at most 16384, which fits the 16-bit
            // count. From 0x1234, 40000 bytes go out as 11724, 16384 and 11892.
            const size_t room = 16384 - (address & 0x3FFF);
            const auto n = static_cast<uint16_t>(std::min(room, data.size() - done));
            const int result = w.intel ? write_intel_records(out, data.data() + done, n, address, memory_kb)
                                       : write_s_records(out, data.data() + done, n, address, memory_kb);
            ASSERT_EQ(result, 0);
            done += n;
            address += n;
        }
        // The end record must follow the last block, and the flush must succeed before the tool
        // opens the file, or the tail could still be in the stream.
        ASSERT_EQ(w.intel ? write_intel_end(out) : write_s_end(out), 0);
        ASSERT_TRUE(out.flush());
    }
    const std::string format = w.intel ? "-intel" : "-motorola";
    // The negative offset moves the data down to address 0. Otherwise the binary would begin with
    // as many filler bytes as the address is high, and the comparison would fail.
    ASSERT_TRUE(run("srec_cat ours.txt " + format + " -offset -" + std::to_string(w.address) + " -o back.bin -binary"));
    EXPECT_TRUE(load("back.bin") == data);
}

// The 200000 bytes from 0xFF00 end at 0x40C40 and so cross four 64 KB boundaries, each needing a
// new upper address in the Intel file.
INSTANTIATE_TEST_SUITE_P(Sizes, WritePeerFile,
                         ::testing::Values(WrittenFor{"IntelIn64Kb", true, 64, 0x1234, 40000},
                                           WrittenFor{"IntelOver64KbBoundaries", true, 1024, 0xFF00, 200000},
                                           WrittenFor{"IntelHigh", true, 32768, 0x1FF0010, 70000},
                                           WrittenFor{"S1", false, 64, 0x10, 65000},
                                           WrittenFor{"S2", false, 16384, 0xFF8001, 30000},
                                           WrittenFor{"S3", false, 65535, 0x3FF0003, 50000}),
                         [](const ::testing::TestParamInfo<WrittenFor>& info) { return std::string(info.param.name); });

TEST_F(PeerTest, WrittenFilesReadBackThroughOurReaders) {
    memory_kb = 2048;
    const Bytes data = random_bytes(20000, 6);
    for (bool intel : {true, false}) {
        {
            auto file = File::create(path("ours.txt"));
            ASSERT_NE(file, nullptr);
            OutputStream out(*file);
            // This block ends exactly at 0x20000, so the next one starts on a 64 KB boundary,
            // where the upper half of the address changes between two calls.
            ASSERT_EQ(intel ? write_intel_records(out, data.data(), 16384, 0x1C000, memory_kb)
                            : write_s_records(out, data.data(), 16384, 0x1C000, memory_kb),
                      0);
            ASSERT_EQ(intel ? write_intel_records(out, data.data() + 16384, 20000 - 16384, 0x20000, memory_kb)
                            : write_s_records(out, data.data() + 16384, 20000 - 16384, 0x20000, memory_kb),
                      0);
            ASSERT_EQ(intel ? write_intel_end(out) : write_s_end(out), 0);
            ASSERT_TRUE(out.flush());
        }
        // Removes the image of the first pass, so that the second cannot pass on a file left from
        // it.
        file_delete(path("image.bin"));
        ASSERT_EQ(intel ? convert_intel_hex(path("ours.txt"), path("image.bin"), record_options_from_settings())
                        : convert_s_records(path("ours.txt"), path("image.bin"), record_options_from_settings()),
                  CONVERT_OK);
        // The image starts at address 0, not at the first record, so 0x1C000 zero bytes come
        // before the data.
        Bytes expected(0x1C000, 0);
        expected.insert(expected.end(), data.begin(), data.end());
        EXPECT_TRUE(load("image.bin") == expected) << (intel ? "Intel" : "Motorola");
    }
}

}  // namespace
