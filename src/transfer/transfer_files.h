#pragma once
// What the load, save and fill engines share: the temporary file and the page
// steps.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/file.h"
#include "platform/system/path.h"

constexpr char TEMP_SUFFIX[] = ".QOR";

// A file under a unique name ending in ".QOR", created exclusively. Until it is
// handed over to a converter's output (close), it is used only through the
// descriptor made then: its name is not opened again, so nobody can swap
// another file in under it. It is removed when the object goes, unless it was
// committed over its target, and at exit when the program ends while it exists.
class TempFile {
public:
    TempFile() = default;
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // In the directory of near_path; with fallback, in temp_dir() when that
    // directory cannot take one. The file stays open for reading and writing.
    bool create(const std::string& near_path, bool fallback);
    const std::string& path() const { return path_; }
    File* file() const { return file_.get(); }
    // Lets go of it for a converter's output, which is then whatever stands
    // under the name; the name stays reserved until remove or commit.
    void close() { file_.reset(); }
    // Puts it in the place of target (file_replace: owner, group, mode and
    // hard links kept); while the write-verify flag is set, the bytes and
    // then the new name are flushed to the device. It is then no longer
    // removed. False, with file_error() telling why, when that fails.
    bool commit(const WriteTarget& target);
    void remove();

private:
    std::string path_;
    std::string tracked_;  // path_ made absolute when created
    std::unique_ptr<File> file_;
};

// One step of a run through emulation memory: at most to the end of a page.
struct PageStep {
    uint16_t page = 0;
    uint32_t offset = 0;  // within the page
    uint32_t length = 0;
    uint32_t kilobytes = 0;  // the progress count, this step included
};

// The page steps of length bytes from start; the progress count goes on from
// kilobytes.
class PageSteps {
public:
    PageSteps(uint32_t start, uint32_t length, uint32_t kilobytes = 0)
        : address_(start), remaining_(length), kilobytes_(kilobytes) {}
    // The next step; false when the run is over.
    bool next(PageStep& step);
    // Ends the run after the step taken last.
    void stop() { remaining_ = 0; }
    uint32_t kilobytes() const { return kilobytes_; }

private:
    uint32_t address_;
    uint32_t remaining_;
    uint32_t kilobytes_;
};

// Puts n bytes of data at offset of page through page_buffer, reading the page
// first unless the step covers it whole. With verify, reads the page back and
// compares; false at a difference.
bool page_put(uint16_t page, uint32_t offset, const uint8_t* data, uint32_t n, bool verify);

// hex(value) + "h." after text, as the error messages write addresses.
std::string address_text(const char* text, uint32_t value);
