// A source shared out in pieces over threads decodes to what reading it line
// by line gives: the same image, the same first faulty line, the same data
// told to the observer.
#include "transfer/hex_read.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/system/file.h"
#include "platform/terminal/keys.h"
#include "support/harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string hex_line(const std::string& lead, const Bytes& all, uint8_t check) {
    static const char* digits = "0123456789ABCDEF";
    std::string line = lead;
    for (uint8_t b : all) {
        line += digits[b >> 4];
        line += digits[b & 15];
    }
    line += digits[check >> 4];
    line += digits[check & 15];
    return line + "\n";
}

std::string intel(uint8_t type, uint16_t address, const Bytes& data) {
    Bytes all{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
              type};
    all.insert(all.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : all) sum += b;
    return hex_line(":", all, static_cast<uint8_t>(0x100 - (sum & 0xFF)));
}

std::string s3(uint32_t address, const Bytes& data) {
    Bytes all{static_cast<uint8_t>(data.size() + 5)};
    for (int i = 3; i >= 0; --i) all.push_back(static_cast<uint8_t>(address >> (8 * i)));
    all.insert(all.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : all) sum += b;
    return hex_line("S3", all, static_cast<uint8_t>(~sum));
}

std::string linear_base(uint16_t upper) { return intel(0x04, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)}); }

const std::string END = ":00000001FF\n";

Bytes random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(gen());
    return b;
}

// Records of 32 bytes from address on, a linear base record at every 64 KB.
std::string intel_file(uint32_t address, const Bytes& data, bool bases = true) {
    std::string text;
    for (size_t i = 0; i < data.size(); i += 32) {
        const uint32_t at = address + static_cast<uint32_t>(i);
        if (bases && (i == 0 || (at & 0xFFFF) == 0)) text += linear_base(static_cast<uint16_t>(at >> 16));
        text += intel(0, static_cast<uint16_t>(at), Bytes(data.begin() + static_cast<long>(i),
                                                          data.begin() + static_cast<long>(std::min(i + 32, data.size()))));
    }
    return text;
}

struct Outcome {
    int16_t code = 0;
    std::string detail;
    Bytes image;
    std::vector<std::pair<uint32_t, uint32_t>> told;  // joined where one goes on from the last
};

class HexSplitTest : public TaloxTest {
protected:
    Outcome decode(const std::string& text, bool intel_format, DecodeSplit split, uint8_t gap = 0) {
        const std::string source = path("source.txt");
        {
            auto file = File::create(source);
            EXPECT_NE(file, nullptr);
            EXPECT_EQ(file->write(text.data(), text.size()), static_cast<long>(text.size()));
        }
        Outcome out;
        RecordOptions options{memory_kb_, gap, [&out](uint32_t address, uint32_t count) {
                                  if (!out.told.empty() && out.told.back().first + out.told.back().second == address) {
                                      out.told.back().second += count;
                                  } else {
                                      out.told.push_back({address, count});
                                  }
                              }};
        DecodedImage image(uint64_t{memory_kb_} * 1024, gap);
        out.code = intel_format ? decode_intel_hex(source, image, options, &out.detail, split)
                                : decode_s_records(source, image, options, &out.detail, split);
        if (out.code == CONVERT_OK) out.image.assign(image.bytes(), image.bytes() + image.length());
        return out;
    }

    // Decoded line by line and in pieces of several sizes on four threads.
    void expect_split_alike(const std::string& text, bool intel_format = true, uint8_t gap = 0,
                            std::vector<uint64_t> pieces = {7, 64, 1000, 4096}) {
        const Outcome in_order = decode(text, intel_format, {1, 0}, gap);
        for (uint64_t piece : pieces) {
            SCOPED_TRACE("pieces of " + std::to_string(piece));
            const Outcome split = decode(text, intel_format, {4, piece}, gap);
            EXPECT_EQ(split.code, in_order.code);
            EXPECT_EQ(split.detail, in_order.detail);
            EXPECT_EQ(split.image, in_order.image);
            // What a file with a fault told is not used.
            if (in_order.code == CONVERT_OK) {
                EXPECT_EQ(split.told, in_order.told);
            }
        }
    }

    uint32_t memory_kb_ = 1024;
};

TEST_F(HexSplitTest, RecordFilesDecodeAlikeInPieces) {
    const Bytes data = random_bytes(200000, 1);
    const struct {
        const char* name;
        std::string text;
        bool intel;
    } cases[] = {
        {"bases every 64 KB", intel_file(0x10000, data) + END, true},
        {"no base records", intel_file(0, Bytes(data.begin(), data.begin() + 60000), false) + END, true},
        {"segment bases", intel(0x02, 0, {0x10, 0x00}) + intel_file(0, Bytes(data.begin(), data.begin() + 3000), false) +
                              intel(0x02, 0, {0x20, 0x00}) + intel(0, 0x10, {1, 2, 3}) + END, true},
        {"CR LF, blank and text lines", [&] {
             std::string t = "a comment line\r\n\r\n";
             for (char c : intel_file(0x20000, Bytes(data.begin(), data.begin() + 5000))) {
                 if (c == '\n') t += "\r";
                 t += c;
             }
             return t + std::string(3000, 'x') + "\n" + END;
         }(), true},
        {"last line without LF", intel_file(0, Bytes(data.begin(), data.begin() + 4000)) + ":00000001FF", true},
        {"S-records", [&] {
             std::string t = "S00600004844521B\n";
             for (size_t i = 0; i < 8000; i += 32)
                 t += s3(0x30000 + static_cast<uint32_t>(i), Bytes(data.begin() + static_cast<long>(i),
                                                                   data.begin() + static_cast<long>(i) + 32));
             return t + "S70500000000FA\n";
         }(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_split_alike(c.text, c.intel);
    }
}

// Text lines up to offset at.
void pad_to(std::string& text, size_t at) {
    while (text.size() < at) text += std::string(std::min<size_t>(at - text.size(), 1000) - 1, ';') + "\n";
}

TEST_F(HexSplitTest, APieceTakesTheBaseOfTheLastBaseRecordBeforeIt) {
    // The base record starts distance bytes before the piece at 400000:
    // within the line, at and around the 64 KB windows it is looked for in,
    // and beyond how far it is looked for; an older one not far before it.
    constexpr size_t PIECE = 400000;
    const Bytes data = random_bytes(96, 6);
    const auto around = [&](size_t distance, const std::string& base_line) {
        std::string text = intel_file(0x100, data, false) + linear_base(7);
        pad_to(text, PIECE - distance - 1000);
        text += linear_base(5);
        pad_to(text, PIECE - distance);
        EXPECT_EQ(text.size(), PIECE - distance);
        text += base_line;
        pad_to(text, std::max(text.size() + 2, PIECE + 10));
        return text + intel_file(0x200, data, false) + END;
    };
    for (size_t distance : {1, 2, 14, 15, 16, 17, 64, 65535, 65536, 65537, 131072, 200000, 300000}) {
        SCOPED_TRACE("base record " + std::to_string(distance) + " bytes before the piece");
        const std::string text = around(distance, linear_base(3));
        expect_split_alike(text, true, 0, {PIECE});
        const Outcome out = decode(text, true, {4, PIECE});
        ASSERT_EQ(out.code, CONVERT_OK) << out.detail;
        EXPECT_EQ(out.image[0x30200], data[0]);
    }
    // One that does not decode fails the file where it is, whatever the piece after it does.
    for (const std::string& bad : {std::string(":020000040003F8\n"), std::string(":020000040003F7xx\n")}) {
        SCOPED_TRACE(bad);
        expect_split_alike(around(100, bad), true, 0, {PIECE});
        EXPECT_EQ(decode(around(100, bad), true, {4, PIECE}).code, CONVERT_BAD_FORMAT);
    }
}

TEST_F(HexSplitTest, GapsAndEmptyRecordsAcrossPiecesTakeTheGapValue) {
    const std::string text = intel(0, 0x0100, {1, 2, 3}) + linear_base(1) + intel(0, 0x8000, {4}) +
                             std::string(500, ';') + "\n" + intel(0, 0xF000, {}) + END;
    expect_split_alike(text, true, 0xFF);
    const Outcome out = decode(text, true, {4, 64}, 0xFF);
    ASSERT_EQ(out.image.size(), 0x1F000u);
    EXPECT_EQ(out.image[0x00FF], 0xFF);
    EXPECT_EQ(out.image[0x0102], 3);
    EXPECT_EQ(out.image[0x18000], 4);
    EXPECT_EQ(out.image[0x1EFFF], 0xFF);
}

TEST_F(HexSplitTest, LaterRecordsWinWhereverThePiecesFall) {
    const Bytes first = random_bytes(4000, 2);
    const Bytes second = random_bytes(4000, 3);
    // The second half writes over the first, in another piece.
    const std::string text = intel_file(0x1000, first) + intel_file(0x1800, second) + END;
    expect_split_alike(text);
    const Outcome out = decode(text, true, {4, 512});
    EXPECT_EQ(out.image[0x1800], second[0]);
    EXPECT_EQ(out.image[0x17FF], first[0x7FF]);
    // Thousands of records on the same few bytes, no base record: in large
    // pieces more than a piece keeps aside.
    std::string same;
    for (int i = 0; i < 6000; ++i) same += intel(0, 0x40, random_bytes(32, 10 + static_cast<unsigned>(i)));
    expect_split_alike(same + END, true, 0, {64, 200000});
}

TEST_F(HexSplitTest, TheFirstFaultyLineIsNamedAndLinesAfterTheEndRecordDoNotCount) {
    const std::string good = intel_file(0, random_bytes(6000, 4));
    expect_split_alike(good + ":0100000005FB\n" + good + ":01000000G5FA\n");
    expect_split_alike(good + END + ":01000000G5FA\n" + good);
    const Outcome out = decode(good + ":01000000G5FA\n" + good + ":0100000005FB\n", true, {4, 256});
    EXPECT_EQ(out.code, CONVERT_BAD_FORMAT);
    const auto lines = std::count(good.begin(), good.end(), '\n');
    EXPECT_EQ(out.detail, "Line " + std::to_string(lines + 1) + ": invalid character.");
}

TEST_F(HexSplitTest, ARecordLineHoldingAnLfEndsThere) {
    // The count promises 3 bytes; the LF that ends the line comes before them
    // and another one sits where the count says the line ends.
    const std::string text = ":0300000001\nABCDE\n" + END;
    ASSERT_EQ(text[17], '\n');
    const Outcome out = decode(text, true, {1, 0});
    EXPECT_EQ(out.code, CONVERT_BAD_FORMAT);
    EXPECT_EQ(out.detail, "Line 1: record shorter than its count.");
    expect_split_alike(text);
    // A line of the type skipped as text, whose count would take the next
    // line with it: its LF ends it, the record on the next line loads.
    const std::string s_text = "S409X\n" + s3(0x10, {7}) + "S70500000000FA\n";
    ASSERT_EQ(s_text[4 + 2 * 9], '\n');
    const Outcome s_out = decode(s_text, false, {1, 0});
    ASSERT_EQ(s_out.code, CONVERT_OK) << s_out.detail;
    EXPECT_EQ(s_out.image.size(), 0x11u);
    EXPECT_EQ(s_out.image[0x10], 7);
}

TEST_F(HexSplitTest, EscStopsADecodeInPieces) {
    const std::string text = intel_file(0, random_bytes(20000, 5)) + END;
    keys({KEY_ESC});
    EXPECT_EQ(decode(text, true, {4, 256}).code, CONVERT_ABORTED);
    EXPECT_EQ(keys_left(), 0u);
    // Pressed by the time the last piece is done, on whichever thread.
    keys({KEY_ESC});
    EXPECT_EQ(decode(END, true, {4, 1}).code, CONVERT_ABORTED);
    EXPECT_EQ(keys_left(), 0u);
}

}  // namespace
