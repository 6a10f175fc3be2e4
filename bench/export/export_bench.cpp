// Exports 20 A4 pages at 300 dpi to TIF, PDF and OFD and compares time and
// size with Debian's tiffcp and img2pdf on the same pages. Run by hand inside
// the sandbox (the pages' temporary files live under the install root):
//   testkit/sandbox.sh -- <build>/bench/export/export_bench [pages] [keep-folder]
// With a keep folder the exported documents are copied there, for comparing
// the bytes of two builds.
#include "imageprcess/Libimageprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A document-like page: white paper, lines of dark "text", a colour photo.
QImage makePage(int index)
{
    QImage page(2480, 3508, QImage::Format_RGB32);
    page.fill(qRgb(250, 249, 245));
    QPainter painter(&page);
    painter.setPen(Qt::NoPen);
    unsigned seed = 1234u + unsigned(index);
    auto next = [&seed]() { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7FFF; };
    for (int line = 0; line < 90; ++line) {
        const int y = 250 + line * 34;
        for (int x = 200; x < 2280;) {
            const int word = 30 + int(next() % 140);
            painter.fillRect(x, y, std::min(word, 2280 - x), 20, QColor(30, 30, 35));
            x += word + 18;
        }
    }
    QLinearGradient gradient(1300, 2900, 2200, 3350);
    gradient.setColorAt(0, QColor(200, 60, 40));
    gradient.setColorAt(1, QColor(40, 90, 210));
    painter.fillRect(1300, 2900, 900, 450, gradient);
    painter.end();
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    return page;
}

double secondsOf(const std::function<bool()>& work, bool& ok)
{
    const auto start = std::chrono::steady_clock::now();
    ok = work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long long sizeOf(const QString& path)
{
    return QFileInfo(path).size();
}

long long sizeOfAll(const QString& dir, const QString& pattern)
{
    long long total = 0;
    for (const QFileInfo& f : QDir(dir).entryInfoList({pattern}, QDir::Files))
        total += f.size();
    return total;
}

// An uncompressed 8-bit RGB TIFF (three samples), the plain input of tiffcp.
bool writeRawRgbTiff(const QImage& image, const QString& path)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(rgb.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(rgb.height()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    bool ok = true;
    for (int y = 0; y < rgb.height() && ok; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uchar*>(rgb.constScanLine(y)), uint32_t(y), 0) == 1;
    TIFFClose(tif);
    return ok;
}

void row(const char* what, double seconds, long long bytes, bool ok)
{
    std::printf("%-34s %8.2f s %12lld bytes %s\n", what, seconds, bytes, ok ? "" : "(FAILED)");
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir work;
    const QString dir = work.path();

    std::printf("%d A4 pages, 2480 x 3508 pixels at 300 dpi\n", pages);
    vemo::Libimageprocess list;
    list.setDPI(300);
    bool ok = true;
    const double loadSeconds = secondsOf([&] {
        for (int i = 0; i < pages; ++i) {
            QImage page = makePage(i);
            list.appendImage(&page);
        }
        return list.getImageCount() == pages;
    }, ok);
    std::printf("pages taken into the list: %.2f s\n\n", loadSeconds);

    // What every export spends on getting the pages' images (decode and
    // adjustments), before any writing.
    bool readOk;
    const double read = secondsOf([&] {
        for (int i = 0; i < pages; ++i)
            list.endImage(list.getSaveImage(i, vemo::color_color));
        return true;
    }, readOk);
    std::printf("getting the pages' save images alone: %.2f s\n\n", read);

    bool tifOk, pdfOk, ofdOk, tiffcpOk, img2pdfOk;
    list.setImageFormat(vemo::image_tif);
    const double tif = secondsOf([&] { return list.save(dir + "/doc"); }, tifOk);
    list.setImageFormat(vemo::image_pdf);
    const double pdf = secondsOf([&] { return list.save(dir + "/doc"); }, pdfOk);
    list.setImageFormat(vemo::image_ofd);
    const double ofd = secondsOf([&] { return list.save(dir + "/doc"); }, ofdOk);

    // The same pages as the inputs of the reference tools: uncompressed
    // single-page TIFFs for tiffcp, JPEGs (quality 100, as the export uses)
    // for img2pdf.
    QDir().mkpath(dir + "/in");
    for (int i = 0; i < pages; ++i) {
        QImage* page = list.getSaveImage(i, vemo::color_color);
        writeRawRgbTiff(*page, QString("%1/in/page%2.tif").arg(dir).arg(i, 2, 10, QChar('0')));
        page->save(QString("%1/in/page%2.jpg").arg(dir).arg(i, 2, 10, QChar('0')), "jpg", 100);
        list.endImage(page);
    }
    const std::string in = (dir + "/in").toStdString();
    const std::string out = dir.toStdString();
    const double tiffcp = secondsOf([&] {
        return std::system(("tiffcp -c lzw '" + in + "'/page*.tif '" + out + "/tiffcp.tif' 2>/dev/null").c_str()) == 0;
    }, tiffcpOk);
    const double img2pdf = secondsOf([&] {
        return std::system(("img2pdf '" + in + "'/page*.jpg -o '" + out + "/img2pdf.pdf'").c_str()) == 0;
    }, img2pdfOk);

    const long long tifSize = sizeOf(dir + "/doc.tif"), pdfSize = sizeOf(dir + "/doc.pdf");
    const long long ofdSize = sizeOf(dir + "/doc.ofd"), jpegSize = sizeOfAll(dir + "/in", "*.jpg");
    const long long tiffcpSize = sizeOf(dir + "/tiffcp.tif"), img2pdfSize = sizeOf(dir + "/img2pdf.pdf");
    row("export TIF (LZW, RGBA)", tif, tifSize, tifOk);
    row("tiffcp -c lzw (RGB)", tiffcp, tiffcpSize, tiffcpOk);
    row("export PDF", pdf, pdfSize, pdfOk);
    row("img2pdf (JPEG q100 pages)", img2pdf, img2pdfSize, img2pdfOk);
    row("export OFD", ofd, ofdSize, ofdOk);
    row("the page JPEGs (q100) together", 0, jpegSize, true);
    if (argc > 2) {
        const QString keep = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(keep);
        for (const char* name : {"doc.tif", "doc.pdf", "doc.ofd"}) {
            QFile::remove(keep + "/" + name);
            QFile::copy(dir + "/" + name, keep + "/" + name);
        }
    }
    std::printf("\nratios (export / reference):\n");
    std::printf("  TIF: time %.2f, size %.2f (vs tiffcp)\n", tif / tiffcp, double(tifSize) / tiffcpSize);
    std::printf("  PDF: time %.2f, size %.2f (vs img2pdf)\n", pdf / img2pdf, double(pdfSize) / img2pdfSize);
    std::printf("  OFD: size %.3f (vs its JPEGs), %.2f (vs img2pdf)\n", double(ofdSize) / jpegSize,
                double(ofdSize) / img2pdfSize);
    return tifOk && pdfOk && ofdOk && tiffcpOk && img2pdfOk ? 0 : 1;
}
