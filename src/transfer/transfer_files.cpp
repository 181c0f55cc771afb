#include "transfer/transfer_files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hardware/memory.h"
#include "state/hex.h"
#include "state/work_block.h"

namespace {

// Temporary files on disk, by absolute path. A quit signal ends the program
// from inside a transfer's key poll through exit(), which unwinds no stack, so
// these are removed at exit as well.
std::vector<std::string>& live_temps() {
    static std::vector<std::string> paths;
    return paths;
}

void remove_live_temps() {
    for (const std::string& path : live_temps()) file_delete(path);
    live_temps().clear();
}

void track(const std::string& path) {
    static bool at_exit = false;
    live_temps().push_back(path);
    // Registered after the list exists, so it runs before the list goes.
    if (!at_exit) at_exit = std::atexit(remove_live_temps) == 0;
}

void untrack(const std::string& path) {
    std::vector<std::string>& paths = live_temps();
    const auto found = std::find(paths.begin(), paths.end(), path);
    if (found != paths.end()) paths.erase(found);
    // The list gives its room back, so a transfer leaves the heap as it found it.
    if (paths.empty()) paths.shrink_to_fit();
}

}  // namespace

TempFile::~TempFile() { remove(); }

bool TempFile::create(const std::string& near_path, bool fallback) {
    remove();
    file_ = temp_file_create(path_dirname(near_path), TEMP_SUFFIX, path_);
    if (!file_ && fallback) file_ = temp_file_create(temp_dir(), TEMP_SUFFIX, path_);
    if (!file_) {
        path_.clear();
        return false;
    }
    // Absolute, as the current directory may change while the file exists.
    tracked_ = path_join(dir_current(), path_);
    track(tracked_);
    return true;
}

bool TempFile::commit(const WriteTarget& target) {
    if (path_.empty()) return false;
    // After a converter the file is not ours to hold open: file_replace opens the name.
    if (!file_replace(file_.get(), path_, target, verify_flag_get())) return false;
    file_.reset();
    untrack(tracked_);
    path_.clear();
    return true;
}

void TempFile::remove() {
    file_.reset();
    if (path_.empty()) return;
    file_delete(tracked_);
    untrack(tracked_);
    path_.clear();
}

bool PageSteps::next(PageStep& step) {
    if (remaining_ == 0) return false;
    step.page = static_cast<uint16_t>(address_ >> BLOCK_SHIFT);
    step.offset = address_ & (BLOCK_BYTES - 1);
    step.length = std::min(remaining_, BLOCK_BYTES - step.offset);
    kilobytes_ += step.length / 1024;
    step.kilobytes = kilobytes_;
    address_ += step.length;
    remaining_ -= step.length;
    return true;
}

bool page_put(uint16_t page, uint32_t offset, const uint8_t* data, uint32_t n, bool verify) {
    if (offset == 0 && n >= BLOCK_BYTES) {
        // A whole page goes out as it is.
        block_write(data, page, 0);
    } else {
        block_read(page_buffer, page, 0);
        std::memcpy(page_buffer + offset, data, n);
        block_write(page_buffer, page, 0);
    }
    if (!verify) return true;
    block_read(page_buffer, page, 0);
    return std::memcmp(page_buffer + offset, data, n) == 0;
}

std::string address_text(const char* text, uint32_t value) {
    char digits[9];
    u32_to_hex(value, digits, 0);
    return std::string(text) + digits + "h.";
}
