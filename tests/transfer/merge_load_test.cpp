// Merged loads: only the bytes the file holds are written.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "support/recorder.h"
#include "transfer/load.h"

namespace {

// One Record becomes one data line, never split. Its size must fit the two-digit count: at most
// 255 bytes for hex_line, and 252 for s_records, which adds 3 to it.
struct Record {
    uint32_t address;
    std::vector<uint8_t> bytes;
};

// The checksum is the two's complement of the sum of the other bytes, so a whole line adds up to 0
// modulo 256. For type 0, address 0x10 and bytes 1, 2 the sum is 2 + 0x10 + 1 + 2 = 0x15, and the
// line reads :020010000102EB.
std::string hex_line(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
    char text[16];
    std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
    std::string line = text;
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    for (uint8_t b : data) {
        std::snprintf(text, sizeof text, "%02X", b);
        line += text;
        sum += b;
    }
    // The outer mask is for a sum whose low byte is 0: 0x100 would otherwise print as three digits
    // instead of 00.
    std::snprintf(text, sizeof text, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + text;
}

// The records as Intel HEX, with an extended linear address record wherever
// the upper half of the address changes.
std::string intel_hex(const std::vector<Record>& records) {
    std::string text;
    // Starting at 0 matches what a reader assumes before any type 4 record, so records below 64 KB
    // get none.
    uint32_t upper = 0;
    for (const Record& r : records) {
        // Address 0x10010 gives the upper half 1, written as :020000040001F9, and then a data line
        // at 0010. Going back to a lower half writes a new type 4 line too, so the records may
        // come in any order.
        if (r.address >> 16 != upper) {
            upper = r.address >> 16;
            text += hex_line(4, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)});
        }
        text += hex_line(0, static_cast<uint16_t>(r.address), r.bytes);
    }
    return text + ":00000001FF\n";
}

// Only S1 lines are made, with a 16-bit address, so the records must start below 0x10000. The
// count covers two address bytes, the data and the checksum, hence the 3 added to the size.
std::string s_records(const std::vector<Record>& records) {
    std::string text;
    char part[16];
    for (const Record& r : records) {
        const unsigned count = static_cast<unsigned>(r.bytes.size()) + 3;
        std::snprintf(part, sizeof part, "S1%02X%04X", count, r.address);
        text += part;
        unsigned sum = count + (r.address >> 8 & 0xFF) + (r.address & 0xFF);
        for (uint8_t b : r.bytes) {
            std::snprintf(part, sizeof part, "%02X", b);
            text += part;
            sum += b;
        }
        // S-records take the ones' complement of the sum. Byte 4 at 0x6000 sums to 4 + 0x60 + 4 =
        // 0x68, so the line is S10460000497.
        std::snprintf(part, sizeof part, "%02X\n", ~sum & 0xFF);
        text += part;
    }
    return text + "S9030000FC\n";
}

class MergeLoadTest : public EngineTest {
protected:
    // The request is built from the settings here, so a test has to set the format, start and fill
    // before calling this. Merging is switched on in the request itself.
    LoadResult merged(const std::string& p) {
        LoadRequest request = load_request_from_settings(p);
        request.merge = true;
        return load_file(request);
    }
    // Counts over the whole trace, so a test that wants the writes of one load has to clear the
    // trace just before it.
    size_t window_writes() const {
        size_t n = 0;
        for (const auto& a : sim_->window_trace()) n += a.write ? 1 : 0;
        return n;
    }
};

struct MergeCase {
    const char* name;
    int16_t format;
    uint32_t start;
    bool blank_fill;
    std::vector<Record> records;
};

// GoogleTest finds this through the type's namespace and shows the name in failures instead of the
// raw object.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeCases : public MergeLoadTest, public ::testing::WithParamInterface<MergeCase> {};

// Memory before, between and after the records keeps what it had, whatever
// the blank fill; later records win; the address mask folds and the end of
// memory cuts as in any load.
TEST_P(MergeCases, WritesOnlyTheRecordsBytes) {
    const MergeCase& c = GetParam();
    // The size must be a power of two, because size - 1 serves below as the address mask.
    const uint32_t size = memory_kb * 1024u;
    // Random contents make a stray write visible almost anywhere, which a constant background
    // equal to the written value would hide.
    auto want = random_bytes(size, 7);
    poke(0, want);
    file_format = c.format;
    load_start = c.start;
    blank_fill = c.blank_fill;
    blank_value = 0xA5;
    const std::string p = write_text("fw.rec", c.format == FORMAT_INTEL ? intel_hex(c.records) : s_records(c.records));
    recorder_install();  // the cut is said
    ASSERT_EQ(merged(p), LoadResult::Loaded);
    for (const Record& r : c.records) {
        // The mask comes before the start is added. With 64 KB, 0x10010 folds to 0x10, while 0x8
        // moved by 0xFFF0 lands at 0xFFF8 and is not folded again: 8 of its 16 bytes fit and the
        // rest are dropped. Going through the records in file order lets the later one win.
        const uint32_t target = (r.address & (size - 1)) + c.start;
        for (size_t k = 0; k < r.bytes.size() && target + k < size; ++k) want[target + k] = r.bytes[k];
    }
    const auto mem = memory(0, size);
    for (uint32_t a = 0; a < size; ++a) ASSERT_EQ(mem[a], want[a]) << "at " << std::hex << a;
    EXPECT_TRUE(leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MergeCases,
    ::testing::Values(
        MergeCase{"one record within a page", FORMAT_INTEL, 0, false, {{0x1234, {1, 2, 3, 4}}}},
        MergeCase{"a gap within a page, blank fill on", FORMAT_INTEL, 0, true, {{0x10, {1, 2}}, {0x20, {3, 4}}}},
        MergeCase{"across a page boundary", FORMAT_INTEL, 0, false, {{0x3FF8, std::vector<uint8_t>(16, 0xC3)}}},
        MergeCase{"moved by the start", FORMAT_INTEL, 0x100, true, {{0x0, {9}}, {0x7F00, {8, 7}}}},
        MergeCase{"later record overwrites", FORMAT_INTEL, 0, false, {{0x40, {1, 2, 3, 4}}, {0x42, {0xEE, 0xFF}}}},
        MergeCase{"records out of order", FORMAT_INTEL, 0, false, {{0x9000, {5}}, {0x100, {6}}, {0x8FFF, {4}}}},
        MergeCase{"folded by the mask", FORMAT_INTEL, 0, false, {{0x10010, {0xAB, 0xCD}}}},
        MergeCase{"cut at the end of memory", FORMAT_INTEL, 0xFFF0, false, {{0x8, std::vector<uint8_t>(16, 0x5A)}}},
        MergeCase{"S-records with gaps", FORMAT_MOTOROLA, 0, true, {{0x2000, {1, 2, 3}}, {0x6000, {4}}}}));

// A binary file has no addresses, so its 0x20 bytes go to 0x1000-0x101F as one run. Comparing all
// of memory shows any A5h fill before or after them.
TEST_F(MergeLoadTest, BinaryWritesItsBytesAndNoFill) {
    poke_all(0x55);
    blank_fill = 1;
    blank_value = 0xA5;
    load_start = 0x1000;
    const auto data = pattern(0x20);
    ASSERT_EQ(merged(write_file("part.bin", data)), LoadResult::Loaded);
    auto want = std::vector<uint8_t>(memory_kb * 1024u, 0x55);
    std::copy(data.begin(), data.end(), want.begin() + 0x1000);
    EXPECT_EQ(memory(0, memory_kb * 1024u), want);
}

// Pages without a record byte are neither read nor written; a page the
// records fill whole is written without a read first.
TEST_F(MergeLoadTest, TouchesOnlyThePagesTheRecordsReach) {
    // Reading back to verify would add to the reads counted below.
    verify_load = 0;
    file_format = FORMAT_INTEL;
    std::vector<Record> records;
    // 512 records of 0x20 bytes cover 0x4000-0x7FFF, exactly one 16 KB page, so nothing old in it
    // has to be kept.
    for (uint32_t a = 0x4000; a < 0x8000; a += 0x20) records.push_back({a, random_bytes(0x20, a)});
    // One byte in another page: the rest of that page has to be read first so that it can be
    // written back unchanged.
    records.push_back({0xC010, {1}});
    const std::string p = write_text("two.hex", intel_hex(records));
    sim_->clear_trace();
    ASSERT_EQ(merged(p), LoadResult::Loaded);
    EXPECT_EQ(window_writes(), 2u);
    size_t reads = 0;
    for (const auto& a : sim_->window_trace()) reads += a.write ? 0 : 1;
    EXPECT_EQ(reads, 1u) << "only the page filled in part is read";
}

TEST_F(MergeLoadTest, VerifyErrorOnARecordByteStopsTheLoad) {
    poke_all(0x00);
    // The record at 0x8004 writes zeros over 0x8004-0x8006, and the stuck bit keeps the byte at
    // 0x8005 from reading back as 0.
    stick_bit(0x8005, 0x8005, 0, 1);
    file_format = FORMAT_INTEL;
    const std::string p = write_text("fw.hex", intel_hex({{0x100, {2}}, {0x8004, {0, 0, 0}}, {0xC000, {4}}}));
    Recorder& recorder = recorder_install();
    EXPECT_EQ(merged(p), LoadResult::Aborted);
    ASSERT_FALSE(recorder.messages.empty());
    // The message names the start of the page, 8000h, not the failing byte at 8005h.
    EXPECT_EQ(recorder.messages.back().text, " Load error at 8000h.");
    // What was written before the failing page stays; the load does not put the old contents back.
    EXPECT_EQ(memory(0x100, 1), std::vector<uint8_t>{2});
    EXPECT_EQ(memory(0xC000, 1), std::vector<uint8_t>{0}) << "nothing is written after the error";
}

TEST_F(MergeLoadTest, AFileWithAnErrorAnywhereChangesNoMemory) {
    poke_all(0x11);
    file_format = FORMAT_INTEL;
    // The first line is valid. The second sums to 0x119, so its checksum would have to be E7, not
    // FF. Memory must stay as it was even at 0x10, which means that the whole file is checked
    // before the first write.
    const std::string p = write_text("bad.hex", hex_line(0, 0x10, {1, 2}) + ":04001000010203FFFF\n");
    recorder_install();
    EXPECT_EQ(merged(p), LoadResult::Nothing);
    EXPECT_EQ(memory(0, memory_kb * 1024u), std::vector<uint8_t>(memory_kb * 1024u, 0x11));
    EXPECT_TRUE(leftovers().empty());
}

// Records go in as address and length, and ranges come out as start and exclusive end. The three
// records at 0x10, 0x20 and 0x30 join into 0x10-0x40, 0x10010 folds into that range, 0xFFF0 is cut
// at 0x10000, and the empty record leaves nothing.
TEST(MergeRanges, RecordsAreMaskedMovedCutAndJoined) {
    const std::vector<std::pair<uint32_t, uint32_t>> records = {
        {0x30, 0x10}, {0x10, 0x10}, {0x20, 0x10}, {0x10010, 2}, {0xFFF0, 0x20}, {0x100, 0}};
    EXPECT_EQ(merge_ranges(records, true, 0, 0x10000, 0),
              (MemoryRanges{{0x10, 0x40}, {0xFFF0, 0x10000}}));
    // The last argument is a lower bound: ranges that end below it are dropped.
    EXPECT_EQ(merge_ranges(records, true, 0, 0x10000, 0xFFE0), (MemoryRanges{{0xFFF0, 0x10000}}));
    // With false, an empty list stands for everything from the start on, here trimmed from 0x100
    // up to the lower bound 0xFFF0. With true it means that there are no records, hence no ranges.
    EXPECT_EQ(merge_ranges({}, false, 0x100, 0x10000, 0xFFF0), (MemoryRanges{{0xFFF0, 0x10000}}));
    EXPECT_EQ(merge_ranges({}, true, 0x100, 0x10000, 0), MemoryRanges{});
}

}  // namespace
