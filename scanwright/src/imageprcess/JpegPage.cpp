/*
 * Decodes colour JPEG bytes with libjpeg into a page buffer of packed 32-bit pixels, which a
 * QImage then wraps and later frees. One decode routine serves two callers: DecodeColourJpeg
 * passes a whole byte array, and JpegEcho passes a Stream source that grows while the page is
 * written. JpegEcho sends each write on to its target and appends the accepted bytes to the Stream
 * under a mutex, while its decoder thread blocks in the Stream's fill callback until more bytes
 * arrive or the stream is ended. finish, which the destructor also runs, ends the stream, joins
 * the thread once and returns the image the thread stored. Any fatal libjpeg error longjmps back
 * into decode, which then destroys the decompressor and frees the buffer.
 */
#include "imageprcess/JpegPage.h"

#include "imageprcess/PageMemory.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>

namespace ImageHelper {

namespace {

// pub must come first: the library keeps a pointer to pub, and errorExit casts that pointer back
// to the whole struct to reach the jump buffer.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Never returns to libjpeg, which cannot go on after a fatal error; control goes back to the
// setjmp in decode instead.
[[noreturn]] void errorExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Drops the library's warnings and messages, so a damaged or cut-off page prints nothing.
void noMessage(j_common_ptr) {}

// Cleanup hook that QImage calls when the last copy of an image over a page buffer is gone; the
// buffer itself comes in as the info pointer.
void releaseImageBuffer(void* buffer)
{
    FreePageBuffer(buffer);
}

// Decodes into a fresh page buffer; true and *pixels on success. The bytes
// come from `source`, or from bytes[0, size) when it is null. Plain C
// within the jump range: nothing here has a destructor.
bool decode(jpeg_source_mgr* source, const unsigned char* bytes, unsigned long size,
            unsigned char** pixels, int* width, int* height, int* dpmX, int* dpmY)
{
    jpeg_decompress_struct info;
    ErrorManager error;
    // volatile because buffer changes after setjmp and is read in the setjmp branch; without it,
    // its value after a longjmp would be indeterminate.
    unsigned char* volatile buffer = nullptr;
    info.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = errorExit;
    error.pub.output_message = noMessage;
    // Reached a second time through errorExit when any later library call fails; the buffer, if
    // one was allocated by then, is released there.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        FreePageBuffer(buffer);
        return false;
    }
    jpeg_create_decompress(&info);
    if (source)
        info.src = source;
    else
        jpeg_mem_src(&info, bytes, size);
    // Only three-component YCbCr or RGB data passes, so grayscale and CMYK files give false. Each
    // side is at most 65536, so a buffer is at most 65536 * 4 * 65536 = 2^34 bytes.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.num_components != 3
        || (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB)
        || info.image_width == 0 || info.image_height == 0 || info.image_width > (1u << 16)
        || info.image_height > (1u << 16)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // What QImageReader asks for at its default quality, but with the
    // 32-bit pixels written by the library itself.
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    // Rows are packed with no padding, matching the width * 4 stride pageImage hands to QImage; a
    // page 2480 pixels wide gives 9920 bytes a row.
    const size_t stride = static_cast<size_t>(info.output_width) * 4;
    buffer = static_cast<unsigned char*>(AllocatePageBuffer(stride * info.output_height));
    if (!buffer) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    PrefaultPageBuffer(buffer, stride * info.output_height);
    // Reads one scanline at a time straight into its row. A return other than 1 stops the loop and
    // leaves the page incomplete.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = buffer + stride * info.output_scanline;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            break;
    }
    // Taken from info now, because info cannot be read once it is destroyed below.
    const bool complete = info.output_scanline == info.output_height;
    *width = static_cast<int>(info.output_width);
    *height = static_cast<int>(info.output_height);
    *dpmX = *dpmY = 0;
    // Unit 1 is dots per inch and unit 2 is dots per centimetre; any other unit leaves 0, so
    // pageImage keeps QImage's default. Example: 300 dpi gives int(100 * 300 / 2.54) = 11811 dots
    // per metre.
    if (info.density_unit == 1) {
        *dpmX = static_cast<int>(100. * info.X_density / 2.54);
        *dpmY = static_cast<int>(100. * info.Y_density / 2.54);
    } else if (info.density_unit == 2) {
        *dpmX = static_cast<int>(100. * info.X_density);
        *dpmY = static_cast<int>(100. * info.Y_density);
    }
    // finish is called only after every line was read; for a short page, destroy alone releases
    // the decompressor.
    if (complete)
        jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (!complete) {
        FreePageBuffer(buffer);
        return false;
    }
    *pixels = buffer;
    return true;
}

// The image over a decoded buffer, or a null one.
QImage pageImage(unsigned char* pixels, int width, int height, int dpmX, int dpmY)
{
    // The QImage does not copy the pixels. From here on it owns them and frees them through
    // releaseImageBuffer.
    QImage image(pixels, width, height, width * 4, QImage::Format_RGB32,
                 releaseImageBuffer, pixels);
    // When the image comes out null, the buffer is released here instead.
    if (image.isNull()) {
        FreePageBuffer(pixels);
        return QImage();
    }
    if (dpmX > 0)
        image.setDotsPerMeterX(dpmX);
    if (dpmY > 0)
        image.setDotsPerMeterY(dpmY);
    return image;
}

} // namespace

// Empty data is refused before libjpeg sees it.
QImage DecodeColourJpeg(const QByteArray& data)
{
    unsigned char* pixels = nullptr;
    int width = 0, height = 0, dpmX = 0, dpmY = 0;
    if (data.isEmpty()
        || !decode(nullptr, reinterpret_cast<const unsigned char*>(data.constData()),
                   static_cast<unsigned long>(data.size()), &pixels, &width, &height, &dpmX, &dpmY))
        return QImage();
    return pageImage(pixels, width, height, dpmX, dpmY);
}

// The bytes written so far, shared by the writer and the decoder. The
// decoder copies a chunk at a time, so the store may grow while it works.
class JpegEcho::Stream {
public:
    // Only fill and skip do work. Init and term are empty because the byte store lives as long as
    // the Stream, and resync uses the library's own routine.
    Stream()
    {
        link.owner = this;
        jpeg_source_mgr& source = link.source;
        source.init_source = [](j_decompress_ptr) {};
        source.fill_input_buffer = fill;
        source.skip_input_data = skip;
        source.resync_to_restart = jpeg_resync_to_restart;
        source.term_source = [](j_decompress_ptr) {};
        source.next_input_byte = nullptr;
        source.bytes_in_buffer = 0;
    }

    // Copies the bytes under the lock, then wakes the decoder if it is waiting in fill.
    void append(const char* data, qint64 size)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            bytes.append(data, static_cast<int>(size));
        }
        more.notify_one();
    }

    // After this, fill stops waiting once every stored byte has been handed out.
    void end()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
        }
        more.notify_one();
    }

    jpeg_source_mgr* source() { return &link.source; }

private:
    static constexpr int kChunk = 64 * 1024;

    // Waits for bytes past those handed out; at the end of the stream an
    // end-of-image marker, as the library's own sources do.
    static boolean fill(j_decompress_ptr info)
    {
        // Valid because source is the first member of Link, so the library's src pointer is also
        // the address of the Link.
        Stream* self = reinterpret_cast<Link*>(info->src)->owner;
        jpeg_source_mgr& source = self->link.source;
        std::unique_lock<std::mutex> lock(self->mutex);
        // Sleeps until either new bytes lie past taken or the writer has called end.
        self->more.wait(lock, [&] { return self->ended || self->bytes.size() > self->taken; });
        const int available = self->bytes.size() - self->taken;
        // Zero is possible only after end, with every byte already taken. The two-byte end marker
        // goes back with TRUE; the decoder then checks completeness by the number of scanlines.
        if (available == 0) {
            WARNMS(info, JWRN_JPEG_EOF);
            static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
            source.next_input_byte = endOfImage;
            source.bytes_in_buffer = 2;
            return TRUE;
        }
        // Hands out at most 64 KiB per call. Example: 150 KiB stored and none taken gives chunks
        // of 64, 64 and 22 KiB.
        const int n = std::min(available, kChunk);
        std::memcpy(self->chunk, self->bytes.constData() + self->taken, static_cast<size_t>(n));
        self->taken += n;
        source.next_input_byte = self->chunk;
        source.bytes_in_buffer = static_cast<size_t>(n);
        return TRUE;
    }

    // Drops count bytes and refills through fill while the count runs past the current chunk.
    // Example: skipping 100 KiB with 10 KiB buffered uses those 10, then a 64 KiB chunk, then 26
    // KiB of the next one. A count of zero or less does nothing.
    static void skip(j_decompress_ptr info, long count)
    {
        jpeg_source_mgr* src = info->src;
        while (count > static_cast<long>(src->bytes_in_buffer)) {
            count -= static_cast<long>(src->bytes_in_buffer);
            src->fill_input_buffer(info);
        }
        if (count > 0) {
            src->next_input_byte += count;
            src->bytes_in_buffer -= static_cast<size_t>(count);
        }
    }

    // The library's source, first in a plain struct that leads back here.
    struct Link {
        jpeg_source_mgr source;
        Stream* owner;
    };

    Link link;
    std::mutex mutex;
    std::condition_variable more;
    QByteArray bytes;
    // Number of bytes already copied out to the decoder; it is read and changed only under mutex.
    int taken = 0;
    bool ended = false;
    JOCTET chunk[kChunk];
};

// The decoder thread starts at once and blocks in fill until the first write. Opening the device
// write-only lets QIODevice::write reach writeData.
JpegEcho::JpegEcho(QIODevice* device) : target(device), stream(std::make_unique<Stream>())
{
    open(QIODevice::WriteOnly);
    // Only this thread writes decoded, and finish reads it only after join.
    decoder = std::thread([this] {
        unsigned char* pixels = nullptr;
        int width = 0, height = 0, dpmX = 0, dpmY = 0;
        if (decode(stream->source(), nullptr, 0, &pixels, &width, &height, &dpmX, &dpmY))
            decoded = pageImage(pixels, width, height, dpmX, dpmY);
    });
}

JpegEcho::~JpegEcho()
{
    finish();
}

qint64 JpegEcho::writeData(const char* data, qint64 size)
{
    // Only the bytes the target accepted are echoed, so the decoded page matches what reached it;
    // 0 or -1 is passed back unchanged.
    const qint64 written = target->write(data, size);
    if (written > 0)
        stream->append(data, written);
    return written;
}

QImage JpegEcho::finish()
{
    // The flag makes a second call, or the destructor's call after finish, simply return the
    // stored image. end must come before join, or the thread would wait in fill for good.
    if (!finished) {
        finished = true;
        stream->end();
        decoder.join();
    }
    return decoded;
}

} // namespace ImageHelper
