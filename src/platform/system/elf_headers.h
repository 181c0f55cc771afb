#pragma once
// The headers of an ELF file, read with elfutils' libelf. The library is
// opened on first use rather than linked: a batch run that loads no ELF file,
// most runs, never pays for loading it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class File;

// A program header, in the file's class and byte order made plain.
struct ElfSegment {
    uint32_t type = 0;
    uint64_t offset = 0;  // of its file bytes
    uint64_t virtual_address = 0;
    uint64_t physical_address = 0;
    uint64_t file_size = 0;
    uint64_t memory_size = 0;
};

constexpr uint32_t ELF_SEGMENT_LOAD = 1;  // PT_LOAD

// A section header, made plain the same way.
struct ElfSection {
    uint32_t type = 0;
    uint64_t flags = 0;
    uint64_t address = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};

constexpr uint32_t ELF_SECTION_NO_BITS = 8;  // SHT_NOBITS
constexpr uint64_t ELF_SECTION_ALLOC = 2;    // SHF_ALLOC

struct ElfHeaders {
    bool elf64 = false;
    bool big_endian = false;
    std::vector<ElfSegment> segments;  // in program header order
    std::vector<ElfSection> sections;  // in section header order, the null one left out
};

// Whether data, length bytes from a file's start, begins as an ELF file does.
bool elf_magic(const uint8_t* data, size_t length);

// Loads libelf; false, with the reason in error, when it cannot be loaded.
bool elf_library_ready(std::string& error);

// The ELF header, program headers and section headers of file, read through libelf (only after
// elf_library_ready). False, with the reason in reason ("truncated ELF
// header."), when they are not those of a sound ELF file.
bool elf_headers_read(const File& file, ElfHeaders& headers, std::string& reason);
