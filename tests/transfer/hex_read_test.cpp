/*
 * Feeds Intel and Motorola record text to convert_intel_hex and convert_s_records and compares the
 * binary image they write. The fixture's intel and motorola helpers write the source, remove the
 * earlier image and convert with options taken from the global settings, so a test sets memory_kb,
 * blank_fill and blank_value before calling them. Faulty text must give a result code and a detail
 * naming the line. Later tests place lines across the 64 KB pieces in which the source is read,
 * and the last ones run load_file against simulated card memory.
 */
#include "transfer/hex_read.h"
#include "transfer/load.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/terminal/screen.h"
#include "platform/terminal/keys.h"
#include "platform/system/directory.h"
#include "platform/system/file.h"
#include "state/settings.h"
#include "support/harness.h"
#include "transfer/engine_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Holds the paths of one source and one image, and the detail text of the last conversion, which
// the tests check after a fault.
class HexReadTest : public TaloxTest {
protected:
    void SetUp() override {
        TaloxTest::SetUp();
        // 1 MB lets addresses up to FFFFFh through unchanged; tests of masking and cutting choose
        // a smaller size.
        memory_kb = 1024;
        source_ = path("source.txt");
        image_ = path("image.qor");
    }

    void source(const std::string& text) {
        auto file = File::create(source_);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->write(text.data(), text.size()), static_cast<long>(text.size()));
    }
    int16_t intel(const std::string& text) {
        source(text);
        // A converter refuses an image file that already has contents, so a test that converts
        // twice needs the old one gone.
        file_delete(image_);
        return convert_intel_hex(source_, image_, record_options_from_settings(), &detail_);
    }
    int16_t motorola(const std::string& text) {
        source(text);
        file_delete(image_);
        return convert_s_records(source_, image_, record_options_from_settings(), &detail_);
    }
    // Reads the whole image back. A missing file is recorded as a failure, while an empty one is a
    // valid result: it is what a conversion leaves when all data lies past the memory.
    Bytes image() {
        Bytes result;
        auto file = File::open(image_);
        if (!file) {
            // An ASSERT cannot be used in a function that returns a value, so the failure is added
            // and an empty image returned.
            ADD_FAILURE() << "no image";
            return result;
        }
        result.resize(file->size());
        EXPECT_EQ(file->read(result.data(), result.size()), static_cast<long>(result.size()));
        return result;
    }

    std::string source_;
    std::string image_;
    std::string detail_;
};

Bytes filled(size_t n, uint8_t value) { return Bytes(n, value); }

// Joins pieces of an expected image. The first operand is taken by value and extended, so neither
// argument of the caller changes.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A record line with its checksum worked out here.
std::string intel_record(uint8_t type, uint16_t address, const Bytes& data) {
    // The bytes are count, address high, address low, type and data. The count is a single byte,
    // so data may hold 255 bytes at most.
    static const char* digits = "0123456789ABCDEF";
    Bytes all{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
              type};
    all.insert(all.end(), data.begin(), data.end());
    unsigned sum = 0;
    std::string line = ":";
    for (uint8_t b : all) {
        line += digits[b >> 4];
        line += digits[b & 15];
        sum += b;
    }
    // Brings the sum of all bytes to zero modulo 256. For the single byte 05h at address 0 the sum
    // is 01h + 05h = 06h and the checksum FAh; a sum ending in 00h gives 100h, which the cast cuts
    // to 00h.
    const uint8_t check = static_cast<uint8_t>(0x100 - (sum & 0xFF));
    line += digits[check >> 4];
    line += digits[check & 15];
    return line + "\n";
}

std::string s_record(int type, uint32_t address, const Bytes& data) {
    static const char* digits = "0123456789ABCDEF";
    // S1, S2 and S3 carry addresses of two, three and four bytes.
    const int width = type == 1 ? 2 : type == 2 ? 3 : 4;
    // The count covers address, data and checksum. An S3 record therefore has room for 255 - 4 - 1
    // = 250 data bytes.
    Bytes all{static_cast<uint8_t>(data.size() + width + 1)};
    for (int i = width - 1; i >= 0; --i) all.push_back(static_cast<uint8_t>(address >> (8 * i)));
    all.insert(all.end(), data.begin(), data.end());
    unsigned sum = 0;
    std::string line = "S" + std::to_string(type);
    for (uint8_t b : all) {
        line += digits[b >> 4];
        line += digits[b & 15];
        sum += b;
    }
    // The ones' complement of the low byte. For 05h at address 0 in an S1 record, 04h + 05h is
    // 09h, which gives F6h.
    const uint8_t check = static_cast<uint8_t>(~sum);
    line += digits[check >> 4];
    line += digits[check & 15];
    return line + "\n";
}

const std::string INTEL_EOF = ":00000001FF\n";

TEST_F(HexReadTest, SingleIntelRecordImageStartsAtZero) {
    ASSERT_EQ(intel(":02800000AA557F\n" + INTEL_EOF), CONVERT_OK);
    // The image begins at address 0, not at the first record, so 8000h zeros come before the data.
    // The extra parentheses are needed because the comma inside the braces would otherwise split
    // the macro's arguments.
    EXPECT_EQ(image(), (filled(0x8000, 0) + Bytes{0xAA, 0x55}));
    EXPECT_EQ(detail_, "");
}

TEST_F(HexReadTest, GapsTakeTheBlankValueWhenBlankFillIsSet) {
    blank_fill = 1;
    blank_value = 0xE5;
    // There is no end record here: a source that simply ends converts as well.
    ASSERT_EQ(intel(":02800000AA557F\n"), CONVERT_OK);
    EXPECT_EQ(image(), (filled(0x8000, 0xE5) + Bytes{0xAA, 0x55}));
}

TEST_F(HexReadTest, SRecordAddressIsMaskedByMemorySize) {
    memory_kb = 64;
    // 64 KB give a mask of FFFFh, so 012345h lands at 2345h.
    ASSERT_EQ(motorola(s_record(2, 0x012345, {1, 2, 3})), CONVERT_OK);
    EXPECT_EQ(image(), (filled(0x2345, 0) + Bytes{1, 2, 3}));
}

TEST_F(HexReadTest, MemoryOfThreeUnitsKeepsItsAddressesAndCutsTheRest) {
    // Sizes that are not a power of two mask with the next one less one.
    constexpr int64_t CUT = -1;
    // 24576 KB end at 1800000h, and the mask comes from the next power of two, 1FFFFFFh. So
    // 2800000h wraps to 800000h, 1900000h stays where it is and is dropped as past the end, and a
    // record at 17FFFFEh keeps two of its four bytes. 12288 KB end at C00000h, which makes that
    // address the first one outside.
    struct Case {
        uint16_t kb;
        uint32_t address;
        int64_t at;       // where the record lands; CUT: past the memory
        size_t kept = 4;  // bytes of it inside the memory
    } cases[] = {
        {24576, 0x00800000, 0x00800000}, {24576, 0x017FFFFE, 0x017FFFFE, 2},
        {24576, 0x01900000, CUT},        {24576, 0x02800000, 0x00800000},
        {12288, 0x00C00000, CUT},        {16384, 0x01800000, 0x00800000},  // a power of two as ever
    };
    const Bytes data{1, 2, 3, 4};
    for (const Case& c : cases) {
        memory_kb = c.kb;
        const uint16_t high = static_cast<uint16_t>(c.address >> 16);
        // A data record holds only the low 16 bits of the address, so a type 4 record with the
        // high half goes first.
        const std::string intel_text =
            intel_record(4, 0, {static_cast<uint8_t>(high >> 8), static_cast<uint8_t>(high)}) +
            intel_record(0, static_cast<uint16_t>(c.address), data) + INTEL_EOF;
        for (const bool is_intel : {true, false}) {
            const std::string name =
                std::string(is_intel ? "Intel " : "S3 ") + std::to_string(c.kb) + " KB at " + std::to_string(c.address);
            ASSERT_EQ(is_intel ? intel(intel_text) : motorola(s_record(3, c.address, data)), CONVERT_OK) << name;
            const Bytes got = image();
            if (c.at == CUT) {
                // A record past the memory is no error, and it must not leave a gap in the image
                // either.
                EXPECT_TRUE(got.empty()) << name << ": " << got.size() << " bytes";
                continue;
            }
            // The size proves both where the record landed and that the bytes past the memory were
            // dropped.
            ASSERT_EQ(got.size(), static_cast<size_t>(c.at) + c.kept) << name;
            const auto kept = static_cast<long>(c.kept);
            EXPECT_EQ(Bytes(got.end() - kept, got.end()), Bytes(data.begin(), data.begin() + kept)) << name;
            EXPECT_EQ(got[static_cast<size_t>(c.at) - 1], 0) << name << ": the gap before it";
        }
    }
}

TEST_F(HexReadTest, ExtendedLinearAddress) {
    memory_kb = 128;
    // The type 4 record supplies 0001h as the upper half, so 0010h becomes 10010h, which 128 KB
    // can hold.
    ASSERT_EQ(intel(":020000040001F9\n" + intel_record(0, 0x0010, {7, 8}) + INTEL_EOF), CONVERT_OK);
    EXPECT_EQ(image(), (filled(0x10010, 0) + Bytes{7, 8}));
}

TEST_F(HexReadTest, ExtendedLinearAddressWrapsAtMemorySize) {
    memory_kb = 64;
    // The same records with 64 KB: 10010h is masked to 0010h.
    ASSERT_EQ(intel(":020000040001F9\n" + intel_record(0, 0x0010, {7, 8})), CONVERT_OK);
    EXPECT_EQ(image(), (filled(0x10, 0) + Bytes{7, 8}));
}

TEST_F(HexReadTest, ExtendedSegmentAddressReplacesAnEarlierBase) {
    memory_kb = 1024;
    // The first base is 30000h. The segment 1000h, shifted left by four bits, is 10000h and takes
    // its place; if the bases were added, the byte would land at 40010h.
    ASSERT_EQ(intel(":020000040003F7\n:020000021000EC\n" + intel_record(0, 0x0010, {9})), CONVERT_OK);
    EXPECT_EQ(image(), (filled(0x10010, 0) + Bytes{9}));
}

TEST_F(HexReadTest, AddressFieldOfABaseRecordIsAdded) {
    memory_kb = 1024;
    // The base record has 0002h in its own address field, which counts towards the base: 10000h +
    // 2 + 0 is 10002h.
    ASSERT_EQ(intel(intel_record(4, 0x0002, {0x00, 0x01}) + intel_record(0, 0x0000, {9})), CONVERT_OK);
    EXPECT_EQ(image(), (filled(0x10002, 0) + Bytes{9}));
}

TEST_F(HexReadTest, RecordsOutOfOrderAndOverlapping) {
    blank_fill = 1;
    blank_value = 0xFF;
    const std::string text = intel_record(0, 0x0010, {1, 2, 3, 4}) +  // 10..13
                             intel_record(0, 0x0004, {5, 6}) +        // back, no fill written
                             intel_record(0, 0x0012, {7, 8, 9}) +     // over the end of the first
                             intel_record(0, 0x0011, {0x0A});         // the later one wins
    ASSERT_EQ(intel(text), CONVERT_OK);
    // Bytes 10h to 13h start as 1 2 3 4, become 1 2 7 8 9 with the third record, and 1 0A 7 8 9
    // with the fourth. The ten bytes from 6 to 0Fh keep the fill that was written with the first
    // record.
    EXPECT_EQ(image(), (filled(4, 0xFF) + Bytes{5, 6} + filled(10, 0xFF) + Bytes{1, 0x0A, 7, 8, 9}));
}

TEST_F(HexReadTest, RecordBelowCurrentDoesNotRefillTheGap) {
    blank_fill = 1;
    blank_value = 0xFF;
    ASSERT_EQ(motorola(s_record(1, 0x0000, {1, 1, 1, 1}) + s_record(1, 0x0008, {2}) + s_record(1, 0x0002, {3})),
              CONVERT_OK);
    // The record at 8 fills 4 to 7. Going back to 2 must change that one byte only and leave its
    // neighbours and the record at 8 alone.
    EXPECT_EQ(image(), (Bytes{1, 1, 3, 1, 0xFF, 0xFF, 0xFF, 0xFF, 2}));
}

TEST_F(HexReadTest, CrLfAndLfConvertAlike) {
    const std::string lf = intel_record(0, 0x0100, {1, 2, 3}) + intel_record(0, 0x0000, {4}) + INTEL_EOF;
    std::string crlf;
    // Puts a CR before each LF and copies everything else.
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_EQ(intel(lf), CONVERT_OK);
    const Bytes from_lf = image();
    ASSERT_EQ(intel(crlf), CONVERT_OK);
    EXPECT_EQ(image(), from_lf);
    EXPECT_EQ(from_lf.size(), 0x103u);

    std::string s_crlf = s_record(1, 0x20, {5}) + "S9030000FC\n";
    const std::string s_lf = s_crlf;
    // The insertion moves the LF to at + 1, so the search goes on at at + 2; with a smaller step
    // it would find the same LF again without end.
    for (size_t at = 0; (at = s_crlf.find('\n', at)) != std::string::npos; at += 2) s_crlf.insert(at, "\r");
    ASSERT_EQ(motorola(s_lf), CONVERT_OK);
    const Bytes s_from_lf = image();
    ASSERT_EQ(motorola(s_crlf), CONVERT_OK);
    EXPECT_EQ(image(), s_from_lf);
}

TEST_F(HexReadTest, CountZeroRecordExtendsTheImage) {
    blank_fill = 1;
    blank_value = 0x11;
    ASSERT_EQ(intel(intel_record(0, 0x0000, {1}) + ":00002000E0\n"), CONVERT_OK);
    // A record without data at 20h still moves the end of the image there: one data byte and 1Fh
    // fill bytes make 20h.
    EXPECT_EQ(image(), (Bytes{1} + filled(0x1F, 0x11)));
}

TEST_F(HexReadTest, ReadingStopsAtTheEndOfFileRecord) {
    // The lines after the end record would add a byte or be refused as faulty, so OK and a single
    // byte show that they are not looked at.
    ASSERT_EQ(intel(intel_record(0, 0, {1}) + INTEL_EOF + intel_record(0, 1, {2}) + "garbage\n:zz\n"), CONVERT_OK);
    EXPECT_EQ(image(), (Bytes{1}));
}

TEST_F(HexReadTest, OtherIntelTypesAndNonRecordLinesAreSkipped) {
    const std::string text = "; a comment\n\n" + intel_record(3, 0, {0, 0, 0, 0}) + intel_record(5, 0, {0, 0, 0, 1}) +
                             intel_record(0, 2, {6}) + "  " + intel_record(0, 9, {9});
    ASSERT_EQ(intel(text), CONVERT_OK);
    // Types 3 and 5 add nothing. The last record has blanks in front of its colon, which makes it
    // an ordinary text line, so nothing appears at address 9.
    EXPECT_EQ(image(), (Bytes{0, 0, 6}));
}

TEST_F(HexReadTest, SRecordsWithoutDataProduceNothing) {
    memory_kb = 128;
    const std::string text = "S00F000068656C6C6F202020202000003C\n" + s_record(1, 0x10, {1}) +
                             s_record(2, 0x010000, {2}) + s_record(3, 0x10002, {3}) + "S5030003F9\n" + "S9030000FC\n" +
                             s_record(1, 0x11, {4});
    ASSERT_EQ(motorola(text), CONVERT_OK);
    // S0, S5 and S9 leave no bytes. S9 does not end the reading either, as the Intel end record
    // does: the 4 at 11h comes from a record after it.
    EXPECT_EQ(image(), (filled(0x10, 0) + Bytes{1, 4} + filled(0x10000 - 0x12, 0) + Bytes{2, 0, 3}));
}

TEST_F(HexReadTest, ImageIsCutAtTheEndOfMemory) {
    memory_kb = 1;
    ASSERT_EQ(motorola(s_record(1, 0x3F8, filled(32, 0x77))), CONVERT_OK);
    // Memory ends at 400h, so 8 of the 32 bytes fit. The others are dropped and do not wrap round
    // to address 0.
    EXPECT_EQ(image(), filled(0x3F8, 0) + filled(8, 0x77));
    ASSERT_EQ(intel(intel_record(0, 0x3FE, {1, 2, 3, 4})), CONVERT_OK);
    EXPECT_EQ(image(), (filled(0x3FE, 0) + Bytes{1, 2}));
}

TEST_F(HexReadTest, LowerCaseDigitsDecodeAsTheirValues) {
    ASSERT_EQ(intel(":04000000abcdef0194\n"), CONVERT_OK);
    EXPECT_EQ(image(), (Bytes{0xAB, 0xCD, 0xEF, 0x01}));
    // The first line begins with a small s but has the type digit 0. Only a line whose second
    // character names a data type is refused for lacking its S.
    ASSERT_EQ(motorola("s0 lower-case lead-in is no record\nS1070000abcdef0190\n"), CONVERT_OK);
    EXPECT_EQ(image(), (Bytes{0xAB, 0xCD, 0xEF, 0x01}));
}

TEST_F(HexReadTest, LongestRecordsAreReadWhole) {
    Bytes data(255);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    const std::string intel_line = intel_record(0, 0x0100, data);
    // 255 is the largest count: a colon and 260 pairs of digits make 521 characters.
    ASSERT_EQ(intel_line.size(), 522u);  // 521 characters and the LF
    ASSERT_EQ(intel(intel_line), CONVERT_OK);
    EXPECT_EQ(image(), filled(0x100, 0) + data);

    // With its four address bytes and checksum, an S3 record reaches the count of 255 at 250 data
    // bytes.
    const Bytes s_data(data.begin(), data.begin() + 250);
    ASSERT_EQ(motorola(s_record(3, 0x200, s_data)), CONVERT_OK);
    EXPECT_EQ(image(), filled(0x200, 0) + s_data);
}

TEST_F(HexReadTest, TrailingBlanksAreAllowed) {
    ASSERT_EQ(intel(":0100000005FA  \t\r\n"), CONVERT_OK);
    EXPECT_EQ(image(), (Bytes{5}));
}

TEST_F(HexReadTest, LongNonRecordLinesAreSkippedWhole) {
    // A piece of a long line must not be taken for a record of its own.
    const std::string comment = "#" + std::string(300, 'x') + intel_record(0, 0, {1});
    ASSERT_EQ(intel(comment + intel_record(0, 1, {2})), CONVERT_OK);
    EXPECT_EQ(image(), (Bytes{0, 2}));
}

// Files written by srec_cat (CR LF, Intel across a 64 KB boundary, S2),
// kept so these run where the tool is missing.
TEST_F(HexReadTest, FilesOfAnotherToolReadIntoTheirBinary) {
    // Any failure returns an empty vector, which the size check on the binary then catches.
    auto read_all = [](const std::string& name) {
        Bytes bytes;
        auto file = File::open(std::string(TALOX_TEST_DATA) + "/" + name);
        if (!file) return bytes;
        bytes.resize(file->size());
        if (file->read(bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) bytes.clear();
        return bytes;
    };
    const Bytes binary = read_all("sample.bin");
    ASSERT_EQ(binary.size(), 1500u);
    ASSERT_EQ(convert_intel_hex(std::string(TALOX_TEST_DATA) + "/sample.hex", image_, record_options_from_settings(), &detail_), CONVERT_OK) << detail_;
    // 1500 bytes from FF40h end at 1051Bh, so this file needs a new base on the way. A plain
    // comparison keeps a failure from printing tens of thousands of bytes.
    EXPECT_TRUE(image() == filled(0xFF40, 0) + binary);
    file_delete(image_);
    ASSERT_EQ(convert_s_records(std::string(TALOX_TEST_DATA) + "/sample.s28", image_, record_options_from_settings(), &detail_), CONVERT_OK) << detail_;
    EXPECT_TRUE(image() == filled(0x12345, 0) + binary);
}

// One faulty source. The flag picks the converter, and detail is the exact text expected, with the
// line counted from 1.
struct FaultCase {
    const char* name;
    bool intel;
    std::string text;
    const char* detail;
};

// PrintToString quotes the text and escapes its control characters, so a failure stays on one
// line.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name << ": " << ::testing::PrintToString(c.text); }

class HexReadFault : public HexReadTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(HexReadFault, IsInvalidFormatNamingTheLine) {
    const FaultCase& c = GetParam();
    const int16_t code = c.intel ? intel(c.text) : motorola(c.text);
    EXPECT_EQ(code, CONVERT_BAD_FORMAT);
    EXPECT_EQ(detail_, c.detail);
}

// A good line put in front of a fault, so that the expected line number differs from 1 and a
// reader that does not count is found out.
const std::string GOOD_INTEL = ":0100000005FA\n";
const std::string GOOD_S1 = "S104000005F6\n";

// Most rows have a single fault, so the detail shows which check fired. The short Intel record
// ends in F6h, which is the right sum for the bytes it has, so only its count can give it away.
// The smallest S-record counts follow from the address width plus one byte of checksum: 3, 4 and
// 5. An Intel base record needs two data bytes.
INSTANTIATE_TEST_SUITE_P(
    Faults, HexReadFault,
    ::testing::Values(FaultCase{"IntelChecksum", true, GOOD_INTEL + ":0100010005FA\n", "Line 2: checksum error."},
                      FaultCase{"IntelChecksumOfEof", true, GOOD_INTEL + ":00000001FE\n", "Line 2: checksum error."},
                      FaultCase{"IntelShortData", true, ":0400000001020304F2\n" + GOOD_INTEL + ":04000000010203F6\n",
                                "Line 3: record shorter than its count."},
                      FaultCase{"IntelLongData", true, ":0100000005FA00\n", "Line 1: characters after the checksum."},
                      FaultCase{"IntelOddDigits", true, ":0100000005FA0\n", "Line 1: characters after the checksum."},
                      FaultCase{"IntelNoChecksum", true, ":01000000\n", "Line 1: record too short."},
                      FaultCase{"IntelOnlyColon", true, GOOD_INTEL + ":\n", "Line 2: record too short."},
                      FaultCase{"IntelNonHex", true, ":01000000G5FA\n", "Line 1: invalid character."},
                      FaultCase{"IntelInnerBlank", true, ":01000000 05FA\n", "Line 1: invalid character."},
                      FaultCase{"IntelShortBase", true, ":0100000400FB\n", "Line 1: count too small."},
                      FaultCase{"IntelTooLong", true, ":" + std::string(1100, '0') + "\n", "Line 1: line too long."},
                      FaultCase{"S1Checksum", false, GOOD_S1 + "S104000105F6\n", "Line 2: checksum error."},
                      FaultCase{"S9Checksum", false, GOOD_S1 + "S9030000FD\n", "Line 2: checksum error."},
                      FaultCase{"S1CountBelow3", false, "S1020000FD\n", "Line 1: count too small."},
                      FaultCase{"S2CountBelow4", false, "S203000000FC\n", "Line 1: count too small."},
                      FaultCase{"S3CountBelow5", false, "S30400000000FB\n", "Line 1: count too small."},
                      FaultCase{"S1ShortData", false, "S1070000010203F2\n", "Line 1: record shorter than its count."},
                      FaultCase{"S1NonHex", false, "S10400000XF6\n", "Line 1: invalid character."},
                      FaultCase{"S2NoFields", false, "S2\n", "Line 1: record too short."},
                      FaultCase{"DataTypeWithoutS", false, GOOD_S1 + "X104000005F6\n",
                                "Line 2: record does not start with S."}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(HexReadTest, ReadingStopsAtTheFaultyLine) {
    EXPECT_EQ(intel(GOOD_INTEL + ":0100010005FA\n" + intel_record(0, 2, {2})), CONVERT_BAD_FORMAT);
    // Records before the fault are already in the image, so an image left by a failed conversion
    // is incomplete and a caller must not load it.
    EXPECT_EQ(image(), (Bytes{5}));
}

TEST(ConversionMessages, TextOfEveryCode) {
    // The table is indexed by the result code, so the order of the texts matters as much as their
    // wording.
    const std::vector<std::string> texts(conversion_messages, conversion_messages + CONVERSION_CODES);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"No Error.", "Unable to open source file.", "Unable to create temporary file.",
                                        "Invalid file format.", "Disk FULL.", "User ABORT.",
                                        "Unable to load the ELF library."}));
    EXPECT_EQ(conversion_messages[CONVERT_WRITE_FAILED], std::string("Disk FULL."));
}

TEST_F(HexReadTest, MissingSourceIsCodeOne) {
    EXPECT_EQ(convert_intel_hex(path("missing.hex"), image_, record_options_from_settings(), &detail_), CONVERT_NO_SOURCE);
    // The source is checked before the image is created, so a refused source leaves no file
    // behind.
    EXPECT_FALSE(file_exists(image_));
    // Without an end these would be read for ever.
    EXPECT_EQ(convert_s_records("/dev/zero", image_, record_options_from_settings()), CONVERT_NO_SOURCE);
    EXPECT_EQ(convert_intel_hex(dir(), image_, record_options_from_settings()), CONVERT_NO_SOURCE);
    EXPECT_FALSE(file_exists(image_));
}

TEST_F(HexReadTest, TemporaryFileThatCannotBeMadeIsCodeTwo) {
    source(GOOD_INTEL);
    EXPECT_EQ(convert_intel_hex(source_, path("no/such/dir/image.qor"), record_options_from_settings()), CONVERT_NO_TEMP);
    // An existing file with contents is never written over.
    EXPECT_EQ(convert_s_records(source_, source_, record_options_from_settings()), CONVERT_NO_TEMP);
    auto file = File::open(source_);
    // The refused call was given the source as its own image; the unchanged size shows that it was
    // not emptied on the way.
    EXPECT_EQ(file->size(), GOOD_INTEL.size());
}

TEST_F(HexReadTest, CallersEmptyTemporaryFileIsUsed) {
    source(GOOD_S1);
    std::string made;
    // The file exists already but is empty, and that is what separates it from the refused case in
    // the test above.
    ASSERT_NE(temp_file_create(dir(), ".QOR", made), nullptr);
    EXPECT_EQ(convert_s_records(source_, made, record_options_from_settings()), CONVERT_OK);
    EXPECT_EQ(file_size(made), 1u);
}

TEST_F(HexReadTest, FullDiskIsCodeFour) {
    // This device can be opened like a file, but each write to it fails with no space left.
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    source(GOOD_INTEL);
    EXPECT_EQ(convert_intel_hex(source_, "/dev/full", record_options_from_settings()), CONVERT_WRITE_FAILED);
    // Only a gap, written when the file is finished.
    source(":00010000FF\n");
    EXPECT_EQ(convert_intel_hex(source_, "/dev/full", record_options_from_settings()), CONVERT_WRITE_FAILED);
}

TEST_F(HexReadTest, EscStopsAfterTheCurrentLine) {
    keys({KEY_ESC});
    EXPECT_EQ(motorola(s_record(1, 0, {1}) + s_record(1, 1, {2})), CONVERT_ABORTED);
    // The key is looked at after a line has been handled, so the first record is in the image
    // although ESC was waiting from the start.
    EXPECT_EQ(image(), (Bytes{1}));
    EXPECT_EQ(keys_left(), 0u);
}

TEST_F(HexReadTest, EscWaitingAfterTheEndRecordAborts) {
    keys({KEY_ESC});
    // The key is polled after the end record too, so ESC still counts when nothing is left to
    // read.
    EXPECT_EQ(intel(INTEL_EOF + intel_record(0, 0, {1})), CONVERT_ABORTED);
    EXPECT_EQ(keys_left(), 0u);
}

TEST_F(HexReadTest, OtherKeysAreDropped) {
    keys({key_pair('x', 0x2D), key_pair('y', 0x15)});
    // Both keys are taken from the queue without stopping the conversion, so neither can reach a
    // later window.
    EXPECT_EQ(intel(intel_record(0, 0, {1}) + intel_record(0, 1, {2}) + intel_record(0, 2, {3})), CONVERT_OK);
    EXPECT_EQ(image(), (Bytes{1, 2, 3}));
    EXPECT_EQ(keys_left(), 0u);
}

// Notes what the screen shows when a key is asked for. A poll (a progress
// window looking for ESC) gets ESC when escape_on_poll is set, else nothing;
// a wait (a message box) gets Enter.
class SnapshotKeys : public KeySource {
public:
    // Keeps a reference to the caller's string, which must outlive the key source.
    SnapshotKeys(std::string& seen, bool escape_on_poll) : seen_(seen), escape_on_poll_(escape_on_poll) {}
    bool wait(KeyCode& key, unsigned) override {
        snapshot();
        // Answering at once keeps a message box from blocking the test.
        key = KEY_ENTER;
        return true;
    }
    bool poll(KeyCode& key) override {
        if (!escape_on_poll_) return false;
        snapshot();
        key = KEY_ESC;
        return true;
    }

private:
    void snapshot() {
        // The whole screen, 80 columns by 25 rows, is read in one go, row after row.
        std::vector<Cell> cells(80 * 25);
        video_read(1, 1, 80, 25, cells.data());
        // The low byte of a cell is its character. A line end follows column 80, and the text is
        // appended, so earlier screens remain searchable.
        for (size_t i = 0; i < cells.size(); ++i)
            seen_ += static_cast<char>(cells[i] & 0xFF) + std::string(i % 80 == 79 ? "\n" : "");
    }
    std::string& seen_;
    bool escape_on_poll_;
};

TEST_F(HexReadTest, EscDuringConversionLoadsNothingAndLeavesNoTemporaryFile) {
    file_format = FORMAT_MOTOROLA;
    source(s_record(1, 0, {1}) + s_record(1, 1, {2}));
    const std::string before = screen_dump();
    keys({KEY_ESC});
    // ESC in the conversion gives Nothing, not Aborted, because no byte has reached the card yet.
    EXPECT_EQ(load_file(load_request_from_settings(source_)), LoadResult::Nothing);
    EXPECT_EQ(screen_dump(), before) << "no message";
    std::vector<DirEntry> entries;
    ASSERT_TRUE(dir_list(dir(), entries));
    // The converted image could lie beside the source or in the directory for temporary files, so
    // both are searched.
    for (const DirEntry& entry : entries) EXPECT_FALSE(entry.name.ends_with(".QOR")) << entry.name;
    ASSERT_TRUE(dir_list(path("tmp"), entries));
    for (const DirEntry& entry : entries) EXPECT_FALSE(entry.name.ends_with(".QOR")) << entry.name;
}

TEST_F(HexReadTest, FaultyFileShowsTheLineInTheMessage) {
    file_format = FORMAT_INTEL;
    source(GOOD_INTEL + GOOD_INTEL + ":0100010005FA\n");
    std::string seen;
    // Polls return no key, so the conversion runs on to the fault; the wait of the message box is
    // where the screen is caught.
    key_source_set(std::make_unique<SnapshotKeys>(seen, false));
    EXPECT_EQ(load_file(load_request_from_settings(source_)), LoadResult::Nothing);
    EXPECT_NE(seen.find("Invalid file format."), std::string::npos) << seen;
    EXPECT_NE(seen.find("Line 3: checksum error."), std::string::npos) << seen;
}

TEST_F(HexReadTest, ProgressWindowIsShownAndRemoved) {
    std::string seen;
    key_source_set(std::make_unique<SnapshotKeys>(seen, true));
    source(s_record(1, 0, {1}) + s_record(1, 1, {2}));
    const std::string before = screen_dump();
    // The poll takes the snapshot and then gives ESC, so the window is seen while it is open, and
    // the conversion ends right after.
    EXPECT_EQ(convert_s_records(source_, image_, record_options_from_settings()), CONVERT_ABORTED);
    EXPECT_NE(seen.find(" Processing Motorola "), std::string::npos) << seen;
    EXPECT_NE(seen.find("Press ESC Key To Abort"), std::string::npos) << seen;
    EXPECT_EQ(screen_dump(), before);

    seen.clear();
    source(intel_record(0, 0, {1}));
    // The aborted conversion above left a byte in image_, and a file with contents would be
    // refused, so this one gets a new name.
    EXPECT_EQ(convert_intel_hex(source_, path("other.qor"), record_options_from_settings()), CONVERT_ABORTED);
    EXPECT_NE(seen.find(" Processing Intel "), std::string::npos) << seen;
}

// Every character that is no hex digit, at every place of a record long enough
// to be decoded many digits at a time.
TEST_F(HexReadTest, NonDigitAnywhereInALongRecordIsInvalid) {
    const std::string good = intel_record(0, 0, filled(32, 0x5A));
    ASSERT_EQ(intel(good), CONVERT_OK);
    // The first six stand directly beside the ranges 0-9, A-F and a-f. C1h and E6h are A and f
    // with the top bit set, which a decoder that ignores that bit would accept.
    const std::string bad_chars = std::string("/:@G`g\x01\x10\x7f") + '\x80' + '\xC1' + '\xE6' + '\xFF';
    for (char bad : bad_chars) {
        // Starts after the colon and stops before the LF: without its colon the line would be
        // plain text and be skipped.
        for (size_t at = 1; at + 1 < good.size(); ++at) {
            std::string line = good;
            line[at] = bad;
            ASSERT_EQ(intel(GOOD_INTEL + line), CONVERT_BAD_FORMAT) << "character " << int(bad) << " at " << at;
            EXPECT_EQ(detail_, "Line 2: invalid character.") << "character " << int(bad) << " at " << at;
        }
    }
}

// Records whose digits fill the wide, the 16-pair and the 8-pair steps exactly,
// or leave a few over for the last step: a non-digit anywhere is found.
TEST_F(HexReadTest, NonDigitAnywhereInRecordsOfEveryDecodingWidth) {
    // Count, address and type are four of the pairs, the checksum one more.
    for (size_t data_bytes : {3u, 11u, 12u, 27u, 28u, 43u, 59u, 60u, 91u, 123u, 250u}) {
        // A record has data_bytes + 5 pairs: 3 gives 8, 11 gives 16, 27 gives 32 and 59 gives 64,
        // while 12, 28 and 60 give one pair more than such a step.
        const std::string good = intel_record(0, 0, filled(data_bytes, 0xA5));
        ASSERT_EQ(intel(good), CONVERT_OK) << data_bytes;
        EXPECT_EQ(image(), filled(data_bytes, 0xA5)) << data_bytes;
        for (char bad : std::string("/G`g") + '\x80') {
            for (size_t at = 1; at + 1 < good.size(); ++at) {
                std::string line = good;
                line[at] = bad;
                ASSERT_EQ(intel(line), CONVERT_BAD_FORMAT) << data_bytes << " bytes, " << int(bad) << " at " << at;
                EXPECT_EQ(detail_, "Line 1: invalid character.") << data_bytes << " bytes, " << int(bad) << " at " << at;
            }
        }
    }
}

// Long records are decoded the short way only when whole and right: every
// other line is found out as a short record would be.
TEST_F(HexReadTest, LongRecordsThatAreNotWholeAndRightFailOrPassAsShortOnesDo) {
    const Bytes data = filled(12, 0x11) + filled(20, 0x3C);
    const std::string good = intel_record(0, 0x40, data);
    const std::string body = good.substr(0, good.size() - 1);  // without its LF
    std::string bad_sum = body;
    // Swaps the last digit for another valid one, so that the checksum is the only thing wrong.
    bad_sum.back() = bad_sum.back() == '0' ? '1' : '0';
    const std::string s3 = s_record(3, 0x80, data);
    std::string s3_bad_sum = s3.substr(0, s3.size() - 1);
    s3_bad_sum.back() = s3_bad_sum.back() == '0' ? '1' : '0';
    // Each line is a good record of 32 data bytes with one change at its end. With a pair less,
    // the last data byte stands where the checksum belongs, and the fault named must still be the
    // length, not the sum.
    const struct {
        const char* name;
        bool is_intel;
        std::string text;
        const char* fault;  // nullptr: it loads
    } cases[] = {
        {"CR LF", true, body + "\r\n", nullptr},
        {"blanks after the checksum", true, body + " \t\r\n", nullptr},
        {"checksum", true, bad_sum + "\n", "Line 1: checksum error."},
        {"a digit more", true, body + "0\n", "Line 1: characters after the checksum."},
        {"a pair more", true, body + "00\n", "Line 1: characters after the checksum."},
        {"a pair less", true, body.substr(0, body.size() - 2) + "\n", "Line 1: record shorter than its count."},
        {"S3 CR LF", false, s3.substr(0, s3.size() - 1) + "\r\n", nullptr},
        {"S3 checksum", false, s3_bad_sum + "\n", "Line 1: checksum error."},
        {"S3 a pair more", false, s3.substr(0, s3.size() - 1) + "00\n", "Line 1: characters after the checksum."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int16_t code = c.is_intel ? intel(c.text) : motorola(c.text);
        if (!c.fault) {
            ASSERT_EQ(code, CONVERT_OK) << detail_;
            // The Intel record starts at 40h and the S3 record at 80h.
            EXPECT_EQ(image(), filled(c.is_intel ? 0x40 : 0x80, 0) + data);
        } else {
            EXPECT_EQ(code, CONVERT_BAD_FORMAT);
            EXPECT_EQ(detail_, c.fault);
        }
    }
    // A long record of another type sets its base as a short one does.
    const std::string base = intel_record(0x04, 0, Bytes{0x00, 0x01} + filled(30, 0));
    ASSERT_EQ(intel(base + intel_record(0, 0x10, {7}) + INTEL_EOF), CONVERT_OK) << detail_;
    // Only the first two of the 32 data bytes form the base, 0001h. One byte at 10000h + 10h makes
    // a size of 10011h.
    EXPECT_EQ(image().size(), 0x10011u);
}

TEST_F(HexReadTest, EveryByteDecodesFromEitherCaseInLongRecords) {
    Bytes data(256);
    // Holds each byte value once, so both digits of a pair take all sixteen values.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    std::string text;
    for (size_t at = 0; at < data.size(); at += 32)
        text += intel_record(0, static_cast<uint16_t>(at), Bytes(data.begin() + at, data.begin() + at + 32));
    std::string lower = text;
    // Case does not change a digit's value, so the checksums stay right. The cast matters because
    // tolower is undefined for negative values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_EQ(intel(text), CONVERT_OK);
    EXPECT_EQ(image(), data);
    ASSERT_EQ(intel(lower), CONVERT_OK);
    EXPECT_EQ(image(), data);
}

// A long record whose line ends on each side of the first read piece's end,
// with and without a line end after it.
TEST_F(HexReadTest, RecordEndingAtTheEndOfAReadPieceDecodesWhole) {
    const Bytes data(32, 0xC3);
    const std::string record = intel_record(0, 0x40, data);
    // Moves the end of the source from 40 bytes before the border to 4 bytes after it. The record
    // has 75 characters, so in this range it ends before, on or past the border.
    for (size_t end = 65536 - 40; end <= 65536 + 4; ++end) {
        for (bool lf : {true, false}) {
            const std::string line = lf ? record : record.substr(0, record.size() - 1);
            // The # and the LF account for the 2, so comment and record together are exactly end
            // bytes long. A comment adds nothing to the image.
            const std::string comment = "#" + std::string(end - line.size() - 2, 'c') + "\n";
            ASSERT_EQ(intel(comment + line), CONVERT_OK) << end << " " << lf << " " << detail_;
            EXPECT_EQ(image(), filled(0x40, 0) + data) << end << " " << lf;
        }
    }
}

// The source is read in large pieces: lines that cross from one to the next,
// long comment lines among them, read like any other.
TEST_F(HexReadTest, LinesAcrossReadPiecesAreWhole) {
    memory_kb = 1024;
    blank_fill = 1;
    blank_value = 0xEE;
    Bytes want;
    std::string text;
    uint32_t address = 0;
    for (int i = 0; address < 0x30000; ++i) {
        const Bytes data(1 + i % 32, static_cast<uint8_t>(i));
        // A data record has 16 address bits, so one that would cross a 64 KB border is moved to it
        // and a new base written first. For example, 20 bytes at FFF0h would move to 10000h.
        if (address % 0x10000 + data.size() > 0x10000) {
            address = (address + 0xFFFF) & ~0xFFFFu;
            text += intel_record(4, 0, {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16)});
        }
        // Now and then a gap, a comment longer than any record, trailing blanks or CR LF.
        if (i % 97 == 0) address += 5;
        if (i % 211 == 0) text += "#" + std::string(1500 + i % 7, 'c') + "\n";
        std::string line = intel_record(0, static_cast<uint16_t>(address), data);
        // Inserted before the LF: none to two blanks, then a CR on odd lines.
        line.insert(line.size() - 1, std::string(i % 3, ' ') + (i % 2 ? "\r" : ""));
        text += line;
        // Builds the expected image alongside the text. The address only grows, so resize pads
        // each gap with the fill value and cuts nothing off.
        want.resize(address, 0xEE);
        want.insert(want.end(), data.begin(), data.end());
        address += static_cast<uint32_t>(data.size());
    }
    // Makes sure that the text is long enough to cross at least four borders between read pieces.
    ASSERT_GT(text.size(), 4u * 65536);
    ASSERT_EQ(intel(text + INTEL_EOF), CONVERT_OK) << detail_;
    EXPECT_TRUE(image() == want);

    // A fault far into the file still names its line.
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    ASSERT_EQ(intel(text + ":0100010005FA\n"), CONVERT_BAD_FORMAT);
    // The text ends with a line feed, so the bad record stands on the line after the last one
    // counted. Comment lines count too.
    EXPECT_EQ(detail_, "Line " + std::to_string(lines + 1) + ": checksum error.");
}

// Gives ESC at the given poll and nothing before; a wait (a message box) gets Enter.
class EscAtPoll : public KeySource {
public:
    explicit EscAtPoll(int poll) : left_(poll) {}
    bool wait(KeyCode& key, unsigned) override {
        key = KEY_ENTER;
        return true;
    }
    bool poll(KeyCode& key) override {
        // Counts down to one ESC: with 2, the first poll leaves 1 and gives nothing, the second
        // reaches 0. Later polls go below zero and give nothing again.
        if (--left_ != 0) return false;
        key = KEY_ESC;
        return true;
    }

private:
    int left_;
};

// Needs the simulated card, since these tests check what load_file leaves in card memory.
class HexLoadTest : public EngineTest {};

// ESC pressed while the end record is read belongs to the conversion: nothing
// is loaded, rather than the copy taking it and leaving a page written.
TEST_F(HexLoadTest, EscAtTheEndRecordLoadsNothing) {
    file_format = FORMAT_INTEL;
    load_start = 0;
    // Differs from the 05h in the file, so even one byte copied would show.
    poke_all(0x5A);
    const std::string source = write_text("end.hex", ":0100000005FA\n:00000001FF\n");
    key_source_set(std::make_unique<EscAtPoll>(2));  // the poll after the end record
    EXPECT_EQ(load_file(load_request_from_settings(source)), LoadResult::Nothing);
    EXPECT_EQ(memory(0, 4), Bytes(4, 0x5A));
    EXPECT_TRUE(leftovers().empty());
}

// A file large enough to be decoded in pieces on several threads: a fault in
// its last line leaves every byte of memory as it was, and the file mended
// loads whole.
TEST_F(HexLoadTest, LargeFileWithAFaultAtItsEndChangesNothing) {
    use_memory(1024);
    file_format = FORMAT_INTEL;
    load_start = 0;
    poke_all(0x5A);
    const Bytes data = random_bytes(1024 * 1024, 7);
    std::string text;
    for (uint32_t at = 0; at < data.size(); at += 32) {
        // A new base at the start of each 64 KB, as the data records hold only the low 16 bits.
        if ((at & 0xFFFF) == 0) text += intel_record(4, 0, {0, static_cast<uint8_t>(at >> 16)});
        text += intel_record(0, static_cast<uint16_t>(at), Bytes(data.begin() + at, data.begin() + at + 32));
    }
    // 32768 records of 76 characters are about 2.4 million, enough to pass this limit.
    ASSERT_GT(text.size(), 2u << 20);
    std::string seen;
    key_source_set(std::make_unique<SnapshotKeys>(seen, false));
    // The checksum should be FAh. The fault comes after all the good records, so anything written
    // before the whole file is checked would show in memory.
    const std::string source = write_text("big.hex", text + ":0100000005FB\n" + INTEL_EOF);
    EXPECT_EQ(load_file(load_request_from_settings(source)), LoadResult::Nothing);
    EXPECT_EQ(memory(0, 1024 * 1024), Bytes(1024 * 1024, 0x5A));
    // Writes the same name again without the bad line, so the fault is the only difference between
    // the two loads.
    write_text("big.hex", text + INTEL_EOF);
    EXPECT_EQ(load_file(load_request_from_settings(source)), LoadResult::Loaded);
    EXPECT_EQ(memory(0, 1024 * 1024), data);
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace
