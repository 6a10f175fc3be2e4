// Decoding of the pipeline's own JPEG page files straight into the 32-bit
// form the steps work on, in a page buffer.
#pragma once

#include <QByteArray>
#include <QImage>

namespace ImageHelper {

// The colour JPEG in `data` as an RGB32 image with the pixels and
// resolution QImageReader gives; a null image for anything else (grayscale,
// CMYK, damaged data), which the caller then reads the usual way.
QImage DecodeColourJpeg(const QByteArray& data);

} // namespace ImageHelper
