/*
 * Looks up zlib's crc32 at run time and keeps its address in a file-wide pointer that crc32_add
 * calls unchecked. A failed load leaves the pointer null, so the next crc32_ready tries again.
 */
#include "platform/system/crc.h"

#include <dlfcn.h>
#include <zlib.h>

namespace {

decltype(&::crc32) zlib_crc32 = nullptr;

}  // namespace

bool crc32_ready(std::string& error) {
    if (zlib_crc32 != nullptr) return true;
    // Kept open to the end of the run.
    void* zlib = dlopen(TALOX_ZLIB_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (zlib != nullptr) zlib_crc32 = reinterpret_cast<decltype(&::crc32)>(dlsym(zlib, "crc32"));
    if (zlib_crc32 == nullptr) {
        const char* reason = dlerror();
        error = std::string("cannot load ") + TALOX_ZLIB_SONAME + (reason ? ": " : "") + (reason ? reason : "");
    }
    return zlib_crc32 != nullptr;
}

uint32_t crc32_add(uint32_t crc, const uint8_t* data, size_t length) {
    uLong value = crc;
    // zlib takes a 32-bit length.
    while (length > 0) {
        // Pieces of at most 1 GiB: 2.5 GiB goes in as 1, 1 and 0.5, each continuing from the value
        // before.
        const uInt part = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
        value = zlib_crc32(value, data, part);
        data += part;
        length -= part;
    }
    return static_cast<uint32_t>(value);
}
