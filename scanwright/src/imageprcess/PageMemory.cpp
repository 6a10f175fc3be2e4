#include "imageprcess/PageMemory.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace ImageHelper {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// Every buffer has a header before its bytes telling how it was made. A
// large buffer is a mapping of its own: freeing it hands the memory straight
// back, where the heap would keep it resident.
struct Header {
    size_t total;
    bool mapped;
};
constexpr size_t kHeader = 64;
static_assert(sizeof(Header) <= kHeader, "buffer header");

void releaseImageBuffer(void* buffer)
{
    FreePageBuffer(buffer);
}

} // namespace

void* AllocatePageBuffer(size_t bytes)
{
    const size_t total = bytes + kHeader;
    void* block = nullptr;
    const bool mapped = bytes >= kHugePage;
    if (mapped) {
        block = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            return nullptr;
        madvise(block, total, MADV_HUGEPAGE); // a hint: without it the buffer still works
    } else {
        block = std::malloc(total);
        if (!block)
            return nullptr;
    }
    *static_cast<Header*>(block) = Header{total, mapped};
    return static_cast<char*>(block) + kHeader;
}

void FreePageBuffer(void* buffer)
{
    if (!buffer)
        return;
    void* block = static_cast<char*>(buffer) - kHeader;
    const Header header = *static_cast<Header*>(block);
    if (header.mapped)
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

PageBytes::PageBytes(size_t size)
    : bytes(static_cast<uint8_t*>(AllocatePageBuffer(size))), count(bytes ? size : 0)
{
    if (!bytes)
        throw std::bad_alloc();
}

} // namespace ImageHelper
