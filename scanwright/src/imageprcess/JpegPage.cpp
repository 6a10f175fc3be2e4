#include "imageprcess/JpegPage.h"

#include "imageprcess/PageMemory.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace ImageHelper {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

[[noreturn]] void errorExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void noMessage(j_common_ptr) {}

void releaseImageBuffer(void* buffer)
{
    FreePageBuffer(buffer);
}

// Decodes into a fresh page buffer; 0 and *pixels on success. Plain C
// within the jump range: nothing here has a destructor.
bool decode(const unsigned char* bytes, unsigned long size, unsigned char** pixels, int* width,
            int* height, int* dpmX, int* dpmY)
{
    jpeg_decompress_struct info;
    ErrorManager error;
    unsigned char* volatile buffer = nullptr;
    info.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = errorExit;
    error.pub.output_message = noMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        FreePageBuffer(buffer);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, size);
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
    const size_t stride = static_cast<size_t>(info.output_width) * 4;
    buffer = static_cast<unsigned char*>(AllocatePageBuffer(stride * info.output_height));
    if (!buffer) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    PrefaultPageBuffer(buffer, stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = buffer + stride * info.output_scanline;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            break;
    }
    const bool complete = info.output_scanline == info.output_height;
    *width = static_cast<int>(info.output_width);
    *height = static_cast<int>(info.output_height);
    *dpmX = *dpmY = 0;
    if (info.density_unit == 1) {
        *dpmX = static_cast<int>(100. * info.X_density / 2.54);
        *dpmY = static_cast<int>(100. * info.Y_density / 2.54);
    } else if (info.density_unit == 2) {
        *dpmX = static_cast<int>(100. * info.X_density);
        *dpmY = static_cast<int>(100. * info.Y_density);
    }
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

} // namespace

QImage DecodeColourJpeg(const QByteArray& data)
{
    unsigned char* pixels = nullptr;
    int width = 0, height = 0, dpmX = 0, dpmY = 0;
    if (data.isEmpty()
        || !decode(reinterpret_cast<const unsigned char*>(data.constData()),
                   static_cast<unsigned long>(data.size()), &pixels, &width, &height, &dpmX, &dpmY))
        return QImage();
    QImage image(pixels, width, height, width * 4, QImage::Format_RGB32,
                 releaseImageBuffer, pixels);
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

} // namespace ImageHelper
