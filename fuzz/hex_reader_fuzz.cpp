/*
 * Runs one input through a reader that writes an image file, then twice through the matching
 * in-memory decoder with different splits. The reader's result is checked on its own, the two
 * decodes against each other, and a broken rule aborts.
 */
#include "hex_reader_fuzz.h"

#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "transfer/conversion.h"

namespace {

struct Decoded {
    int16_t code;
    std::string detail;
    std::vector<uint8_t> image;
};

Decoded decoded(Decoder decoder, const std::string& source, const RecordOptions& options, DecodeSplit split) {
    DecodedImage image(uint64_t{options.memory_kb} * 1024, options.gap_value);
    Decoded out;
    out.code = decoder(source, image, options, &out.detail, split);
    // The image is kept only on success, so two refusals compare by code and detail alone.
    if (out.code == CONVERT_OK) out.image.assign(image.bytes(), image.bytes() + image.length());
    return out;
}

}  // namespace

int fuzz_reader(Reader reader, Decoder decoder, const uint8_t* data, size_t size) {
    const std::string& dir = fuzz_setup();
    // Small enough to keep every image quick to write, large enough for
    // extended addresses to be masked rather than all land at zero.
    const RecordOptions options{128, 0xA5, nullptr};
    const std::string source = fuzz_input_file(data, size);
    const std::string image = path_join(dir, "image");
    file_delete(image);
    std::string detail;
    const int16_t code = reader(source, image, options, &detail);
    if (code < CONVERT_OK || code >= CONVERSION_CODES) std::abort();
    // Equal sides mean a bad format without a detail, or a detail with another code.
    if ((code == CONVERT_BAD_FORMAT) == detail.empty()) std::abort();
    if (code == CONVERT_OK && file_size(image) > options.memory_kb * 1024u) std::abort();
    file_delete(image);
    const Decoded in_order = decoded(decoder, source, options, {1, 0});
    // The second value runs from 1 to 97: a first byte of 200 gives 1 + 200 % 97 = 7, an empty
    // input 1.
    const Decoded split = decoded(decoder, source, options, {3, 1 + (size > 0 ? data[0] % 97u : 0u)});
    if (split.code != in_order.code || split.detail != in_order.detail || split.image != in_order.image) std::abort();
    return 0;
}
