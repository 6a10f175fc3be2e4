// Page-sized buffers. A scanned page is tens to hundreds of megabytes; a
// buffer of that size is asked for in huge pages, so that its first touch
// costs a few faults instead of tens of thousands, and it is never
// zero-filled by us when it is about to be overwritten.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ImageHelper {

// What becomes of a large buffer when it is freed: a plane-sized one may be
// kept for the next buffer that fits it; working rows go straight back.
enum class AfterUse { MayKeep, GiveBack };

// Uninitialised memory of `bytes` bytes (nullptr when out of memory); free
// it with FreePageBuffer.
void* AllocatePageBuffer(size_t bytes, AfterUse after = AfterUse::MayKeep);
void FreePageBuffer(void* buffer);

// Gives back the plane-sized buffer kept for reuse, if any: before the
// largest buffer of a page is made, so that the kept one does not add to
// the page's peak.
void ReleaseKeptBuffer();

// Maps in the memory of a buffer about to be written by one thread, on all
// cores at once: the system's first-touch work is spread instead of being
// paid row by row by the writer.
void PrefaultPageBuffer(void* buffer, size_t bytes);

// An uninitialised 32-bit image of width x height in such a buffer, rows of
// exactly 4 * width bytes; a null image when out of memory.
QImage NewPageImage(int width, int height, QImage::Format format);

// Bytes of one page plane, uninitialised, in such a buffer.
class PageBytes {
public:
    PageBytes() = default;
    explicit PageBytes(size_t size, AfterUse after = AfterUse::MayKeep);
    uint8_t* data() { return bytes.get(); }
    const uint8_t* data() const { return bytes.get(); }
    size_t size() const { return count; }
    uint8_t& operator[](size_t i) { return bytes.get()[i]; }
    uint8_t operator[](size_t i) const { return bytes.get()[i]; }

private:
    struct Free {
        void operator()(uint8_t* p) const { FreePageBuffer(p); }
    };
    std::unique_ptr<uint8_t, Free> bytes;
    size_t count = 0;
};

} // namespace ImageHelper
