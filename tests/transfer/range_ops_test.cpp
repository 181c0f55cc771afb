// Copies of ranges (overlaps included) and the differences with an image.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "state/transfer_request.h"
#include "transfer/load.h"
#include "transfer/differences.h"
#include "transfer/engine_fixture.h"
#include "transfer/range_ops.h"

namespace {

class RangeOps : public EngineTest {};

struct CopyCase {
    uint32_t from, length, to;
};

// In an overlapping copy the direction matters: going up, the end has to be copied first, and
// going down, the beginning, or source bytes are overwritten before they are read. The cases cover
// both, within a page and across pages.
TEST_F(RangeOps, ACopyIsAMemmoveAcrossPages) {
    use_memory(128);
    const std::vector<uint8_t> start = pattern(128 * 1024);
    const CopyCase cases[] = {
        {0x3F00, 0x4400, 0x4000},  // up over itself across two page boundaries
        {0x4000, 0x8400, 0x3F80},  // down over itself
        {0x100, 0x100, 0x101},     // up by one
        {0x101, 0x100, 0x100},     // down by one
        {0x10, 0x10, 0x1FFF0},     // apart, to the last bytes of memory
        {0x5000, 0x20, 0x5000},    // onto itself
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.to);
        // Each case starts again from the full pattern, because its expected result is worked out
        // from that and not from the copy before.
        poke(0, start);
        ASSERT_TRUE(memory_copy(c.from, c.length, c.to, true));
        std::vector<uint8_t> expected = start;
        // The source is the untouched pattern, so the expected bytes are those of a copy that read
        // its whole source first.
        std::memmove(expected.data() + c.to, start.data() + c.from, c.length);
        EXPECT_TRUE(memory(0, 128 * 1024) == expected);
    }
}

TEST_F(RangeOps, ACopyVerifiedTellsThePageThatDiffers) {
    use_memory(64);
    poke_all(0x00);
    // The copy writes zeros to 0x8000-0x801F, and the stuck bit spoils the one at 0x8010. The
    // address reported is the start of the page, not of the byte.
    stick_bit(0x8010, 0x8010, 0, 1);
    uint32_t failed = 0;
    EXPECT_FALSE(memory_copy(0x0, 0x20, 0x8000, true, &failed));
    EXPECT_EQ(failed, 0x8000u);
}

class DifferencesTest : public EngineTest {
protected:
    // The differences of memory with an image of bytes, from start.
    Differences compare(const std::vector<uint8_t>& bytes, uint32_t start) {
        const std::string file = path("image.bin");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is opened below.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        LoadRequest request;
        request.path = file;
        request.memory_kb = memory_kb;
        request.format = FORMAT_BINARY;
        LoadImage image;
        EXPECT_TRUE(load_image_open(request, image));
        Differences d;
        EXPECT_TRUE(differences_compute(image, start, memory_kb * 1024u, d));
        return d;
    }
};

TEST_F(DifferencesTest, EachDifferingByteIsMarkedAndRunsAreSteppedThrough) {
    use_memory(64);
    const std::vector<uint8_t> start = random_bytes(64 * 1024, 5);
    poke(0, start);
    // The image starts at memory address 0x100, so address a is found at index a - 0x100.
    std::vector<uint8_t> image(start.begin() + 0x100, start.end());
    // Runs at 100h (one byte), 13Fh-141h (across a bitmap word), 4000h-4001h (a page boundary) and the last byte.
    const std::vector<uint32_t> differ = {0x100, 0x13F, 0x140, 0x141, 0x3FFF, 0x4000, 0xFFFF};
    // Inverting all bits makes the byte differ whatever its random value was.
    for (uint32_t a : differ) image[a - 0x100] = static_cast<uint8_t>(~image[a - 0x100]);
    const Differences d = compare(image, 0x100);
    EXPECT_EQ(d.bytes, differ.size());
    // The seven bytes form four runs: 100h, 13Fh-141h, 3FFFh-4000h and FFFFh. Neither a bitmap
    // word nor a page end splits a run.
    EXPECT_EQ(d.runs, 4u);
    EXPECT_EQ(d.first, 0x100u);
    EXPECT_EQ(d.end, 0x10000u);
    for (uint32_t a = 0; a < 0x10000; ++a) {
        const bool expected = std::find(differ.begin(), differ.end(), a) != differ.end();
        ASSERT_EQ(d.differs(a), expected) << a;
    }
    const std::vector<int64_t> forward = {0x100, 0x13F, 0x3FFF, 0xFFFF, -1};
    int64_t at = 0;
    for (int64_t next : forward) {
        // Finds the start of the next run after the given address: from 0x13F it skips the rest of
        // that run and gives 0x3FFF. After the last run it gives -1.
        at = d.next_run(static_cast<uint32_t>(at));
        EXPECT_EQ(at, next);
        // Cast to an unsigned address, -1 would become 0xFFFFFFFF, so the walk ends here.
        if (at < 0) break;
    }
    EXPECT_EQ(d.previous_run(0xFFFF), 0x3FFF);
    EXPECT_EQ(d.previous_run(0x3FFF), 0x13F);
    EXPECT_EQ(d.previous_run(0x140), 0x13F) << "inside a run: its start";
    // From the start of a run the search goes on to the run before; only from further inside does
    // it give the start of the same run.
    EXPECT_EQ(d.previous_run(0x13F), 0x100);
    EXPECT_EQ(d.previous_run(0x100), -1);
}

TEST_F(DifferencesTest, AnImageShorterOrLongerThanMemoryIsComparedAsFarAsBothGo) {
    use_memory(64);
    poke_all(0x11);
    Differences d = compare(std::vector<uint8_t>(0x10, 0x11), 0x20);
    EXPECT_EQ(d.bytes, 0u);
    // The end is that of the compared stretch, 0x20 + 0x10, even when nothing differs.
    EXPECT_EQ(d.end, 0x30u);
    // Only 0x10 bytes of the image lie below the end of memory at 0x10000. All of them differ,
    // which makes a single run.
    d = compare(std::vector<uint8_t>(0x20000, 0x22), 0xFFF0);
    EXPECT_EQ(d.bytes, 0x10u) << "what passes the end of memory is not compared";
    EXPECT_EQ(d.runs, 1u);
}

}  // namespace
