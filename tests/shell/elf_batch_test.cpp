// ELF files through the built program: load, compare and report against the
// bytes objcopy -O binary makes of the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/cmdline.h"
#include "shell/program_runner.h"
#include "shell/shell_fixture.h"

namespace {

// Runs the built program on an ELF file made with the binutils and takes objcopy's flat image as
// the reference. What one talox run writes to memory is still there for the next, so a test can
// fill, load and compare in separate runs.
class ElfBatch : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        TOOL_REQUIRED("objcopy", "binutils");
        TOOL_REQUIRED("ld", "binutils");
        warm_bench();
    }

    // Runs a shell command in the test's directory. A chain joined with && stops at its first
    // failure, which makes the status non-zero and is reported as a test failure.
    bool run(const std::string& command) {
        const std::string line = "cd " + quoted(dir()) + " && " + command + " 2>tool.err";
        const bool ok = std::system(line.c_str()) == 0;
        if (!ok) ADD_FAILURE() << command << " failed: " << read_text(path("tool.err"));
        return ok;
    }

    // fw.elf, big-endian ELF32: 200h bytes of a at physical 80000100h and
    // 100h of b at 80000600h (the 2 KB memory masks them to 100h and 600h),
    // with objcopy's image of it in expected.bin.
    void make_elf() {
        Bytes a(0x200), b(0x100);
        // The two patterns differ in start and step, so swapped or shifted segments cannot match:
        // a begins 01h, 08h and b begins 05h, 12h.
        for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 7 + 1);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 13 + 5);
        write_bytes(path("a.bin"), a);
        write_bytes(path("b.bin"), b);
        // Virtual and physical addresses differ on purpose. Masked to 2 KB, 80000100h gives 100h
        // but 10000h gives 0, so a loader that took the virtual address would put a in the wrong
        // place.
        const std::string script =
            "SECTIONS {\n  .a 0x10000 : AT(0x80000100) { a.o(.data) }\n"
            "  .b 0x20000 : AT(0x80000600) { b.o(.data) }\n}\n";
        write_bytes(path("fw.ld"), Bytes(script.begin(), script.end()));
        // objcopy wraps each raw file as the .data section of an object without a machine type,
        // which is why ld has to accept an unknown architecture.
        ASSERT_TRUE(
            run("objcopy -I binary -O elf32-big a.bin a.o && objcopy -I binary -O elf32-big b.bin b.o && "
                "ld --accept-unknown-input-arch -T fw.ld --oformat elf32-big a.o b.o -o fw.elf && "
                "objcopy -I elf32-big -O binary fw.elf expected.bin"));
    }
};

TEST_F(ElfBatch, LoadAndCompareGiveObjcopysBytes) {
    make_elf();
    // The fill marks bytes the load does not touch, so they can be told from zeros it writes.
    ASSERT_EQ(talox({"--fill=5A"}).status, EXIT_OK);
    const Result loaded = talox({"-f", "elf", "fw.elf"});
    ASSERT_EQ(loaded.status, EXIT_OK) << loaded.err;
    const Bytes expected = read_bytes(path("expected.bin"));
    // The image runs from 100h to 6FFh, the gap between the segments included.
    ASSERT_EQ(expected.size(), 0x600u);
    EXPECT_EQ(memory("100", "600"), expected);
    // Below the first segment the gap of a record load: 00h without Blank Fill.
    EXPECT_EQ(memory("0", "100"), Bytes(0x100, 0));
    EXPECT_EQ(memory("700", "100"), Bytes(0x100, 0x5A));

    const Result same = talox({"-f", "auto", "--compare=fw.elf"});
    EXPECT_EQ(same.status, EXIT_OK) << same.err;
    EXPECT_EQ(same.out, "");
    // In the file these bytes are D5h and E2h (16 * 13 + 5 and 17 * 13 + 5), so zeros differ in
    // both.
    ASSERT_EQ(talox({"--fill=00", "--from=610", "--to=611"}).status, EXIT_OK);
    const Result differ = talox({"-f", "auto", "--compare=fw.elf"});
    EXPECT_EQ(differ.status, EXIT_DIFFERENT) << differ.err;
    EXPECT_NE(differ.out.find("610h-611h: 2 bytes differ"), std::string::npos) << differ.out;
}

TEST_F(ElfBatch, AutoReadsItAndBinaryIsWarnedOf) {
    make_elf();
    const Result automatic = talox({"-f", "auto", "fw.elf"});
    ASSERT_EQ(automatic.status, EXIT_OK) << automatic.err;
    EXPECT_EQ(memory("100", "600"), read_bytes(path("expected.bin")));

    const Result binary = talox({"fw.elf"});
    EXPECT_EQ(binary.status, EXIT_OK);
    EXPECT_NE(binary.err.find("fw.elf reads as ELF."), std::string::npos) << binary.err;
    EXPECT_NE(binary.err.find("-f elf reads it as ELF."), std::string::npos) << binary.err;
    // Taken as binary, the file itself lands at 0, beginning with the ELF magic.
    EXPECT_EQ(memory("0", "4"), (Bytes{0x7F, 'E', 'L', 'F'}));
}

TEST_F(ElfBatch, ReportNamesTheSegmentsRangesAndASaveWritesBinary) {
    make_elf();
    const Result r = talox({"-f", "elf", "fw.elf", "--report", "--save=out.bin", "--from=100", "--to=6FF"});
    ASSERT_EQ(r.status, EXIT_OK) << r.err;
    // The report gives the physical addresses before masking; 768 is 512 bytes of a and 256 of b.
    EXPECT_EQ(r.out,
              "Segments cover: 80000100h-800002FFh, 80000600h-800006FFh\nData bytes: 768\n"
              "Overwritten by a later segment: 0 bytes\nCut at the end of memory: 0 bytes\n");
    EXPECT_EQ(read_bytes(path("out.bin")), read_bytes(path("expected.bin")));
}

TEST_F(ElfBatch, ASegmentCutAtTheEndOfMemoryIsWarnedOf) {
    make_elf();
    // Loaded from 300h on, b (at 600h of the image) lands past the 2 KB memory.
    const Result r = talox({"-f", "elf", "fw.elf", "-L", "300", "--report"});
    EXPECT_EQ(r.status, EXIT_OK) << r.err;
    EXPECT_NE(r.err.find("256 bytes cut at the end of memory."), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Cut at the end of memory: 256 bytes\n"), std::string::npos) << r.out;
    // 600h + 300h is 900h, so all 256 bytes of b are lost; --strict turns that warning into a
    // failing status.
    EXPECT_EQ(talox({"-f", "elf", "fw.elf", "-L", "300", "--strict"}).status, EXIT_LOST_DATA);
}

TEST_F(ElfBatch, DamagedFileFailsNamingItAndLeavesMemory) {
    make_elf();
    ASSERT_EQ(talox({"--fill=33"}).status, EXIT_OK);
    Bytes elf = read_bytes(path("fw.elf"));
    // An ELF32 header takes 52 bytes, so 64 keep it whole but leave 12 for the program headers, of
    // 32 bytes each.
    elf.resize(0x40);
    write_bytes(path("cut.elf"), elf);
    const Result cut = talox({"-f", "auto", "cut.elf"});
    EXPECT_EQ(cut.status, EXIT_BATCH_FAILED);
    EXPECT_NE(cut.err.find("cut.elf: program headers past the end of the file."), std::string::npos) << cut.err;
    const Result not_elf = talox({"-f", "elf", "a.bin"});
    EXPECT_EQ(not_elf.status, EXIT_BATCH_FAILED);
    EXPECT_NE(not_elf.err.find("a.bin: not an ELF file."), std::string::npos) << not_elf.err;
    // Neither failed load may have written a byte over the fill.
    EXPECT_EQ(memory("0", "800"), Bytes(0x800, 0x33));
}

}  // namespace
