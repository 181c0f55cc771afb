// ELF files linked here by the toolchain, read into the bytes objcopy -O binary
// makes of them; malformed ones refused with the reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/system/file.h"
#include "support/harness.h"
#include "transfer/elf_read.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes random_bytes(size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(generator());
    return bytes;
}

class ElfReadTest : public TaloxTest {
protected:
    void SetUp() override {
        TaloxTest::SetUp();
        TOOL_REQUIRED("objcopy", "binutils");
        TOOL_REQUIRED("ld", "binutils");
    }

    // Runs a command in the test directory; true when it succeeded.
    bool run(const std::string& command) {
        const std::string line = "cd '" + dir() + "' && " + command + " 2>tool.err";
        const bool ok = std::system(line.c_str()) == 0;
        if (!ok) ADD_FAILURE() << command << " failed";
        return ok;
    }

    // a.bin, b.bin and c.bin as objects of target, linked by script into
    // fw.elf of target; options for ld (by default the generic linking of
    // objects of no machine).
    bool link(const std::string& target, const std::string& script,
              const std::string& options = "--accept-unknown-input-arch") {
        write_bytes(path("a.bin"), random_bytes(3000, 1));
        write_bytes(path("b.bin"), random_bytes(1500, 2));
        write_bytes(path("c.bin"), random_bytes(700, 3));
        write_bytes(path("fw.ld"), Bytes(script.begin(), script.end()));
        for (const char* name : {"a", "b", "c"}) {
            if (!run("objcopy -I binary -O " + target + " " + name + ".bin " + name + ".o")) return false;
        }
        return run("ld " + options + " -T fw.ld --oformat " + target + " a.o b.o c.o -o fw.elf");
    }

    // The image convert_elf makes of name.
    int16_t convert(const std::string& name, uint32_t memory_kb, uint8_t gap, Bytes& image,
                    std::string* detail = nullptr, const RecordObserver& observer = nullptr) {
        const std::string image_path = path(name + ".image");
        file_delete(image_path);
        std::unique_ptr<File> file = File::create_new(image_path);
        if (!file) {
            ADD_FAILURE() << "cannot create " << image_path;
            return -1;
        }
        const int16_t code = convert_elf(path(name), *file, {memory_kb, gap, observer}, detail);
        file.reset();
        image = read_bytes(image_path);
        return code;
    }
};

// Three sections at addresses far from their physical ones, out of order, one
// segment with memory beyond its file bytes.
const char* const SCATTERED = R"(SECTIONS {
  .a 0x10000 : AT(0x2000) { a.o(.data) }
  .b 0x20000 : AT(0x7000) { b.o(.data) }
  .bss 0x20800 (NOLOAD) : AT(0x7800) { . += 0x400; }
  .c 0x30000 : AT(0x1200) { c.o(.data) }
})";

struct Linked {
    const char* name;
    const char* target;
    const char* options;
};

void PrintTo(const Linked& c, std::ostream* os) { *os << c.target; }

class ReadLinkedElf : public ElfReadTest, public ::testing::WithParamInterface<Linked> {};

TEST_P(ReadLinkedElf, ImageFromTheLowestSegmentIsWhatObjcopyMakes) {
    const std::string target = GetParam().target;
    ASSERT_TRUE(link(target, SCATTERED, GetParam().options));
    ASSERT_TRUE(run("objcopy -I " + target + " -O binary fw.elf expected.bin"));
    const Bytes expected = read_bytes(path("expected.bin"));
    ASSERT_EQ(expected.size(), 0x7000u + 1500 - 0x1200);

    std::vector<std::pair<uint32_t, uint32_t>> told;
    Bytes image;
    std::string detail;
    ASSERT_EQ(convert("fw.elf", 64, 0xA5, image, &detail,
                      [&](uint32_t a, uint32_t n) {
                          told.push_back({a, n});
                      }),
              CONVERT_OK)
        << detail;
    ASSERT_EQ(image.size(), 0x1200 + expected.size());
    // Below the lowest segment the gap value; between them objcopy's zeros
    // stand where the image has the gap value.
    for (size_t i = 0; i < 0x1200; ++i) ASSERT_EQ(image[i], 0xA5) << i;
    const Bytes a = read_bytes(path("a.bin")), b = read_bytes(path("b.bin")), c = read_bytes(path("c.bin"));
    EXPECT_TRUE(Bytes(image.begin() + 0x2000, image.begin() + 0x2000 + 3000) == a);
    EXPECT_TRUE(Bytes(image.begin() + 0x7000, image.end()) == b);
    EXPECT_TRUE(Bytes(image.begin() + 0x1200, image.begin() + 0x1200 + 700) == c);

    ASSERT_EQ(convert("fw.elf", 64, 0x00, image), CONVERT_OK);
    EXPECT_TRUE(Bytes(image.begin() + 0x1200, image.end()) == expected);
    // The ELF headers share the first segment with c: they are no part of the image.
    EXPECT_EQ(told, (std::vector<std::pair<uint32_t, uint32_t>>{{0x1200, 700}, {0x2000, 3000}, {0x7000, 1500}}));
}

constexpr const char* GENERIC = "--accept-unknown-input-arch";

INSTANTIATE_TEST_SUITE_P(
    ClassesAndByteOrders, ReadLinkedElf,
    ::testing::Values(Linked{"Elf32Little", "elf32-little", GENERIC}, Linked{"Elf32Big", "elf32-big", GENERIC},
                      Linked{"Elf64Little", "elf64-little", GENERIC}, Linked{"Elf64Big", "elf64-big", GENERIC},
                      Linked{"X86_64", "elf64-x86-64", ""}, Linked{"I386", "elf32-i386", "-m elf_i386"}),
    [](const ::testing::TestParamInfo<Linked>& info) { return std::string(info.param.name); });

// A program of the host's assembler, code and data placed apart by the script.
TEST_F(ElfReadTest, HostProgramLoadsAsObjcopyMakesIt) {
    TOOL_REQUIRED("as", "binutils");
    const std::string source =
        ".text\n.globl _start\n_start: mov $60, %eax\n xor %edi, %edi\n syscall\n"
        ".data\nvalue: .quad 0x1122334455667788\n.ascii \"segment data\"\n"
        ".bss\n.space 4096\n";
    write_bytes(path("fw.s"), Bytes(source.begin(), source.end()));
    const std::string script =
        "SECTIONS {\n  .text 0x400000 : AT(0x100) { *(.text) }\n"
        "  .data 0x600000 : AT(0x3F00) { *(.data) }\n  .bss : { *(.bss) }\n}\n";
    write_bytes(path("fw.ld"), Bytes(script.begin(), script.end()));
    ASSERT_TRUE(run("as fw.s -o fw.o && ld -N -T fw.ld fw.o -o fw.elf && objcopy -O binary fw.elf expected.bin"));
    Bytes image;
    std::string detail;
    ASSERT_EQ(convert("fw.elf", 16, 0, image, &detail), CONVERT_OK) << detail;
    const Bytes expected = read_bytes(path("expected.bin"));
    ASSERT_GT(image.size(), 0x100u);
    EXPECT_TRUE(Bytes(image.begin() + 0x100, image.end()) == expected);
}

// Physical addresses masked as record addresses are, cut at the end of memory.
TEST_F(ElfReadTest, AddressesAreMaskedAndCutAtTheEndOfMemory) {
    ASSERT_TRUE(link("elf32-little", R"(SECTIONS {
  .a 0x10000 : AT(0x80002A00) { a.o(.data) }
  .b 0x20000 : AT(0x40000100) { b.o(.data) }
  .c 0x30000 : AT(0x3100) { c.o(.data) }
})"));
    Bytes image;
    std::string detail;
    // 12 KB masks with 16 KB: c at 3100h lies past the memory.
    ASSERT_EQ(convert("fw.elf", 12, 0xFF, image, &detail), CONVERT_OK) << detail;
    ASSERT_EQ(image.size(), 0x3000u);
    const Bytes a = read_bytes(path("a.bin")), b = read_bytes(path("b.bin"));
    EXPECT_TRUE(Bytes(image.begin() + 0x100, image.begin() + 0x100 + 1500) == b);
    EXPECT_TRUE(Bytes(image.begin() + 0x2A00, image.end()) == Bytes(a.begin(), a.begin() + 0x600));
    EXPECT_EQ(image[0x100 + 1500], 0xFF);
}

// Some linkers leave every physical address 0; objcopy then takes the virtual ones.
TEST_F(ElfReadTest, AllPhysicalAddressesZeroTakeTheVirtualOnes) {
    ASSERT_TRUE(link("elf32-little", R"(SECTIONS {
  .a 0x1000 : AT(0) { a.o(.data) }
  .b 0x2000 : AT(0) { b.o(.data) }
})",
                     "--accept-unknown-input-arch --no-check-sections"));
    ASSERT_TRUE(run("objcopy -I elf32-little -O binary fw.elf expected.bin"));
    Bytes image;
    std::string detail;
    ASSERT_EQ(convert("fw.elf", 64, 0, image, &detail), CONVERT_OK) << detail;
    const Bytes expected = read_bytes(path("expected.bin"));
    ASSERT_EQ(image.size(), 0x1000 + expected.size());
    EXPECT_TRUE(Bytes(image.begin() + 0x1000, image.end()) == expected);
}

// A later segment over an earlier one wins, as a later record does; the image
// read in small odd pieces is the one written whole.
TEST_F(ElfReadTest, LaterSegmentsOverwriteAndPiecesReadAsTheWhole) {
    ASSERT_TRUE(link("elf64-big", R"(SECTIONS {
  .a 0x10000 : AT(0x1000) { a.o(.data) }
  .b 0x20000 : AT(0x1400) { b.o(.data) }
  .c 0x30000 : AT(0x0F00) { c.o(.data) }
})",
                     "--accept-unknown-input-arch --no-check-sections"));
    Bytes image;
    std::string detail;
    ASSERT_EQ(convert("fw.elf", 64, 0x77, image, &detail), CONVERT_OK) << detail;
    const Bytes a = read_bytes(path("a.bin")), b = read_bytes(path("b.bin")), c = read_bytes(path("c.bin"));
    // The linker puts c's segment first (it holds the headers), then a's and b's.
    Bytes expected(0x1000 + 3000, 0x77);
    std::copy(c.begin(), c.end(), expected.begin() + 0x0F00);
    std::copy(a.begin(), a.end(), expected.begin() + 0x1000);
    std::copy(b.begin(), b.end(), expected.begin() + 0x1400);
    EXPECT_TRUE(image == expected);

    ElfImage elf;
    ASSERT_EQ(elf.open(path("fw.elf"), {64, 0x77, nullptr}), CONVERT_OK);
    EXPECT_EQ(elf.size(), expected.size());
    Bytes pieces;
    uint8_t piece[7];
    long n;
    while ((n = elf.read(piece, sizeof piece)) > 0) pieces.insert(pieces.end(), piece, piece + n);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(pieces == expected);
}

// Little-endian fields of an ELF32 file.
uint32_t get32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Offsets in an ELF32 file: the program header table and fields of an entry.
constexpr size_t E_PHOFF = 28, E_SHOFF = 32, E_PHENTSIZE = 42, E_PHNUM = 44, E_SHNUM = 48, P_OFFSET = 4, P_PADDR = 12,
                 P_FILESZ = 16, P_MEMSZ = 20, PHDR = 32;

struct Damage {
    const char* name;
    void (*apply)(Bytes& elf);
    const char* reason;
};

void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

class RefuseDamagedElf : public ElfReadTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(RefuseDamagedElf, NothingWrittenAndTheReasonNamed) {
    ASSERT_TRUE(link("elf32-little", SCATTERED));
    Bytes elf = read_bytes(path("fw.elf"));
    GetParam().apply(elf);
    write_bytes(path("bad.elf"), elf);
    Bytes image;
    std::string detail;
    EXPECT_EQ(convert("bad.elf", 64, 0, image, &detail), CONVERT_BAD_FORMAT);
    EXPECT_EQ(detail, std::string("bad.elf: ") + GetParam().reason);
    EXPECT_TRUE(image.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Damages, RefuseDamagedElf,
    ::testing::Values(
        Damage{"OnlyTheMagic", [](Bytes& e) { e.resize(4); }, "truncated ELF header."},
        Damage{"HeaderCut", [](Bytes& e) { e.resize(40); }, "truncated ELF header."},
        Damage{"UnknownClass", [](Bytes& e) { e[4] = 7; }, "unknown ELF class 7."},
        Damage{"UnknownByteOrder", [](Bytes& e) { e[5] = 0; }, "unknown ELF byte order 0."},
        Damage{"EntrySize", [](Bytes& e) { put16(e, E_PHENTSIZE, 31); }, "bad program header size 31."},
        Damage{"TablePastTheEnd", [](Bytes& e) { put32(e, E_PHOFF, static_cast<uint32_t>(e.size()) - 8); },
               "program headers past the end of the file."},
        Damage{"TableCut", [](Bytes& e) { e.resize(get32(e, E_PHOFF) + PHDR + 5); },
               "program headers past the end of the file."},
        Damage{"SegmentPastTheEnd",
               [](Bytes& e) { put32(e, get32(e, E_PHOFF) + PHDR + P_OFFSET, static_cast<uint32_t>(e.size())); },
               "segment 1 lies past the end of the file."},
        Damage{"FileCutInTheData", [](Bytes& e) { e.resize(get32(e, get32(e, E_PHOFF) + PHDR + P_OFFSET) + 100); },
               "section headers past the end of the file."},
        Damage{"FileBytesBeyondMemory", [](Bytes& e) { put32(e, get32(e, E_PHOFF) + P_MEMSZ, 10); },
               "segment 0 has more file bytes than memory bytes."},
        Damage{"NothingToLoad",
               [](Bytes& e) {
                   for (size_t i = 0; i < e[E_PHNUM]; ++i) put32(e, get32(e, E_PHOFF) + i * PHDR + P_FILESZ, 0);
               },
               "no loadable segments."}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// Without section headers nothing tells the program's bytes from the rest of a
// segment: the segments load whole, the ELF headers in the first one too.
TEST_F(ElfReadTest, WithoutSectionHeadersSegmentsLoadWhole) {
    ASSERT_TRUE(link("elf32-little", SCATTERED));
    Bytes elf = read_bytes(path("fw.elf"));
    put32(elf, E_SHOFF, 0);
    put16(elf, E_SHNUM, 0);
    put16(elf, E_SHNUM + 2, 0);
    write_bytes(path("bare.elf"), elf);
    Bytes image;
    std::string detail;
    ASSERT_EQ(convert("bare.elf", 64, 0, image, &detail), CONVERT_OK) << detail;
    size_t end = 0;
    for (size_t i = 0; i < elf[E_PHNUM]; ++i) {
        const size_t entry = get32(elf, E_PHOFF) + i * PHDR;
        const uint32_t offset = get32(elf, entry + P_OFFSET), at = get32(elf, entry + P_PADDR),
                       n = get32(elf, entry + P_FILESZ);
        ASSERT_LE(at + n, image.size());
        EXPECT_TRUE(Bytes(image.begin() + at, image.begin() + at + n) ==
                    Bytes(elf.begin() + offset, elf.begin() + offset + n))
            << "segment " << i;
        end = std::max<size_t>(end, at + n);
    }
    EXPECT_EQ(image.size(), end);
    // The first segment starts with the ELF header.
    EXPECT_EQ(image[get32(elf, get32(elf, E_PHOFF) + P_PADDR)], 0x7F);
}

// An object file has no program headers: nothing in it says where it loads.
TEST_F(ElfReadTest, ObjectFileWithoutSegmentsIsRefused) {
    write_bytes(path("a.bin"), random_bytes(100, 4));
    ASSERT_TRUE(run("objcopy -I binary -O elf64-x86-64 a.bin a.o"));
    Bytes image;
    std::string detail;
    EXPECT_EQ(convert("a.o", 64, 0, image, &detail), CONVERT_BAD_FORMAT);
    EXPECT_EQ(detail, "a.o: no loadable segments.");
}

}  // namespace
