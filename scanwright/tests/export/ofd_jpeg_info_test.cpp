// get_jpeg_info: size and density from JPEG headers, and every malformed or
// short header refused without reading past the data.
#include "ofd/ofd_jpeg.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// SOI, a JFIF APP0 with the given density, optional extra segments, a frame
// header and the start of a scan.
Bytes jfif(int unit, int xDensity, int yDensity, unsigned char frameMarker = 0xC0,
           int width = 2480, int height = 3508, const Bytes& extra = {})
{
    // The fixed prefix is SOI plus a JFIF APP0 whose length 0x0010 = 16 counts its own two length
    // bytes, "JFIF\0", version 1.1, the unit byte, two big-endian 16-bit densities and two zero
    // thumbnail sizes. The prefix is therefore 20 bytes, which is why the tests treat offset 20 as
    // the first byte after APP0.
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01,
               (unsigned char)unit,
               (unsigned char)(xDensity >> 8), (unsigned char)xDensity,
               (unsigned char)(yDensity >> 8), (unsigned char)yDensity, 0x00, 0x00};
    // Extra segments sit between APP0 and the frame header, so every frame offset moves by
    // extra.size().
    b.insert(b.end(), extra.begin(), extra.end());
    // SOF length 0x11 = 17 is 2 length bytes, precision, height, width, a component count of 3 and
    // three 3-byte component specs. Height comes before width, and the casts keep only 16 bits of
    // each, so 65535 is the largest size that round-trips.
    const Bytes frame = {0xFF, frameMarker, 0x00, 0x11, 0x08,
                         (unsigned char)(height >> 8), (unsigned char)height,
                         (unsigned char)(width >> 8), (unsigned char)width, 0x03,
                         0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
    b.insert(b.end(), frame.begin(), frame.end());
    // SOS length 12 is 2 length bytes, the count, three 2-byte selectors and 3 spectral bytes. One
    // entropy byte and EOI follow so the data looks complete.
    const Bytes scan = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11,
                        0x00, 0x3F, 0x00, 0xAA, 0xFF, 0xD9};
    b.insert(b.end(), scan.begin(), scan.end());
    return b;
}

// Outputs of one get_jpeg_info call. ok stays false unless the reader accepted the data.
struct Info {
    bool ok = false;
    unsigned int width = 0, height = 0;
    int components = 0;
    double xdpi = 0, ydpi = 0;
};

// Reads from a copy of exactly `length` bytes, so any read past the end is
// caught by the address checker.
Info read(const Bytes& data, size_t length)
{
    Info info;
    // std::min lets callers ask for any prefix length. A length beyond the data just copies all of
    // it.
    std::vector<unsigned char> exact(data.begin(), data.begin() + std::min(length, data.size()));
    // An empty copy is passed as nullptr, so the zero-length prefix also exercises a null data
    // pointer.
    info.ok = ofd::get_jpeg_info(exact.empty() ? nullptr : exact.data(), exact.size(), &info.width,
                                 &info.height, &info.components, &info.xdpi, &info.ydpi);
    return info;
}

Info read(const Bytes& data) { return read(data, data.size()); }

// A DQT segment of length 5 (the length field plus 3 payload bytes), 7 bytes in all, that the
// reader must skip to reach the frame.
const Bytes kDqt = {0xFF, 0xDB, 0x00, 0x05, 0x00, 0x01, 0x02};

// Expected densities: unit 2 is per centimetre, so 118 × 2.54 = 299.72 and 40 × 2.54 = 101.6. Unit
// 0, an unknown unit, or a zero value on either axis yields 300 for that axis only; for example,
// (1, 0, 150) gives 300 and 150.
TEST(JpegInfo, SizeAndDensity)
{
    struct Case {
        const char* name;
        Bytes data;
        unsigned int width, height;
        double xdpi, ydpi;
    } cases[] = {
        {"dots per inch", jfif(1, 300, 200), 2480, 3508, 300, 200},
        {"dots per centimetre", jfif(2, 118, 118, 0xC0, 640, 480), 640, 480, 299.72, 299.72},
        {"no unit counts as 300 dpi", jfif(0, 1, 1), 2480, 3508, 300, 300},
        {"unknown unit counts as 300 dpi", jfif(7, 72, 72), 2480, 3508, 300, 300},
        {"zero density counts as 300 dpi", jfif(1, 0, 150), 2480, 3508, 300, 150},
        {"zero density per cm counts as 300 dpi", jfif(2, 40, 0), 2480, 3508, 101.6, 300},
        {"extended frame", jfif(1, 72, 72, 0xC1, 10, 20), 10, 20, 72, 72},
        {"progressive frame", jfif(1, 72, 72, 0xC2, 65535, 1), 65535, 1, 72, 72},
        {"segments before the frame", jfif(1, 96, 96, 0xC0, 33, 44, kDqt), 33, 44, 96, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Info info = read(c.data);
        ASSERT_TRUE(info.ok);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        // jfif always writes 3 components, so every case expects 3.
        EXPECT_EQ(info.components, 3);
        EXPECT_NEAR(info.xdpi, c.xdpi, 1e-9);
        EXPECT_NEAR(info.ydpi, c.ydpi, 1e-9);
    }
}

// 11811 dots per metre is 11811 × 0.0254 ≈ 299.9994 dpi. The exact 300 expected here holds only if
// the header Qt writes yields a whole 300.
TEST(JpegInfo, ReadsWhatQtWrites)
{
    QImage image(2480, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "jpg", 100));
    const Bytes data(jpeg.begin(), jpeg.end());
    const Info info = read(data);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.width, 2480u);
    EXPECT_EQ(info.height, 16u);
    EXPECT_DOUBLE_EQ(info.xdpi, 300);
    EXPECT_DOUBLE_EQ(info.ydpi, 300);
}

TEST(JpegInfo, EveryShortPrefixIsRefused)
{
    // The frame's last field read is the component count.
    const Bytes full = jfif(1, 300, 300, 0xC0, 100, 100, kDqt);
    // frameStart = 20 (SOI and APP0) + 7 (DQT) = 27. Within the frame, the component count is at
    // offset 9, after marker (0–1), length (2–3), precision (4), height (5–6) and width (7–8).
    // Prefixes up to 36 bytes must fail, and 37 bytes, ending on the count, must succeed: nothing
    // after the count is needed.
    const size_t frameStart = 20 + kDqt.size();
    for (size_t length = 0; length <= frameStart + 9; ++length)
        EXPECT_FALSE(read(full, length).ok) << "length " << length;
    EXPECT_TRUE(read(full, frameStart + 10).ok);
}

TEST(JpegInfo, MalformedHeadersAreRefused)
{
    Bytes noFrame = jfif(1, 300, 300);
    // Offset 20 is where the frame marker would start.
    noFrame.resize(20); // ends right after the APP0 segment
    Bytes notAMarker = jfif(1, 300, 300);
    notAMarker[20] = 0x00;
    Bytes zeroLength = jfif(1, 300, 300, 0xC0, 1, 1, {0xFF, 0xDB, 0x00, 0x00});
    Bytes oneLength = jfif(1, 300, 300, 0xC0, 1, 1, {0xFF, 0xDB, 0x00, 0x01});
    // Lengths 0 and 1 cannot cover their own length field. 0xFFF0 points far past the data.
    Bytes lengthPastEnd = jfif(1, 300, 300, 0xC0, 1, 1, {0xFF, 0xDB, 0xFF, 0xF0});
    Bytes firstLengthPastEnd = jfif(1, 300, 300);
    // Byte 4 is the high byte of the APP0 length, making it 0xFF10, well beyond the data.
    firstLengthPastEnd[4] = 0xFF;
    // A scan before any frame header: the walk runs into entropy data.
    Bytes scanFirst = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01,
                       1, 0, 72, 0, 72, 0, 0, 0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0x56, 0x78};
    for (const Bytes* data : {&noFrame, &notAMarker, &zeroLength, &oneLength, &lengthPastEnd,
                              &firstLengthPastEnd, &scanFirst}) {
        EXPECT_FALSE(read(*data).ok);
    }
    // Null data with a nonzero size and null output pointers must be refused, not dereferenced.
    EXPECT_FALSE(ofd::get_jpeg_info(nullptr, 100, nullptr, nullptr, nullptr, nullptr, nullptr));
}

} // namespace
