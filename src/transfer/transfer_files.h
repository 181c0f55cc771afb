#pragma once
// What the load, save and fill engines share: the temporary file, the page
// steps and the byte swap.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/file.h"
#include "platform/system/path.h"

constexpr char TEMP_SUFFIX[] = ".QOR";

// A file under a unique name ending in ".QOR", created exclusively. It is
// removed when the object goes, unless it was committed over its target, and
// at exit when the program ends while it exists.
class TempFile {
public:
    TempFile() = default;
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // In the directory of near_path; with fallback, in temp_dir() when that
    // directory cannot take one. The file is left open for writing.
    bool create(const std::string& near_path, bool fallback);
    const std::string& path() const { return path_; }
    File* file() const { return file_.get(); }
    // Closes it; the name stays reserved until remove or commit.
    void close() { file_.reset(); }
    // Flushes it to the device while the write-verify flag is set and renames
    // it over target; it is then no longer removed. False when either fails.
    bool commit(const std::string& target);
    void remove();

private:
    std::string path_;
    std::string tracked_;  // path_ made absolute when created
    std::unique_ptr<File> file_;
};

// Length of the next step from offset within a page: to the end of the page,
// at most remaining.
uint32_t step_length(uint32_t offset, uint32_t remaining);

// Swaps the bytes of each of the n / 2 pairs from data on; an odd last byte stays.
void swap_pairs(uint8_t* data, size_t n);

// Puts n bytes of data at offset of page through page_buffer, reading the page
// first unless the step covers it whole. With verify, reads the page back and
// compares; false at a difference.
bool page_put(uint16_t page, uint32_t offset, const uint8_t* data, uint32_t n, bool verify);

// hex(value) + "h." after text, as the error messages write addresses.
std::string address_text(const char* text, uint32_t value);
