/*
 * Checks the text of the S-records and Intel HEX records that the writers send through an
 * OutputStream, down to address width, checksum and line ends. A test sets the memory size, hands
 * blocks of bytes to the writers and reads the finished file back with text() or lines(). Both of
 * these close the stream, so a test that goes on writing has to call reopen() first. Small blocks
 * are compared with literal lines, large ones with reference_records(), a separate plain encoder.
 * The later tests turn to the stream's buffering: output that spans several pieces, and write
 * errors that surface late.
 */
#include "transfer/hex_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "platform/system/file.h"
#include "state/settings.h"
#include "support/harness.h"

namespace {

class HexWriteTest : public TaloxTest {
protected:
    void SetUp() override {
        TaloxTest::SetUp();
        path_ = path("out.txt");
        reopen();
    }
    void TearDown() override {
        // The stream was built on *file_, so it goes before the file does; reopen() and text()
        // keep the same order.
        stream_.reset();
        file_.reset();
        TaloxTest::TearDown();
    }
    // A new, empty output file.
    void reopen() {
        stream_.reset();
        file_ = File::create(path_);
        ASSERT_NE(file_, nullptr);
        stream_ = std::make_unique<OutputStream>(*file_);
    }
    OutputStream& out() { return *stream_; }
    // Ends the output and returns the whole file. The flush brings held bytes to the file and
    // reports a failed write. Afterwards both pointers are null, so out() may not be used again
    // before reopen().
    std::string text() {
        EXPECT_TRUE(stream_->flush());
        stream_.reset();
        file_.reset();
        std::string result;
        auto in = File::open(path_);
        char buffer[4096];
        long got;
        while ((got = in->read(buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<size_t>(got));
        return result;
    }
    // Splits text() at CR LF and drops the line ends. A remainder without CR LF fails the test and
    // is left out; an empty file gives an empty list.
    std::vector<std::string> lines() {
        std::vector<std::string> result;
        std::string all = text();
        size_t at = 0;
        while (at < all.size()) {
            const size_t end = all.find("\r\n", at);
            EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
            if (end == std::string::npos) break;
            result.push_back(all.substr(at, end - at));
            at = end + 2;
        }
        return result;
    }

    std::string path_;
    std::unique_ptr<File> file_;
    std::unique_ptr<OutputStream> stream_;
};

// The bytes wrap from FFh to 00h; counting(16, 0xE0) gives E0h to EFh.
std::vector<uint8_t> counting(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST_F(HexWriteTest, SRecordsOfSixteenBytes) {
    memory_kb = 64;
    const auto data = counting(16);
    // The count byte 13h covers two address bytes, sixteen data bytes and the checksum. The
    // checksum is the ones' complement of the sum: 13h + 78h = 8Bh gives 74h.
    EXPECT_EQ(write_s_records(out(), data.data(), 16, 0, memory_kb), 0);
    EXPECT_EQ(write_s_end(out()), 0);
    EXPECT_EQ(text(), "S0030000FC\r\nS1130000000102030405060708090A0B0C0D0E0F74\r\nS9030000FC\r\n");
}

TEST_F(HexWriteTest, IntelOfSixteenBytes) {
    memory_kb = 64;
    const auto data = counting(16);
    // Here the count 10h covers the data alone, and the checksum is the two's complement: 10h +
    // 78h = 88h gives 78h.
    EXPECT_EQ(write_intel_records(out(), data.data(), 16, 0, memory_kb), 0);
    EXPECT_EQ(write_intel_end(out()), 0);
    EXPECT_EQ(text(), ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n");
}

TEST_F(HexWriteTest, SRecordHeaderOnlyIntoAnEmptyFile) {
    memory_kb = 64;
    const uint8_t byte = 0xAB;
    EXPECT_EQ(write_s_records(out(), &byte, 1, 0x1234, memory_kb), 0);
    // The output already holds lines by now, so this call adds a data record without a second S0
    // line.
    EXPECT_EQ(write_s_records(out(), &byte, 1, 0x1235, memory_kb), 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"S0030000FC", "S1041234AB0A", "S1041235AB09"}));
}

// The expected line is the data record for the single byte ABh, without CR LF.
struct WidthCase {
    uint16_t memory_kb;
    uint32_t address;
    const char* line;
};

// GoogleTest finds this overload through the type's namespace and uses it to name the failing case
// in place of a byte dump.
void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.memory_kb << " KB, address " << std::hex << c.address << "h -> " << c.line;
}

class SRecordWidth : public HexWriteTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(SRecordWidth, AddressWidthFollowsMemorySize) {
    memory_kb = GetParam().memory_kb;
    const uint8_t byte = 0xAB;
    EXPECT_EQ(write_s_records(out(), &byte, 1, GetParam().address, memory_kb), 0);
    const auto got = lines();
    // The S0 header comes first, the record under test second.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], GetParam().line);
}

// The sizes sit on both sides of the limits: 64 KB still fits two address bytes and 16384 KB
// three. The memory size decides, not the address, so 12345h in 64 KB is written as 2345h in an S1
// record.
INSTANTIATE_TEST_SUITE_P(Widths, SRecordWidth,
                         ::testing::Values(WidthCase{64, 0x1234, "S1041234AB0A"},
                                           WidthCase{64, 0x12345, "S1042345ABE8"},
                                           WidthCase{65, 0x012345, "S205012345ABE6"},
                                           WidthCase{16384, 0x012345, "S205012345ABE6"},
                                           WidthCase{16385, 0x01234567, "S30601234567AB7E"},
                                           WidthCase{65535, 0x03FFFFFF, "S30603FFFFFFAB4E"}));

// The byte count of each data record line.
std::vector<int> record_sizes(const std::vector<std::string>& lines, size_t overhead) {
    // The count field of an S-record includes its address and checksum bytes, which overhead takes
    // off again: 3 for S1, two address bytes and one checksum byte. Intel counts are data bytes
    // already.
    std::vector<int> sizes;
    for (const auto& line : lines) {
        // Headers, end records and extended address records are passed over: Intel data has type
        // 00, S-record data is S1 to S3.
        const bool data = line[0] == ':' ? line.substr(7, 2) == "00" : (line[1] >= '1' && line[1] <= '3');
        if (data)
            sizes.push_back(std::stoi(line.substr(line[0] == ':' ? 1 : 2, 2), nullptr, 16) -
                            static_cast<int>(line[0] == ':' ? 0 : overhead));
    }
    return sizes;
}

TEST_F(HexWriteTest, HundredBytesAsThreeFullRecordsAndOneOfFour) {
    memory_kb = 64;
    const auto data = counting(100);
    EXPECT_EQ(write_s_records(out(), data.data(), 100, 0x100, memory_kb), 0);
    const auto s_lines = lines();
    EXPECT_EQ(record_sizes(s_lines, 3), (std::vector<int>{32, 32, 32, 4}));
    // Index 0 is the header, so index 2 is the second data record, 32 bytes after 100h.
    EXPECT_EQ(s_lines[2].substr(4, 4), "0120");
    EXPECT_EQ(s_lines[4].substr(4, 4), "0160");

    // lines() has closed the first file; the Intel records need a new one.
    reopen();
    EXPECT_EQ(write_intel_records(out(), data.data(), 100, 0x100, memory_kb), 0);
    const auto i_lines = lines();
    EXPECT_EQ(record_sizes(i_lines, 0), (std::vector<int>{32, 32, 32, 4}));
    // Without a header line the fourth record has index 3: 100h + 3 * 32 = 160h.
    EXPECT_EQ(i_lines[3].substr(3, 4), "0160");
}

TEST_F(HexWriteTest, IntelAt128KbStartsWithExtendedAddressAndChangesAt64Kb) {
    memory_kb = 128;
    std::vector<uint8_t> page(16384, 0x5A);
    // Four blocks make up one 64 KB segment. The writer must not repeat the extended address for
    // the blocks that begin inside a segment.
    for (uint32_t address = 0; address < 128 * 1024; address += 16384)
        ASSERT_EQ(write_intel_records(out(), page.data(), 16384, address, memory_kb), 0);
    const auto got = lines();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), ":020000040000FA");
    std::vector<size_t> extended;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i].substr(7, 2) == "04") extended.push_back(i);
    // 65536 / 32 data records lie between the two.
    ASSERT_EQ(extended.size(), 2u);
    // Index 0 is the first extended address and 1 to 2048 are data, so the second one comes at
    // 2049.
    EXPECT_EQ(extended[1], 2049u);
    EXPECT_EQ(got[2049], ":020000040001F9");
    EXPECT_EQ(got[2050].substr(0, 9), ":20000000");
}

TEST_F(HexWriteTest, IntelAt64KbHasNoExtendedAddress) {
    memory_kb = 64;
    std::vector<uint8_t> page(16384, 0);
    ASSERT_EQ(write_intel_records(out(), page.data(), 16384, 0, memory_kb), 0);
    for (const auto& line : lines()) EXPECT_EQ(line.substr(7, 2), "00") << line;
}

TEST_F(HexWriteTest, IntelRecordSplitAtSegmentBoundary) {
    memory_kb = 128;
    const auto lead = counting(16, 0xE0);
    // This record starts the output in the middle of a segment, yet an extended address still has
    // to precede it.
    ASSERT_EQ(write_intel_records(out(), lead.data(), 16, 0xFFE0, memory_kb), 0);
    const auto data = counting(32);
    // Sixteen bytes fit below 10000h. The other sixteen need a new extended address and start
    // again at offset 0000h, because a record's 16-bit address cannot run over a segment.
    ASSERT_EQ(write_intel_records(out(), data.data(), 32, 0xFFF0, memory_kb), 0);
    const auto got = lines();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], ":020000040000FA");
    EXPECT_EQ(got[2], ":10FFF000000102030405060708090A0B0C0D0E0F89");
    EXPECT_EQ(got[3], ":020000040001F9");
    EXPECT_EQ(got[4], ":10000000101112131415161718191A1B1C1D1E1F78");
}

TEST_F(HexWriteTest, IntelBlockAtSegmentStartRepeatsExtendedAddress) {
    memory_kb = 256;
    const uint8_t byte = 1;
    // 1FFFFh is the last byte of segment 1 and 20000h the first of segment 2, so the boundary
    // falls between two calls and not inside a block.
    ASSERT_EQ(write_intel_records(out(), &byte, 1, 0x1FFFF, memory_kb), 0);
    ASSERT_EQ(write_intel_records(out(), &byte, 1, 0x20000, memory_kb), 0);
    EXPECT_EQ(lines(),
              (std::vector<std::string>{":020000040001F9", ":01FFFF000100", ":020000040002F8", ":0100000001FE"}));
}

// Records worked out one by one here, for a block far larger than the lines
// the writers gather before writing.
std::string reference_records(bool intel, const std::vector<uint8_t>& data, uint32_t address, unsigned width) {
    // Builds the expected lines for a block, without the S0 header or an end record. For Intel it
    // begins with an extended address wherever the block starts; width is used for S-records
    // alone.
    std::string out;
    char text[16];
    auto hex = [&](unsigned value) {
        // Masking to one byte lets callers pass whole sums and shifted addresses; 100h comes out
        // as 00.
        std::snprintf(text, sizeof text, "%02X", value & 0xFF);
        out += text;
    };
    // No address shifted right by 16 can equal this value, so the first Intel record gets an
    // extended address.
    uint32_t last_upper = ~0u;
    size_t at = 0;
    while (at < data.size()) {
        size_t n = std::min<size_t>(32, data.size() - at);
        unsigned sum;
        if (intel) {
            if ((address >> 16) != last_upper) {
                last_upper = address >> 16;
                out += ":02000004";
                hex(last_upper >> 8);
                hex(last_upper);
                // The 6 is the record's count 02 plus its type 04.
                hex(0x100 - ((6 + (last_upper >> 8) + last_upper) & 0xFF));
                out += "\r\n";
            }
            // A record ends at the segment boundary: at 1FFF1h only 15 bytes are left.
            n = std::min<size_t>(n, 0x10000 - (address & 0xFFFF));
            out += ":";
            hex(static_cast<unsigned>(n));
            hex(address >> 8);
            hex(address);
            out += "00";
            // Bits above the low byte of each term are multiples of 256 and do not affect the
            // checksum.
            sum = static_cast<unsigned>(n) + (address >> 8) + address;
        } else {
            // Two address bytes give S1, three S2 and four S3.
            out += "S" + std::to_string(width - 1);
            hex(static_cast<unsigned>(n + width + 1));
            sum = static_cast<unsigned>(n + width + 1);
            for (unsigned i = width; i-- > 0;) {
                hex(address >> (8 * i));
                sum += address >> (8 * i);
            }
        }
        for (size_t i = 0; i < n; ++i) {
            hex(data[at + i]);
            sum += data[at + i];
        }
        // Intel takes the two's complement, S-records the ones' complement.
        hex(intel ? 0x100 - (sum & 0xFF) : ~sum);
        out += "\r\n";
        at += n;
        address += static_cast<uint32_t>(n);
    }
    return out;
}

struct LargeCase {
    uint16_t memory_kb;
    bool intel;
    uint32_t address;
    unsigned width;  // address bytes of the S-records
};

void PrintTo(const LargeCase& c, std::ostream* os) {
    *os << c.memory_kb << " KB " << (c.intel ? "Intel HEX" : "S-records") << ", from " << std::hex << c.address << "h";
}

class LargeBlock : public HexWriteTest, public ::testing::WithParamInterface<LargeCase> {};

TEST_P(LargeBlock, IsWrittenRecordByRecord) {
    const LargeCase& c = GetParam();
    memory_kb = c.memory_kb;
    std::vector<uint8_t> data(65535);
    // The second term changes every 256 bytes, so a block shifted by 256 would not compare equal.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
    const int result = c.intel ? write_intel_records(out(), data.data(), 65535, c.address, memory_kb)
                               : write_s_records(out(), data.data(), 65535, c.address, memory_kb);
    ASSERT_EQ(result, 0);
    // reference_records() leaves out the header that write_s_records() puts at the start of an
    // empty file.
    const std::string head = c.intel ? "" : "S0030000FC\r\n";
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long texts.
    EXPECT_TRUE(text() == head + reference_records(c.intel, data, c.address, c.width));
}

// The ranges each cross a 64 KB boundary. From 18011h the Intel records reach 1FFF1h and have to
// be cut to 15 bytes there; in the S-record cases the carry goes into the higher address bytes, as
// from 1F8011h past 200000h.
INSTANTIATE_TEST_SUITE_P(Widths, LargeBlock,
                         ::testing::Values(LargeCase{1024, true, 0x18011, 0}, LargeCase{16384, false, 0x1F8011, 3},
                                           LargeCase{32768, false, 0x1238011, 4}));

// Blocks as a save hands them over, after text already in the file: the lines
// cross several pieces, the first of them short, and come out unchanged.
TEST_F(HexWriteTest, LinesAcrossPiecesAfterExistingText) {
    memory_kb = 16384;
    const std::string lead(1000, '#');
    std::vector<uint8_t> data(24 * 16384);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    for (bool intel : {true, false}) {
        SCOPED_TRACE(intel ? "Intel HEX" : "S-records");
        stream_.reset();
        // The lead text goes straight into the file, with no stream on it. The new stream then
        // starts at offset 1000, which is what makes its first piece short.
        ASSERT_EQ(file_->seek(0), true);
        ASSERT_EQ(file_->write(lead.data(), lead.size()), static_cast<long>(lead.size()));
        stream_ = std::make_unique<OutputStream>(*file_);
        const uint32_t start = 0x20000;
        for (size_t done = 0; done < data.size(); done += 16384) {
            const auto address = static_cast<uint32_t>(start + done);
            ASSERT_EQ(intel ? write_intel_records(out(), data.data() + done, 16384, address, memory_kb)
                            : write_s_records(out(), data.data() + done, 16384, address, memory_kb),
                      0);
        }
        // There is no S0 line in the expected text, since the file is not empty when the records
        // begin.
        const std::string expected = lead + reference_records(intel, data, start, 3);
        // Guards the test itself: with larger pieces the lines might no longer cross enough of
        // them.
        ASSERT_GT(expected.size(), 3 * OutputStream::PIECE_BYTES);
        EXPECT_TRUE(text() == expected);
        reopen();
    }
}

TEST_F(HexWriteTest, BytesAcrossPiecesComeOutUnchanged) {
    std::vector<uint8_t> data(3 * OutputStream::PIECE_BYTES + 12345);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + (i >> 11));
    // The 100 bytes put the next write off a piece boundary, and that write alone is longer than a
    // piece.
    const size_t first = 100;
    const size_t second = OutputStream::PIECE_BYTES + 5;
    ASSERT_TRUE(out().write(data.data(), first));
    ASSERT_TRUE(out().write(data.data() + first, second));
    for (size_t done = first + second; done < data.size(); done += 16384)
        ASSERT_TRUE(out().write(data.data() + done, std::min<size_t>(16384, data.size() - done)));
    // Asked before text() flushes, so bytes still held must be counted too.
    EXPECT_EQ(out().position(), data.size());
    EXPECT_TRUE(text() == std::string(data.begin(), data.end()));
}

// Lines are held until a piece is full: a short write shows in the writer that
// fills one, in every call after it, and in the flush of what is held.
TEST_F(HexWriteTest, ShortWritesReportOne) {
    memory_kb = 128;
    const auto data = counting(64);
    const std::vector<uint8_t> page(16384, 0xA5);
    for (bool intel : {true, false}) {
        SCOPED_TRACE(intel ? "Intel HEX" : "S-records");
        // Opening /dev/full succeeds, but writes to it fail as on a full disk.
        auto full = File::open("/dev/full", File::Mode::ReadWrite);
        if (!full) GTEST_SKIP() << "no /dev/full";
        OutputStream stream(*full);
        const auto block = [&](uint32_t address) {
            return intel ? write_intel_records(stream, page.data(), 16384, address, memory_kb)
                         : write_s_records(stream, page.data(), 16384, address, memory_kb);
        };
        int result = 0;
        uint32_t address = 0;
        // The step runs after the failing block too, so address ends one block past the one that
        // reported the error.
        for (; result == 0 && address < 0x100000; address += 16384) result = block(address);
        EXPECT_EQ(result, 1);
        EXPECT_LT(address, 0x100000u) << "a piece is written long before 2.4 MB of lines";
        // The error stays with the stream: later calls fail in either format, even for a few bytes
        // that would fit in a piece.
        EXPECT_EQ(write_s_records(stream, data.data(), 64, 0, memory_kb), 1);
        EXPECT_EQ(write_intel_records(stream, data.data(), 64, 0x10, memory_kb), 1);
        EXPECT_EQ(write_s_end(stream), 1);
        EXPECT_EQ(write_intel_end(stream), 1);
        EXPECT_FALSE(stream.write(data.data(), 64));
        EXPECT_FALSE(stream.flush());

        OutputStream held(*full);
        // These few lines stay in the buffer, so the writers still report success and the flush is
        // the first to fail.
        EXPECT_EQ(intel ? write_intel_records(held, data.data(), 64, 0, memory_kb) : write_s_records(held, data.data(), 64, 0, memory_kb), 0);
        EXPECT_EQ(intel ? write_intel_end(held) : write_s_end(held), 0);
        EXPECT_FALSE(held.flush());
        // After a failed flush the stream hands out no more buffer space, and the writers return
        // 1.
        EXPECT_EQ(held.room(), nullptr);
        EXPECT_EQ(intel ? write_intel_end(held) : write_s_end(held), 1);
    }
}

TEST_F(HexWriteTest, EmptyBlockWritesOnlyTheHeader) {
    memory_kb = 64;
    // A null pointer is accepted with a count of zero.
    EXPECT_EQ(write_s_records(out(), nullptr, 0, 0, memory_kb), 0);
    EXPECT_EQ(write_intel_records(out(), nullptr, 0, 0, memory_kb), 0);
    EXPECT_EQ(text(), "S0030000FC\r\n");
}

}  // namespace
