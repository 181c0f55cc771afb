// The floor of any load from the machine's side: reads the source from the page
// cache once, in 64 KB pieces, and writes the card once, page by page from those
// pieces, with no decoding, no verify and no progress. benchmarks/run times it
// beside talox and `cat FILE > /dev/null`.
//
//   machine_floor DIR FILE
//
// DIR is a bench transfer_bench set up; all of its memory is written, with the
// source's bytes for as far as they go.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_start.h"
#include "platform/system/fd.h"

namespace {

constexpr size_t PIECE_BYTES = 65536;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: machine_floor DIR FILE\n");
        return 2;
    }
    FileDescriptor fd(open(argv[2], O_RDONLY | O_CLOEXEC));
    if (!fd) {
        std::perror(argv[2]);
        return 1;
    }
    if (!bench_start(argv[1])) return 1;
    const uint32_t size = memory_kb * 1024u;
    std::vector<uint8_t> piece(PIECE_BYTES);
    uint32_t written = 0;
    for (;;) {
        const ssize_t got = read(fd.get(), piece.data(), piece.size());
        if (got < 0) {
            std::perror(argv[2]);
            return 1;
        }
        if (got == 0) break;
        // Whole pages of what came, while the card has room.
        for (size_t at = 0; at + BLOCK_BYTES <= static_cast<size_t>(got) && written < size; at += BLOCK_BYTES) {
            block_write(piece.data() + at, static_cast<uint16_t>(written / BLOCK_BYTES), 0);
            written += BLOCK_BYTES;
        }
    }
    // A source shorter than the memory: the rest of the card from the last piece.
    for (; written < size; written += BLOCK_BYTES) block_write(piece.data(), static_cast<uint16_t>(written / BLOCK_BYTES), 0);
    return 0;
}
