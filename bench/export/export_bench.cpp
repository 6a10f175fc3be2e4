// Exports 20 A4 pages at 300 dpi to TIF, PDF and OFD and compares time and
// size with Debian's tiffcp and img2pdf on the same pages. Run by hand inside
// the sandbox (the pages' temporary files live under the install root):
//   testkit/sandbox.sh -- <build>/bench/export/export_bench [pages] [keep-folder|""] [rounds]
// After a warm-up round, each round runs the export and its reference tools
// in turn; the medians and the median of the ratios, pair by pair, are
// printed with the load average. With a keep folder the exported documents
// are copied there, for comparing two builds.
//
// tiffcp is timed twice: on pages in exactly the format the export writes
// (8-bit RGB with an alpha sample, one strip per page, LZW without
// predictor, so both run the same encoder over the same bytes), and, as
// earlier rounds measured it, on 3-sample RGB pages with one row per strip.
#include "imageprcess/Libimageprocess.h"
#include "imageprcess/TiffHandler.h"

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
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

const int kPageWidth = 2480, kPageHeight = 3508;

// A document-like page: white paper, lines of dark "text", a colour photo.
QImage makePage(int index)
{
    QImage page(kPageWidth, kPageHeight, QImage::Format_RGB32);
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

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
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

// An uncompressed 8-bit RGB TIFF (three samples, one row per strip), the
// input earlier rounds gave tiffcp.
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

// The page uncompressed in the export's own layout (RGB plus alpha, one
// strip), written by the export's writer with compression off.
bool writeRawRgbaTiff(QImage& image, const QString& path)
{
    TiffHandler handler;
    return handler.saveImageToTiff({image}, path);
}

// True when both files hold the same number of pages with the same strips,
// byte for byte.
bool sameStrips(const QString& a, const QString& b, int& pages)
{
    TIFF* ta = TIFFOpen(QFile::encodeName(a).constData(), "r");
    TIFF* tb = TIFFOpen(QFile::encodeName(b).constData(), "r");
    bool same = ta && tb;
    pages = 0;
    std::vector<unsigned char> ba, bb;
    while (same) {
        const uint32_t strips = TIFFNumberOfStrips(ta);
        same = strips == TIFFNumberOfStrips(tb);
        for (uint32_t s = 0; same && s < strips; ++s) {
            const tmsize_t na = TIFFRawStripSize(ta, s), nb = TIFFRawStripSize(tb, s);
            same = na == nb && na > 0;
            if (!same)
                break;
            ba.resize(size_t(na));
            bb.resize(size_t(nb));
            same = TIFFReadRawStrip(ta, s, ba.data(), na) == na
                   && TIFFReadRawStrip(tb, s, bb.data(), nb) == nb && ba == bb;
        }
        if (!same)
            break;
        ++pages;
        const int moreA = TIFFReadDirectory(ta), moreB = TIFFReadDirectory(tb);
        if (moreA != moreB)
            same = false;
        if (!moreA)
            break;
    }
    if (ta)
        TIFFClose(ta);
    if (tb)
        TIFFClose(tb);
    return same;
}

// Starts a new peak of this process's resident memory.
void resetPeakMemory()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// This process's peak resident memory since the last reset, in MiB.
double peakMemoryMiB()
{
    double kib = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %lf", &kib) == 1)
                break;
        std::fclose(f);
    }
    return kib / 1024;
}

bool run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// Times of one road over the rounds.
struct Series {
    explicit Series(const char* what) : name(what) {}
    const char* name;
    std::vector<double> seconds;
    bool ok = true;
};

void printSeries(const Series& s, long long bytes)
{
    std::printf("  %-40s median %6.2f s (%5.2f..%5.2f) %11lld bytes%s\n", s.name, median(s.seconds),
                *std::min_element(s.seconds.begin(), s.seconds.end()),
                *std::max_element(s.seconds.begin(), s.seconds.end()), bytes, s.ok ? "" : " (FAILED)");
}

void printRatio(const char* what, const Series& a, const Series& b)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < a.seconds.size(); ++i)
        ratios.push_back(a.seconds[i] / b.seconds[i]);
    std::printf("  %-40s median %5.2f (%4.2f..%4.2f)\n", what, median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int pairs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    QTemporaryDir work;
    const QString dir = work.path();

    std::printf("%d A4 pages, %d x %d pixels at 300 dpi; %d rounds after a warm-up\n", pages, kPageWidth,
                kPageHeight, pairs);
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
    std::printf("pages taken into the list: %.2f s\n", loadSeconds);

    // What every export spends on getting the pages' images (decode and
    // adjustments), before any writing.
    bool readOk;
    const double read = secondsOf([&] {
        for (int i = 0; i < pages; ++i)
            list.endImage(list.getSaveImage(i, vemo::color_color));
        return true;
    }, readOk);
    std::printf("getting the pages' save images alone: %.2f s\n\n", read);

    // The same pages as the inputs of the reference tools.
    for (const char* sub : {"/in/rgba", "/in/rgb", "/in/jpg"})
        QDir().mkpath(dir + sub);
    for (int i = 0; i < pages; ++i) {
        const QString name = QString("page%1").arg(i, 3, 10, QChar('0'));
        QImage* page = list.getSaveImage(i, vemo::color_color);
        ok = writeRawRgbaTiff(*page, dir + "/in/rgba/" + name + ".tif")
             && writeRawRgbTiff(*page, dir + "/in/rgb/" + name + ".tif")
             && page->save(dir + "/in/jpg/" + name + ".jpg", "jpg", 100) && ok;
        list.endImage(page);
    }
    if (!ok) {
        std::printf("could not write the reference tools' inputs\n");
        return 1;
    }
    const std::string in = (dir + "/in").toStdString();
    const std::string out = dir.toStdString();
    // One strip of the page's height, as the export writes it.
    const std::string tiffcpSame = "tiffcp -c lzw -r " + std::to_string(kPageHeight) + " '" + in
                                   + "'/rgba/page*.tif '" + out + "/tiffcp-same.tif' 2>/dev/null";
    const std::string tiffcpRgb = "tiffcp -c lzw '" + in + "'/rgb/page*.tif '" + out
                                  + "/tiffcp-rgb.tif' 2>/dev/null";
    const std::string img2pdf = "img2pdf '" + in + "'/jpg/page*.jpg -o '" + out + "/img2pdf.pdf'";

    Series tif{"export TIF (LZW, RGBA, one strip a page)"};
    Series same{"tiffcp, same format (RGBA, one strip)"};
    Series rgb{"tiffcp, 3-sample RGB, a row a strip"};
    Series pdf{"export PDF"};
    Series ref{"img2pdf (JPEG q100 pages)"};
    double tifPeak = 0, pdfPeak = 0; // of the last round
    const double loadBefore = loadAverage();
    for (int round = 0; round <= pairs; ++round) {
        bool roundOk;
        double t[5];
        resetPeakMemory();
        t[0] = secondsOf([&] { list.setImageFormat(vemo::image_tif); return list.save(dir + "/doc"); }, roundOk);
        tifPeak = peakMemoryMiB();
        t[1] = secondsOf([&] { return run(tiffcpSame); }, same.ok);
        t[2] = secondsOf([&] { return run(tiffcpRgb); }, rgb.ok);
        resetPeakMemory();
        t[3] = secondsOf([&] { list.setImageFormat(vemo::image_pdf); return list.save(dir + "/doc"); }, pdf.ok);
        pdfPeak = peakMemoryMiB();
        t[4] = secondsOf([&] { return run(img2pdf); }, ref.ok);
        tif.ok = tif.ok && roundOk;
        if (round == 0)
            continue; // warm-up
        Series* all[5] = {&tif, &same, &rgb, &pdf, &ref};
        for (int i = 0; i < 5; ++i)
            all[i]->seconds.push_back(t[i]);
    }
    const double loadAfter = loadAverage();

    bool ofdOk;
    list.setImageFormat(vemo::image_ofd);
    const double ofd = secondsOf([&] { return list.save(dir + "/doc"); }, ofdOk);

    const long long tifSize = sizeOf(dir + "/doc.tif"), pdfSize = sizeOf(dir + "/doc.pdf");
    const long long ofdSize = sizeOf(dir + "/doc.ofd"), jpegSize = sizeOfAll(dir + "/in/jpg", "*.jpg");
    std::printf("load average: %.2f before, %.2f after\n", loadBefore, loadAfter);
    printSeries(tif, tifSize);
    printSeries(same, sizeOf(dir + "/tiffcp-same.tif"));
    printSeries(rgb, sizeOf(dir + "/tiffcp-rgb.tif"));
    printSeries(pdf, pdfSize);
    printSeries(ref, sizeOf(dir + "/img2pdf.pdf"));
    std::printf("  %-40s        %6.2f s %24lld bytes%s\n", "export OFD (once)", ofd, ofdSize,
                ofdOk ? "" : " (FAILED)");
    std::printf("  %-40s %34lld bytes\n", "the page JPEGs (q100) together", jpegSize);
    std::printf("peak resident memory of this process during the export: TIF %.0f MiB, PDF %.0f MiB\n",
                tifPeak, pdfPeak);

    std::printf("\nratios (export / reference), pair by pair:\n");
    printRatio("TIF time vs tiffcp, same format", tif, same);
    printRatio("TIF time vs tiffcp, 3-sample RGB", tif, rgb);
    printRatio("PDF time vs img2pdf", pdf, ref);
    std::printf("  TIF size %.3f (same format), %.3f (3-sample RGB); PDF size %.2f; OFD size %.3f (vs its JPEGs)\n",
                double(tifSize) / sizeOf(dir + "/tiffcp-same.tif"),
                double(tifSize) / sizeOf(dir + "/tiffcp-rgb.tif"),
                double(pdfSize) / sizeOf(dir + "/img2pdf.pdf"), double(ofdSize) / jpegSize);
    int comparedPages = 0;
    const bool identical = sameStrips(dir + "/doc.tif", dir + "/tiffcp-same.tif", comparedPages);
    std::printf("  TIF strips byte for byte as tiffcp's in the same format: %s (%d pages)\n",
                identical ? "yes" : "NO", comparedPages);

    const QString keep = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!keep.isEmpty()) { // an empty argument keeps nothing
        QDir().mkpath(keep);
        for (const char* name : {"doc.tif", "doc.pdf", "doc.ofd"}) {
            QFile::remove(keep + "/" + name);
            QFile::copy(dir + "/" + name, keep + "/" + name);
        }
    }
    return tif.ok && same.ok && rgb.ok && pdf.ok && ref.ok && ofdOk && identical ? 0 : 1;
}
