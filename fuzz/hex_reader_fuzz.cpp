#include "hex_reader_fuzz.h"

#include <cstdlib>

#include "fuzz_support.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "transfer/conversion.h"

int fuzz_reader(Reader reader, const uint8_t* data, size_t size) {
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
    if ((code == CONVERT_BAD_FORMAT) == detail.empty()) std::abort();
    if (code == CONVERT_OK && file_size(image) > options.memory_kb * 1024u) std::abort();
    file_delete(image);
    return 0;
}
