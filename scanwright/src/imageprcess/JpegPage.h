// Decoding of the pipeline's own JPEG page files straight into the 32-bit
// form the steps work on, in a page buffer.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QImage>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ImageHelper {

// The colour JPEG in `data` as an RGB32 image with the pixels and
// resolution QImageReader gives; a null image for anything else (grayscale,
// CMYK, damaged data), which the caller then reads the usual way.
QImage DecodeColourJpeg(const QByteArray& data);

// A device that passes what is written on to `target` and decodes those
// bytes with DecodeColourJpeg's rules on a thread of its own while they
// come: a page written through it is read back by the time it is written.
class JpegEcho : public QIODevice {
public:
    explicit JpegEcho(QIODevice* target);
    ~JpegEcho() override;
    JpegEcho(const JpegEcho&) = delete;
    JpegEcho& operator=(const JpegEcho&) = delete;

    // Ends the stream and hands back the decoded page: null when the bytes
    // were no complete colour JPEG.
    QImage finish();

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    class Stream;
    QIODevice* target;
    std::unique_ptr<Stream> stream;
    std::thread decoder;
    QImage decoded;
    bool finished = false;
};

} // namespace ImageHelper
