#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "hardware/memory.h"
#include "platform/terminal/screen.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "state/settings.h"
#include "state/work_block.h"
#include "transfer/load.h"

namespace {

bool terminated(const char* field) { return std::memchr(field, 0, TEXT_FIELD) != nullptr; }

// One page of data for the load, written once.
const std::string& page_file() {
    static const std::string path = [] {
        if (!work_block_allocate(80 * 25 * sizeof(Cell))) std::abort();
        const std::string p = path_join(fuzz_setup(), "page.bin");
        std::vector<uint8_t> page(PAGE_BYTES);
        for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7);
        std::unique_ptr<File> file = File::create(p);
        if (!file || file->write(page.data(), page.size()) != static_cast<long>(page.size())) std::abort();
        return p;
    }();
    return path;
}

}  // namespace

// Any configuration file leaves settings the rest of the program can work with.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    settings_defaults();
    const std::string path = fuzz_input_file(data, size);
    settings_read(path);
    if (unit_count < 1 || unit_count > 4 || memory_kb == 0 || memory_kb > 8192u * unit_count) std::abort();
    if (data_width != 8 && data_width != 16) std::abort();
    if (file_format < FORMAT_BINARY || file_format > FORMAT_EXTERNAL) std::abort();
    if (reset_hold_ms < 0 || reset_hold_ms > 9999) std::abort();
    if (!terminated(file_path) || !terminated(ext_load_program) || !terminated(ext_save_program) ||
        !terminated(ext_switch))
        std::abort();
    // What was read writes out again.
    const std::string copy = path + ".out";
    if (settings_write(copy) != 1 || file_size(copy) != CONFIG_FILE_BYTES) std::abort();
    file_delete(copy);
    // The engines run on what was read: the scope and a load of one page.
    // Binary only (no converter program is run) and without blank fill, which
    // would only repeat the same page writes over the whole memory.
    LoadRequest request = load_request_from_settings(page_file());
    request.format = FORMAT_BINARY;
    request.blank_fill = false;
    scope_set(memory_kb);
    load_file(request);
    return 0;
}
