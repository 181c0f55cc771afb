#pragma once
// Blocks of emulation memory to Intel HEX and Motorola S-record lines.
// Upper-case digits, CR LF line ends, at most 32 data bytes a record; the
// address width follows the memory size, memory_kb.
#include <cstddef>
#include <cstdint>
#include <memory>

class File;

constexpr char S_RECORD_HEADER[] = "S0030000FC\r\n";  // written by write_s_records into an empty file
constexpr char S_RECORD_END[] = "S9030000FC\r\n";     // after the last block of every Motorola save
constexpr char INTEL_END[] = ":00000001FF\r\n";       // after the last block of an Intel save

// The output file of a save, written through a buffer. The file takes whole
// pieces of PIECE_BYTES at offsets that are multiples of it, which the page
// cache takes in far fewer and larger pages than lines or blocks; flush
// writes the rest. Once a write has fallen short, nothing more is written and
// every later call fails.
class OutputStream {
public:
    static constexpr size_t PIECE_BYTES = 256 * 1024;
    // The most that room hands out at once.
    static constexpr size_t ROOM_BYTES = 16 * 1024;

    // Appends at file's current position.
    explicit OutputStream(File& file);
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // Where the next byte goes in the file.
    uint64_t position() const { return start_ + used_; }
    bool good() const { return good_; }

    // Space for at most ROOM_BYTES at position(), taken with advance; null
    // once a write has fallen short.
    char* room() { return good_ && used_ < boundary_ ? buffer_.get() + used_ : spill(); }
    void advance(size_t n) { used_ += n; }

    // The bytes appended as they are; false once a write has fallen short.
    bool write(const void* data, size_t n);
    // Writes everything held; false when any write fell short. What is held
    // when the stream goes without a flush is dropped.
    bool flush();

private:
    // Writes the piece that ends at the next piece boundary and keeps the rest.
    char* spill();
    bool write_out(size_t n);

    File& file_;
    std::unique_ptr<char[]> buffer_;
    uint64_t start_;   // the file offset of buffer_[0]
    size_t boundary_;  // bytes from start_ to the next multiple of PIECE_BYTES
    size_t used_ = 0;
    bool good_ = true;
};

// Append the records of length bytes of data, the first at address, to the
// output. 0 when every line was taken, 1 when a write fell short.
int write_intel_records(OutputStream& stream, const uint8_t* data, uint16_t length, uint32_t address,
                        uint32_t memory_kb);
int write_s_records(OutputStream& stream, const uint8_t* data, uint16_t length, uint32_t address, uint32_t memory_kb);

// The end lines above: 0 when taken, 1 when a write fell short.
int write_intel_end(OutputStream& stream);
int write_s_end(OutputStream& stream);
