#include "imageprcess/PageMemory.h"

#include "imageprcess/ParallelRows.h"

#include "UniqueHandles.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace ImageHelper {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kSmallestMapping = size_t(64) << 10;

// Every buffer has a header before its bytes telling how it was made. A
// large buffer is a mapping of its own: freeing it hands the memory straight
// back, where the heap would keep it resident.
struct Header {
    size_t total;
    bool mapped;
    bool mayKeep;
};
constexpr size_t kHeader = 64;
static_assert(sizeof(Header) <= kHeader, "buffer header");

void releaseImageBuffer(void* buffer)
{
    FreePageBuffer(buffer);
}

// The last plane-sized mapping given back, kept for the next buffer that
// fits it: the gray planes of a page's steps then reuse memory that is
// already mapped in, where a fresh mapping costs a fault and a zero-fill
// per page of it. Whole pages are not kept.
constexpr size_t kSpareLimit = size_t(64) << 20;

class SpareMapping {
public:
    // A kept mapping of at least `total` bytes (and not far more), or nullptr.
    void* take(size_t total)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!kept_ || kept_.size() < total || kept_.size() / 2 > total)
            return nullptr;
        return kept_.release();
    }
    // The mappings given back are unmapped outside the lock.
    void clear()
    {
        vemo::UniqueMapping old;
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(old, kept_);
    }
    // Keeps the mapping (giving back the one kept before), or gives it back.
    void give(void* block, size_t total)
    {
        vemo::UniqueMapping old(block, total);
        if (total <= kSpareLimit) {
            std::lock_guard<std::mutex> lock(mutex_);
            std::swap(old, kept_);
        }
    }

private:
    std::mutex mutex_;
    vemo::UniqueMapping kept_;
};

SpareMapping& spare()
{
    static SpareMapping mapping;
    return mapping;
}

} // namespace

void* AllocatePageBuffer(size_t bytes, AfterUse after)
{
    const size_t total = bytes + kHeader;
    void* block = nullptr;
    const bool mayKeep = after == AfterUse::MayKeep;
    // Working rows freed by a worker thread would stay in that thread's heap.
    const bool mapped = bytes >= kHugePage || (!mayKeep && bytes >= kSmallestMapping);
    if (mapped && mayKeep && (block = spare().take(total)) != nullptr) {
        // The header keeps the kept mapping's own size.
        return static_cast<char*>(block) + kHeader;
    }
    if (mapped) {
        block = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            return nullptr;
        if (bytes >= kHugePage)
            madvise(block, total, MADV_HUGEPAGE); // a hint: without it the buffer still works
    } else {
        block = std::malloc(total);
        if (!block)
            return nullptr;
    }
    *static_cast<Header*>(block) = Header{total, mapped, mayKeep};
    return static_cast<char*>(block) + kHeader;
}

void PrefaultPageBuffer(void* buffer, size_t bytes)
{
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
    if (!buffer || bytes < kHugePage)
        return;
    char* const start = static_cast<char*>(buffer);
    const size_t chunks = (bytes + kHugePage - 1) / kHugePage;
    ParallelBands(static_cast<int>(chunks), kHugePage / 4, [&](int begin, int end) {
        char* from = start + static_cast<size_t>(begin) * kHugePage;
        char* to = start + std::min(bytes, static_cast<size_t>(end) * kHugePage);
        // madvise wants a page-aligned start; the bytes before it are in a
        // page the band before faults in.
        const size_t page = 4096;
        char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(from) + page - 1) / page * page);
        if (aligned < to && madvise(aligned, static_cast<size_t>(to - aligned), MADV_POPULATE_WRITE) == 0)
            return;
        // An older system: one written byte a page (the buffer holds nothing yet).
        for (char* p = from; p < to; p += page)
            *p = 0;
    });
}

void ReleaseKeptBuffer()
{
    spare().clear();
}

void FreePageBuffer(void* buffer)
{
    if (!buffer)
        return;
    void* block = static_cast<char*>(buffer) - kHeader;
    const Header header = *static_cast<Header*>(block);
    if (header.mapped && header.mayKeep)
        spare().give(block, header.total);
    else if (header.mapped)
        munmap(block, header.total);
    else
        std::free(block);
}

QImage NewPageImage(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0 || width > (1 << 20) || height > (1 << 20))
        return QImage();
    const size_t stride = static_cast<size_t>(width) * 4;
    void* buffer = AllocatePageBuffer(stride * static_cast<size_t>(height));
    if (!buffer)
        return QImage();
    QImage image(static_cast<uchar*>(buffer), width, height, static_cast<int>(stride), format,
                 releaseImageBuffer, buffer);
    if (image.isNull())
        FreePageBuffer(buffer);
    return image;
}

PageBytes::PageBytes(size_t size, AfterUse after)
    : bytes(static_cast<uint8_t*>(AllocatePageBuffer(size, after))), count(bytes ? size : 0)
{
    if (!bytes)
        throw std::bad_alloc();
}

} // namespace ImageHelper
