/*
 * Brings up the headless screen, a virtual clock and no key source once per process, then puts
 * each input into a file for the code under test.
 */
#include "fuzz_support.h"

#include <cstdlib>

#include "platform/terminal/display_headless.h"
#include "platform/terminal/keyboard.h"
#include "platform/system/clock.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "ui/message_box.h"
#include "ui/window.h"

const std::string& fuzz_setup() {
    static const std::string dir = [] {
        headless_start();
        screen_init();
        screen_reporter_register();
        clock_use_virtual(true);
        key_source_set(nullptr);
        // One directory per process, so parallel jobs never share files.
        std::string pattern = path_join(temp_dir(), "talox-fuzz-XXXXXX");
        // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return dir;
}

std::string fuzz_input_file(const uint8_t* data, size_t size) {
    const std::string path = path_join(fuzz_setup(), "input");
    std::unique_ptr<File> file = File::create(path);
    // A short write aborts, so no target runs on a truncated input.
    if (!file || file->write(data, size) != static_cast<long>(size)) std::abort();
    return path;
}
