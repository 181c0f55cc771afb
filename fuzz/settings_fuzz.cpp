#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "platform/system/file.h"
#include "state/settings.h"

namespace {

bool terminated(const char* field) { return std::memchr(field, 0, TEXT_FIELD) != nullptr; }

}  // namespace

// Any configuration file leaves settings the rest of the program can work with.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    settings_defaults();
    const std::string path = fuzz_input_file(data, size);
    settings_read(path);
    if (unit_count < 1 || unit_count > 4 || memory_kb == 0 || memory_kb > 8192u * unit_count)
        std::abort();
    if (data_width != 8 && data_width != 16)
        std::abort();
    if (file_format < FORMAT_BINARY || file_format > FORMAT_EXTERNAL)
        std::abort();
    if (!terminated(file_path) || !terminated(ext_load_program) || !terminated(ext_save_program) ||
        !terminated(ext_switch))
        std::abort();
    // What was read writes out again.
    const std::string copy = path + ".out";
    if (settings_write(copy) != 1 || file_size(copy) != CONFIG_FILE_BYTES)
        std::abort();
    file_delete(copy);
    return 0;
}
