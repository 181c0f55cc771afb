// One input through the ELF reader: a refusal names its reason, and the image
// it leaves fits the memory.
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "transfer/elf_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz_setup();
    const RecordOptions options{128, 0xA5, nullptr};
    const std::string source = fuzz_input_file(data, size);
    const std::string image_path = path_join(dir, "image");
    file_delete(image_path);
    std::unique_ptr<File> image = File::create_new(image_path);
    if (!image) std::abort();
    std::string detail;
    const int16_t code = convert_elf(source, *image, options, &detail);
    if (code < CONVERT_OK || code >= CONVERSION_CODES) std::abort();
    if ((code == CONVERT_BAD_FORMAT) == detail.empty()) std::abort();
    if (code == CONVERT_OK && image->size() > options.memory_kb * 1024u) std::abort();
    image.reset();
    file_delete(image_path);
    return 0;
}
