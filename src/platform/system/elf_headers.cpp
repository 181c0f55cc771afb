/*
 * Turns an ELF file's headers into plain structures through libelf functions looked up at run
 * time. elf_library_ready fills one file-wide table of function pointers, and elf_headers_read
 * calls through it unchecked, so loading must have succeeded first. A read checks the
 * identification bytes itself, opens a libelf handle, then collects segments before sections,
 * stopping at the first fault with its reason. Table bounds are compared with the real file size
 * before libelf is asked for entries.
 */
#include "platform/system/elf_headers.h"

#include <cerrno>
#include <cstring>

#include <dlfcn.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include "platform/system/file.h"
#include "platform/system/file_access.h"

namespace {

// clang-format off
#define TALOX_ELF_FUNCTIONS(X) \
    X(elf_version) X(elf_begin) X(elf_end) X(elf_kind) X(elf_errmsg) X(elf_getphdrnum) X(elf_getshdrnum) \
    X(elf_getscn) X(gelf_getehdr) X(gelf_getphdr) X(gelf_getshdr)
// clang-format on

struct Library {
// The types come from the library's own headers, and decltype does not evaluate the name, so no
// link to libelf is needed. The same list drives the binding below, so a function added there gets
// both its pointer and its lookup.
#define TALOX_ELF_POINTER(name) decltype(&::name) name = nullptr;
    TALOX_ELF_FUNCTIONS(TALOX_ELF_POINTER)
#undef TALOX_ELF_POINTER
};

Library libelf;
bool loaded = false;

// T is deduced from the table's field, which gives the cast the function's exact type.
template <typename T>
bool bind(void* library, const char* name, T& entry, std::string& error) {
    entry = reinterpret_cast<T>(dlsym(library, name));
    if (entry == nullptr) error = std::string(TALOX_ELF_SONAME " has no ") + name;
    return entry != nullptr;
}

// elf_end when it goes.
class ElfHandle {
public:
    explicit ElfHandle(Elf* elf) : elf_(elf) {}
    ~ElfHandle() {
        if (elf_) libelf.elf_end(elf_);
    }
    // A copy would call elf_end twice for the same handle.
    ElfHandle(const ElfHandle&) = delete;
    ElfHandle& operator=(const ElfHandle&) = delete;
    Elf* get() const { return elf_; }

private:
    Elf* elf_;
};

// -1 asks libelf for its most recent error, so this must follow the failed call before another
// libelf call replaces it.
std::string library_error(const std::string& what) { return what + ": " + libelf.elf_errmsg(-1) + "."; }

// The header table of count entries of entry bytes at offset fits in size bytes.
bool table_fits(uint64_t offset, uint64_t count, uint64_t entry, uint64_t size) {
    // Divides rather than multiplies, so a huge count cannot overflow. With size 1000, offset 64
    // and entry 56, 936 / 56 gives 16: 16 entries fit, 17 do not. entry must not be 0; the callers
    // pass a structure's size or a value already compared with one.
    return offset <= size && (size - offset) / entry >= count;
}

bool segments_read(Elf* elf, const GElf_Ehdr& header, uint64_t size, ElfHeaders& headers, std::string& reason) {
    // libelf cuts a count to what the file holds; a table cut short is a fault here.
    size_t count = header.e_phnum;
    // PN_XNUM in the 16-bit field means that the real count is kept in the first section header,
    // where libelf looks it up.
    if (count == PN_XNUM && libelf.elf_getphdrnum(elf, &count) != 0) {
        reason = library_error("bad program header count");
        return false;
    }
    if (count == 0) return true;
    const size_t entry = headers.elf64 ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
    if (header.e_phentsize != entry) {
        reason = "bad program header size " + std::to_string(header.e_phentsize) + ".";
        return false;
    }
    if (!table_fits(header.e_phoff, count, entry, size)) {
        reason = "program headers past the end of the file.";
        return false;
    }
    headers.segments.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        GElf_Phdr program;
        if (libelf.gelf_getphdr(elf, static_cast<int>(i), &program) == nullptr) {
            reason = library_error("bad program header " + std::to_string(i));
            return false;
        }
        headers.segments.push_back(
            {program.p_type, program.p_offset, program.p_vaddr, program.p_paddr, program.p_filesz, program.p_memsz});
    }
    return true;
}

bool sections_read(Elf* elf, const GElf_Ehdr& header, uint64_t size, ElfHeaders& headers, std::string& reason) {
    size_t count = header.e_shnum;
    // Neither count nor table: a file without section headers is sound.
    if (count == 0 && header.e_shoff == 0) return true;
    // A count of 0 with a table: the count is in the first entry.
    if (count == 0 &&
        (header.e_shentsize != (headers.elf64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr)) ||
         !table_fits(header.e_shoff, 1, header.e_shentsize, size) || libelf.elf_getshdrnum(elf, &count) != 0)) {
        reason = "bad section header count.";
        return false;
    }
    // The count looked up in the first entry may be 0 as well.
    if (count == 0) return true;
    const size_t entry = headers.elf64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
    if (header.e_shentsize != entry) {
        reason = "bad section header size " + std::to_string(header.e_shentsize) + ".";
        return false;
    }
    if (!table_fits(header.e_shoff, count, entry, size)) {
        reason = "section headers past the end of the file.";
        return false;
    }
    // count is at least 1 here, so the subtraction cannot wrap. Entry 0, the null section, is
    // skipped, which puts section header 1 at index 0 of the vector.
    headers.sections.reserve(count - 1);
    for (size_t i = 1; i < count; ++i) {
        GElf_Shdr section;
        Elf_Scn* scn = libelf.elf_getscn(elf, i);
        if (scn == nullptr || libelf.gelf_getshdr(scn, &section) == nullptr) {
            reason = library_error("bad section header " + std::to_string(i));
            return false;
        }
        headers.sections.push_back(
            {section.sh_type, section.sh_flags, section.sh_addr, section.sh_offset, section.sh_size});
    }
    return true;
}

}  // namespace

bool elf_magic(const uint8_t* data, size_t length) {
    // The length is tested first, so memcmp does not read past a short buffer.
    return length >= SELFMAG && std::memcmp(data, ELFMAG, SELFMAG) == 0;
}

bool elf_library_ready(std::string& error) {
    if (loaded) return true;
    // Kept open to the end of the run.
    void* library = dlopen(TALOX_ELF_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = std::string("cannot load ") + TALOX_ELF_SONAME + (reason ? ": " : "") + (reason ? reason : "");
        return false;
    }
    // Bound into a local table first: if a function is missing, libelf and loaded stay as they
    // were and a later call starts over.
    Library bound;
#define TALOX_ELF_BIND(name) &&bind(library, #name, bound.name, error)
    // Expands to true && bind(...) && bind(...), so it stops at the first missing function and
    // error names that one.
    if (!(true TALOX_ELF_FUNCTIONS(TALOX_ELF_BIND))) return false;
#undef TALOX_ELF_BIND
    // libelf requires this call before elf_begin.
    if (bound.elf_version(EV_CURRENT) == EV_NONE) {
        error = std::string(TALOX_ELF_SONAME " does not read this ELF version");
        return false;
    }
    libelf = bound;
    loaded = true;
    return true;
}

bool elf_headers_read(const File& file, ElfHeaders& headers, std::string& reason) {
    // Cleared first, so nothing from an earlier file remains. After a failure it may still hold
    // part of this file's headers, such as segments without sections.
    headers = {};
    const int fd = FileAccess::descriptor(file);
    const uint64_t size = file.size();
    unsigned char ident[EI_NIDENT] = {};
    const ssize_t got = pread(fd, ident, sizeof ident, 0);
    if (got < 0) {
        reason = std::string("cannot be read: ") + std::strerror(errno) + ".";
        return false;
    }
    // Tested before the length, so a 3-byte file is "not an ELF file" while 10 bytes with the
    // right start are a "truncated ELF header".
    if (!elf_magic(ident, static_cast<size_t>(got))) {
        reason = "not an ELF file.";
        return false;
    }
    // libelf takes a short or unknown header for no ELF file at all; say which.
    if (static_cast<size_t>(got) < sizeof ident) {
        reason = "truncated ELF header.";
        return false;
    }
    if (ident[EI_CLASS] != ELFCLASS32 && ident[EI_CLASS] != ELFCLASS64) {
        reason = "unknown ELF class " + std::to_string(ident[EI_CLASS]) + ".";
        return false;
    }
    if (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB) {
        reason = "unknown ELF byte order " + std::to_string(ident[EI_DATA]) + ".";
        return false;
    }
    headers.elf64 = ident[EI_CLASS] == ELFCLASS64;
    headers.big_endian = ident[EI_DATA] == ELFDATA2MSB;
    // The minimum depends on the class: 52 bytes for 32-bit, 64 for 64-bit. A 60-byte file passes
    // as the first and is truncated as the second.
    if (size < (headers.elf64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr))) {
        reason = "truncated ELF header.";
        return false;
    }

    // The handle borrows fd, and elf_end does not close it; the descriptor stays with file, which
    // must outlive this call.
    const ElfHandle elf(libelf.elf_begin(fd, ELF_C_READ, nullptr));
    if (elf.get() == nullptr) {
        reason = library_error("bad ELF header");
        return false;
    }
    // elf_begin also succeeds on files that are not ELF objects, so a handle alone proves nothing.
    if (libelf.elf_kind(elf.get()) != ELF_K_ELF) {
        reason = "bad ELF header.";
        return false;
    }
    GElf_Ehdr header;
    if (libelf.gelf_getehdr(elf.get(), &header) == nullptr) {
        reason = library_error("bad ELF header");
        return false;
    }
    // Sections are not read once segments have failed, so reason keeps the first fault.
    return segments_read(elf.get(), header, size, headers, reason) &&
           sections_read(elf.get(), header, size, headers, reason);
}
