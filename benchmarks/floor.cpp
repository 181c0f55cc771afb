// The floor of a record load: reads an Intel HEX or S-record file in 64 KB
// pieces and decodes it into memory with the conversions' own digit decoder
// and record checks, and nothing else (no temporary image, no board, no
// progress). benchmarks/run times it beside talox.
//
//   floor intel|motorola FILE KB [EXPECTED]
//
// KB is the memory size; with EXPECTED the image must equal that binary file
// from address 0, its size rounded up to KB kept at 00h.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system/fd.h"
#include "transfer/hex_decode.h"

using namespace hex_records;

namespace {

constexpr size_t PIECE_BYTES = 65536;

class Image {
public:
    explicit Image(size_t bytes) : memory_(bytes, 0) {}
    void place(uint32_t address, const uint8_t* data, size_t count) {
        if (address >= memory_.size()) return;
        count = std::min(count, memory_.size() - address);
        std::memcpy(memory_.data() + address, data, count);
    }
    const std::vector<uint8_t>& bytes() const { return memory_; }

private:
    std::vector<uint8_t> memory_;
};

enum class Step { Next, Stop, Bad };

Step intel(const Line& line, Image& image, uint32_t& base) {
    if (line.length == 0 || line.text[0] != ':') return Step::Next;
    Record record;
    if (take_apart(line, 1, 5, record) != FAULT_NONE || check_record(record, 5, 0) != FAULT_NONE) return Step::Bad;
    const uint8_t count = record.bytes[0];
    const uint32_t address = static_cast<uint32_t>(record.bytes[1]) << 8 | record.bytes[2];
    const uint8_t* data = record.bytes + 4;
    switch (record.bytes[3]) {
    case 0x00: image.place(base + address, data, count); break;
    case 0x01: return Step::Stop;
    case 0x02:
    case 0x04:
        if (count < 2) return Step::Bad;
        base = (static_cast<uint32_t>(data[0]) << 8 | data[1]) * (record.bytes[3] == 0x02 ? 16u : 65536u) + address;
        break;
    default: break;
    }
    return Step::Next;
}

Step motorola(const Line& line, Image& image) {
    if (line.length < 2 || line.text[0] != 'S') return Step::Next;
    // Address bytes by record type, as the conversion takes them.
    static constexpr int address_bytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    const char type = line.text[1];
    if (type < '0' || type > '9' || address_bytes[type - '0'] == 0) return Step::Next;
    const size_t width = static_cast<size_t>(address_bytes[type - '0']);
    Record record;
    if (take_apart(line, 2, 1, record) != FAULT_NONE || record.bytes[0] < width + 1 ||
        check_record(record, 1, 0xFF) != FAULT_NONE)
        return Step::Bad;
    if (type < '1' || type > '3') return Step::Next;
    uint32_t address = 0;
    for (size_t i = 0; i < width; ++i) address = address << 8 | record.bytes[1 + i];
    image.place(address, record.bytes + 1 + width, record.bytes[0] - width - 1);
    return Step::Next;
}

// Every line of the file to step; false on a read error or a bad record.
template <typename Step_>
bool each_line(int fd, Step_ step) {
    std::vector<char> piece(PIECE_BYTES + LINE_KEEP);
    size_t kept = 0;  // the start of a line cut by the previous piece
    for (;;) {
        const ssize_t got = read(fd, piece.data() + kept, PIECE_BYTES);
        if (got < 0) return false;
        const size_t have = kept + static_cast<size_t>(got);
        size_t at = 0;
        for (;;) {
            const auto* lf = static_cast<const char*>(std::memchr(piece.data() + at, '\n', have - at));
            if (!lf && got != 0) break;
            const size_t end = lf ? static_cast<size_t>(lf - piece.data()) : have;
            if (end == at && !lf) return true;
            const Line line{piece.data() + at, std::min(end - at, LINE_KEEP), end - at > LINE_KEEP};
            const Step result = step(line);
            if (result == Step::Bad) return false;
            if (result == Step::Stop || !lf) return true;
            at = end + 1;
        }
        kept = have - at;
        if (kept > LINE_KEEP) return false;
        std::memmove(piece.data(), piece.data() + at, kept);
    }
}

bool matches(const Image& image, const char* expected_path) {
    FileDescriptor fd(open(expected_path, O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    std::vector<uint8_t> want(image.bytes().size(), 0);
    const ssize_t got = read(fd.get(), want.data(), want.size());
    return got >= 0 && want == image.bytes();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5 || (std::strcmp(argv[1], "intel") != 0 && std::strcmp(argv[1], "motorola") != 0)) {
        std::fprintf(stderr, "usage: floor intel|motorola FILE KB [EXPECTED]\n");
        return 2;
    }
    const bool is_intel = std::strcmp(argv[1], "intel") == 0;
    FileDescriptor fd(open(argv[2], O_RDONLY | O_CLOEXEC));
    if (!fd) {
        std::perror(argv[2]);
        return 1;
    }
    Image image(static_cast<size_t>(std::strtoul(argv[3], nullptr, 10)) * 1024);
    uint32_t base = 0;
    const bool ok = is_intel ? each_line(fd.get(), [&](const Line& line) { return intel(line, image, base); })
                             : each_line(fd.get(), [&](const Line& line) { return motorola(line, image); });
    if (!ok) {
        std::fprintf(stderr, "floor: %s is not a valid record file\n", argv[2]);
        return 1;
    }
    if (argc == 5 && !matches(image, argv[4])) {
        std::fprintf(stderr, "floor: the image differs from %s\n", argv[4]);
        return 1;
    }
    return 0;
}
