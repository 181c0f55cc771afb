#pragma once
// Owned file descriptors and memory mappings.
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <utility>

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    void reset() { *this = FileDescriptor(); }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

class MappedMemory {
public:
    MappedMemory() = default;
    // Maps bytes of fd from offset, shared and writable; empty on failure (errno tells why).
    MappedMemory(int fd, size_t bytes, off_t offset) {
        void* address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
        if (address != MAP_FAILED) {
            address_ = address;
            bytes_ = bytes;
        }
    }
    // Zero memory straight from the system: a page costs nothing until it is
    // used. With large_pages, filled at a few large pages' faults rather than
    // one per small page, where the system allows it.
    static MappedMemory anonymous(size_t bytes, bool large_pages = false) {
        MappedMemory memory;
        void* address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (address != MAP_FAILED) {
            memory.address_ = address;
            memory.bytes_ = bytes;
            // Only advice: without it the small pages serve as well.
            if (large_pages) madvise(address, bytes, MADV_HUGEPAGE);
        }
        return memory;
    }
    ~MappedMemory() {
        if (address_) munmap(address_, bytes_);
    }
    MappedMemory(MappedMemory&& other) noexcept
        : address_(std::exchange(other.address_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
    MappedMemory& operator=(MappedMemory&& other) noexcept {
        std::swap(address_, other.address_);
        std::swap(bytes_, other.bytes_);
        return *this;
    }
    unsigned char* data() const { return static_cast<unsigned char*>(address_); }
    size_t size() const { return bytes_; }
    explicit operator bool() const { return address_ != nullptr; }

private:
    void* address_ = nullptr;
    size_t bytes_ = 0;
};
