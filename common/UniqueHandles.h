// Owning handles: each closes what it holds when it goes out of scope and
// can be moved but not copied.
//   UniqueFd      a file descriptor or socket (close)
//   UniqueFile    a stdio stream (fclose)
//   UniqueDir     a folder stream (closedir)
//   UniqueMapping a memory mapping (munmap)
//   UniquePtr     a pointer freed by a library's own function
#pragma once

#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <memory>

namespace vemo {

// A handle that is a plain value. Traits gives the empty value, tells a
// valid handle and closes one.
template <typename Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle get() const { return handle_; }
    bool valid() const { return Traits::valid(handle_); }
    explicit operator bool() const { return valid(); }

    Handle release()
    {
        const Handle handle = handle_;
        handle_ = Traits::empty();
        return handle;
    }
    // Closes what it holds, keeping errno, and takes `handle`.
    void reset(Handle handle = Traits::empty())
    {
        if (valid()) {
            const int saved = errno;
            Traits::close(handle_);
            errno = saved;
        }
        handle_ = handle;
    }
    // Closes now and reports whether the close succeeded.
    bool close() { return !valid() || Traits::close(release()); }

private:
    Handle handle_ = Traits::empty();
};

struct FdTraits {
    using Handle = int;
    static constexpr int empty() { return -1; }
    static bool valid(int fd) { return fd >= 0; }
    static bool close(int fd) { return ::close(fd) == 0; }
};
// A descriptor; sockets are descriptors too.
using UniqueFd = UniqueHandle<FdTraits>;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// A pointer freed by a library's function, for example
// UniquePtr<libusb_device_handle, libusb_close>.
template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* pointer) const { Free(pointer); }
};
template <typename T, auto Free>
using UniquePtr = std::unique_ptr<T, FreeWith<Free>>;

// A mapping made with mmap, given back with munmap.
class UniqueMapping {
public:
    UniqueMapping() = default;
    // Takes over `size` bytes mapped at `address` (not MAP_FAILED).
    UniqueMapping(void* address, size_t size) : address_(address), size_(size) {}
    ~UniqueMapping() { reset(); }
    UniqueMapping(UniqueMapping&& other) noexcept : size_(other.size_) { address_ = other.release(); }
    UniqueMapping& operator=(UniqueMapping&& other) noexcept
    {
        if (this != &other) {
            const size_t size = other.size_;
            reset(other.release(), size);
        }
        return *this;
    }
    UniqueMapping(const UniqueMapping&) = delete;
    UniqueMapping& operator=(const UniqueMapping&) = delete;

    void* get() const { return address_; }
    size_t size() const { return size_; }
    explicit operator bool() const { return address_ != nullptr; }

    // Gives up the mapping without unmapping it.
    void* release()
    {
        void* address = address_;
        address_ = nullptr;
        size_ = 0;
        return address;
    }
    void reset(void* address = nullptr, size_t size = 0)
    {
        if (address_)
            ::munmap(address_, size_);
        address_ = address;
        size_ = size;
    }

private:
    void* address_ = nullptr;
    size_t size_ = 0;
};

} // namespace vemo
