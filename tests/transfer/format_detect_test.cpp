// Telling record files from binary ones by their content.
#include "transfer/format_detect.h"

#include <gtest/gtest.h>

#include <string>

#include "state/settings.h"
#include "support/harness.h"

namespace {

// One file content and the format it must be taken for. The text is a std::string because some
// contents hold zero bytes.
struct Content {
    const char* name;
    std::string text;
    int16_t format;
};

// Prints the name alone, as some contents are binary or very long.
void PrintTo(const Content& c, std::ostream* os) { *os << c.name; }

class FormatDetect : public TaloxTest, public ::testing::WithParamInterface<Content> {};

TEST_P(FormatDetect, NamesTheFormatEveryLineShows) {
    const Content& c = GetParam();
    const std::string file = path("source");
    // Written as bytes, so that CR, LF and zeros reach the file unchanged.
    write_bytes(file, std::vector<uint8_t>(c.text.begin(), c.text.end()));
    EXPECT_EQ(source_format_detect(file), c.format);
}

// The checksum brings the sum of a record to zero: 04h + 10h + 01h + 02h + 03h + 04h is 1Eh, and
// 100h less 1Eh is E2h.
const std::string INTEL = ":0400100001020304E2\n:00000001FF\n";
// Here the checksum is the inverted sum: 07h + 20h + 0Ah is 31h, which inverts to CEh.
const std::string SREC = "S107002001020304CE\nS9030000FC\n";

// A damaged record still counts as its format, so a wrong checksum or count does not turn the file
// into a binary one. Text after the records, or records of both kinds, does. The ELF strings are
// split after \x7f because E is a hex digit and would be read as part of the escape; the length of
// 11 keeps the zero bytes, at which a plain literal would end.
INSTANTIATE_TEST_SUITE_P(
    Contents, FormatDetect,
    ::testing::Values(Content{"Intel", INTEL, FORMAT_INTEL}, Content{"SRecords", SREC, FORMAT_MOTOROLA},
                      Content{"IntelWithCrLfBlankLinesAndNoLastLf", ":0400100001020304E2\r\n\r\n:00000001FF",
                              FORMAT_INTEL},
                      Content{"LowerCaseDigits", ":0400100001020304e2\n", FORMAT_INTEL},
                      Content{"BadChecksum", ":0400100001020304E3\n:00000001FF\n", FORMAT_INTEL},
                      Content{"CountThatDoesNotMatch", ":0500100001020304E2\n", FORMAT_INTEL},
                      Content{"LastLineCutOff", INTEL + ":04002000010", FORMAT_INTEL},
                      Content{"SRecordWithABadCharacter", "S1070020010203G4CE\n" + SREC, FORMAT_MOTOROLA},
                      Content{"UnknownIntelType", ":0400100601020304DC\n" + INTEL, FORMAT_INTEL},
                      Content{"MoreBadLinesThanGood", ":0400\n:0400\n:00000001FF\n", FORMAT_INTEL},
                      Content{"OnlyABadRecord", ":0400000011223344AA\n", FORMAT_INTEL},
                      Content{"OnlyABadSRecord", "S1070000112233448F\n", FORMAT_MOTOROLA},
                      Content{"MoreBadLinesThanGoodWithText", ":04zz\n:04 hello\n:00000001FF\n", FORMAT_BINARY},
                      Content{"ColonAndText", ":-)\n", FORMAT_BINARY},
                      Content{"BadLineOfTheOtherKind", INTEL + "S1070020\n", FORMAT_BINARY},
                      Content{"BothKinds", INTEL + SREC, FORMAT_BINARY},
                      Content{"TextAfterTheRecords", INTEL + "; built by make\n", FORMAT_BINARY},
                      Content{"Empty", "", FORMAT_BINARY}, Content{"OnlyBlankLines", "\n\r\n\n", FORMAT_BINARY},
                      Content{"OverlongLine", ":" + std::string(2000, '0') + "\n", FORMAT_BINARY},
                      Content{"Binary",
                              std::string("\x7f"
                                          "ELG\x02\x01\x01\0\0\n\xff",
                                          11),
                              FORMAT_BINARY},
                      // Told by its first bytes; a damaged one is refused when read.
                      Content{"Elf",
                              std::string("\x7f"
                                          "ELF\x02\x01\x01\0\0\n\xff",
                                          11),
                              FORMAT_ELF},
                      Content{"ElfMagicCut",
                              "\x7f"
                              "EL",
                              FORMAT_BINARY},
                      Content{"ElfMagicLater",
                              "\n\x7f"
                              "ELF",
                              FORMAT_BINARY}),
    [](const ::testing::TestParamInfo<Content>& info) { return std::string(info.param.name); });

class FormatDetectFile : public TaloxTest {};

TEST_F(FormatDetectFile, ARecordFileLongerThanOneReadIsStillRead) {
    std::string text;
    // Each line is 21 bytes, 105000 in all. The first 64 KB end 16 bytes into a line, since 3120
    // lines take 65520 bytes.
    for (int i = 0; i < 5000; ++i) text += ":0400100001020304E2\r\n";  // lines across every 64 KB read
    write_bytes(path("big.hex"), std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(source_format_detect(path("big.hex")), FORMAT_INTEL);
    // A file that cannot be opened counts as binary; detection has no error result of its own
    // here.
    EXPECT_EQ(source_format_detect(path("nothing-here")), FORMAT_BINARY);
}

}  // namespace
