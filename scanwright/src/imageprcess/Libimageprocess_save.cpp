// Export of the pages: JPG, PNG, BMP files, one multi-page TIF, PDF or OFD
// document, in the wanted colour variants.
#include "imageprcess/Libimageprocess.h"

#include "imageprcess/ParallelRows.h"
#include "imageprcess/TiffHandler.h"
#include "ofd/ofd.h"
#include "utils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace vemo {

namespace {

const char* const kColorSuffixes[] = {"_color", "_gray", "_mono"};

// Dots per inch of one side of a page image; `fallback` when it carries none.
double pageDpi(int dotsPerMeter, unsigned int fallback)
{
    return dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : double(fallback);
}

QString withExtension(const QString& path, const QString& extension)
{
    return path.endsWith(extension, Qt::CaseInsensitive) ? path : path + extension;
}

// Writes `image` with the image library's writer for `format`. True only when
// every byte reached the file: the writer does not check the flush of its
// last buffered block.
bool writeImageFile(const QImage& image, const QString& file, const char* format, int quality)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&out, format);
    writer.setQuality(quality);
    const bool written = writer.write(image) && out.flush();
    out.close();
    return written && out.error() == QFileDevice::NoError;
}

// The PDF engine ignores failed writes; a file that was written whole ends
// with the trailer's end marker.
bool endsWithPdfTrailer(const QString& path)
{
    const QByteArray marker("%%EOF\n");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    return size >= marker.size() && file.seek(size - marker.size())
           && file.read(marker.size()) == marker;
}

// Progress of the OFD writer, printed to standard output.
class callback : public ofd::ofd_callback {
public:
    void showMessage(const char* text, int code) override
    {
        std::printf("(code: %d) %s\n", code, text);
    }
    void onPosChanging(long long total, long long position, bool& cancel) override {}
    void onPosChanged(long long total, long long position) override
    {
        std::printf("progress......(%d/%d)\n", int(position), int(total));
    }
};

// Owns an image handed out by the page list and gives it back with endImage.
class PageImage {
public:
    PageImage(Libimageprocess& list, QImage* image) : list_(list), image_(image) {}
    ~PageImage() { list_.endImage(image_); }
    PageImage(const PageImage&) = delete;
    PageImage& operator=(const PageImage&) = delete;

    bool usable() const { return image_ && !image_->isNull(); }
    QImage& operator*() const { return *image_; }
    QImage* operator->() const { return image_; }

private:
    Libimageprocess& list_;
    QImage* image_;
};

// Hands out the pages' save images one after the other, in page order, and
// reads the next page on a worker thread while the caller writes the current
// one. A page read ahead but never asked for is given back on destruction.
class PagesInOrder {
public:
    PagesInOrder(Libimageprocess& list, int count, vemo_color_format format)
        : list_(list), count_(count), format_(format)
    {
        readAhead(0);
    }
    ~PagesInOrder()
    {
        if (ahead_.valid())
            list_.endImage(ahead_.get());
    }
    PagesInOrder(const PagesInOrder&) = delete;
    PagesInOrder& operator=(const PagesInOrder&) = delete;

    // The save image of the next page (as getSaveImage gives it); nullptr
    // after the last page.
    QImage* next()
    {
        if (!ahead_.valid())
            return nullptr;
        QImage* image = ahead_.get();
        readAhead(++index_);
        return image;
    }

private:
    void readAhead(int index)
    {
        if (index >= count_)
            return;
        // Read in place when no thread can be started.
        ahead_ = std::async(std::launch::async | std::launch::deferred,
                            [this, index] { return list_.getSaveImage(index, format_); });
    }

    Libimageprocess& list_;
    const int count_;
    const vemo_color_format format_;
    int index_ = 0;
    std::future<QImage*> ahead_;
};

// Encodes the pages' save images for a TIFF file on up to `workers` threads,
// ahead of the caller, and hands the encoded pages out in page order. The
// list is read by one thread at a time; each image is given back as soon as
// it is encoded. Pages not yet asked for are dropped on destruction.
class EncodedPagesInOrder {
public:
    using Page = std::unique_ptr<TiffHandler::EncodedPage>;

    EncodedPagesInOrder(Libimageprocess& list, int count, vemo_color_format format,
                        const TiffHandler& handler, int workers)
        : list_(list), count_(count), format_(format), handler_(handler)
    {
        for (int i = 0; i < std::max(workers, 1); ++i)
            encodeAhead();
    }
    ~EncodedPagesInOrder()
    {
        stop_ = true;
        for (std::future<Page>& page : ahead_)
            page.wait();
    }
    EncodedPagesInOrder(const EncodedPagesInOrder&) = delete;
    EncodedPagesInOrder& operator=(const EncodedPagesInOrder&) = delete;

    // The next page, encoded; null when it could not be read or encoded, and
    // after the last page.
    Page next()
    {
        if (ahead_.empty())
            return nullptr;
        // The next page starts once this one is done, so no more than
        // `workers` images are held at a time.
        Page page = ahead_.front().get();
        ahead_.pop_front();
        encodeAhead();
        return page;
    }

private:
    void encodeAhead()
    {
        if (started_ >= count_)
            return;
        const int index = started_++;
        // Encoded in place when no thread can be started.
        ahead_.push_back(std::async(std::launch::async | std::launch::deferred,
                                    [this, index] { return encode(index); }));
    }

    Page encode(int index)
    {
        if (stop_)
            return nullptr;
        QImage* image;
        {
            std::lock_guard<std::mutex> lock(readLock_);
            image = list_.getSaveImage(index, format_);
        }
        Page page;
        try {
            page.reset(new TiffHandler::EncodedPage);
            if (!image || !handler_.encodePage(*image, *page))
                page.reset();
        } catch (const std::bad_alloc&) {
            page.reset();
        }
        list_.endImage(image);
        return page;
    }

    Libimageprocess& list_;
    const int count_;
    const vemo_color_format format_;
    const TiffHandler& handler_;
    int started_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex readLock_;
    std::deque<std::future<Page>> ahead_;
};

// Threads that encode TIFF pages: the workers but one (which writes the
// file), at most three, so a few pages' images are held at a time.
int tiffEncoders()
{
    return std::max(1, std::min(3, ImageHelper::WorkerCount() - 1));
}

} // namespace

bool Libimageprocess::save(QString path)
{
    if (path.isEmpty())
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        return false;
    qDebug("not compass save image, because set quality before scan");

    bool written = false;
    if (!multiColorOutColor && !multiColorOutGray && !multiColorOutMono) {
        written = saveImages(path, 100, color_color);
    } else {
        // Colour allows all three outputs, gray allows gray and mono, mono only mono.
        const bool wantedFlags[] = {multiColorOutColor, multiColorOutGray, multiColorOutMono};
        std::vector<vemo_color_format> wanted;
        for (int output = int(colorFormat); output <= int(color_mono); ++output) {
            if (output >= 0 && wantedFlags[output])
                wanted.push_back(vemo_color_format(output));
        }
        bool allWritten = !wanted.empty();
        for (vemo_color_format output : wanted) {
            const QString target = wanted.size() > 1 ? path + kColorSuffixes[output] : path;
            if (!saveImages(target, 100, output))
                allWritten = false;
        }
        written = allWritten;
    }
    if (ocrOut)
        saveImagesToTxt(path, 100, "chi_sim");
    return written;
}

bool Libimageprocess::saveImages(QString path, int quality, vemo_color_format format)
{
    qDebug("save images: %s", qUtf8Printable(path));
    switch (int(imageFormat)) {
    case image_jpg:
        return saveImagesToJPG(path, quality, format);
    case image_png:
        return saveImagesToPNG(path, quality, format);
    case image_bmp:
        return saveImagesToBMP(path, quality, format);
    case image_tif:
        return saveImagesToTIF(path, quality, format);
    case image_pdf:
        return saveImagesToPDF(path, quality, format);
    case image_ofd:
        return saveImagesToOFD(path, quality, format);
    default:
        return false;
    }
}

bool Libimageprocess::saveImagesToJPG(QString path, int quality, vemo_color_format format)
{
    return saveImagesToSingleFile(path, "jpg", quality, format);
}

bool Libimageprocess::saveImagesToPNG(QString path, int quality, vemo_color_format format)
{
    return saveImagesToSingleFile(path, "png", quality, format);
}

bool Libimageprocess::saveImagesToBMP(QString path, int quality, vemo_color_format format)
{
    return saveImagesToSingleFile(path, "bmp", quality, format);
}

bool Libimageprocess::saveImagesToSingleFile(QString path, const char* format, int quality,
                                             vemo_color_format color)
{
    qDebug("save images format %s: %s", format, qUtf8Printable(path));
    const QString extension = QString(".") + format;
    const int count = int(imageList.size());
    if (count == 0) {
        qDebug("not image to save");
        return false;
    }

    auto write = [&](QImage& image, const QString& file) {
        const bool ok = writeImageFile(image, file, format, quality);
        if (ok)
            qDebug("saved image to file success: %s", qUtf8Printable(file));
        else
            qWarning("saved image to file failed: %s", qUtf8Printable(file));
        return ok;
    };

    if (count == 1) {
        PageImage image(*this, getSaveImage(color));
        if (!image.usable()) {
            qWarning("saved image to file failed: %s", qUtf8Printable(path));
            return false;
        }
        if (path.endsWith(extension, Qt::CaseInsensitive))
            return write(*image, path);
        qDebug("set dpm");
        const int dotsPerMeter = int(dpi * 39.37);
        image->setDotsPerMeterX(dotsPerMeter);
        image->setDotsPerMeterY(dotsPerMeter);
        return write(*image, path + extension);
    }

    // Every page is tried; the result says whether all were written.
    bool allWritten = true;
    const bool hasExtension = path.endsWith(extension, Qt::CaseInsensitive);
    for (int i = 0; i < count; ++i) {
        const QString suffix = QString("_%1").arg(i);
        const QString file = hasExtension
            ? path.left(path.size() - extension.size()) + suffix + path.right(extension.size())
            : path + suffix + extension;
        PageImage image(*this, getSaveImage(i, color));
        if (!image.usable()) {
            qWarning("saved image to file failed: %s", qUtf8Printable(file));
            allWritten = false;
            continue;
        }
        if (!write(*image, file))
            allWritten = false;
    }
    return allWritten;
}

bool Libimageprocess::saveImagesToTIF(QString path, int quality, vemo_color_format format)
{
    path = withExtension(path, ".tif");
    qDebug("save images format tiff: %s", qUtf8Printable(path));
    const int count = int(imageList.size());
    if (count == 0)
        return false;
    TiffHandler handler;
    handler.compression = 1;
    TIFF* tif = TiffHandler::openForWrite(path);
    if (!tif) {
        qWarning("saved image to file failed: %s", qUtf8Printable(path));
        return false;
    }

    // Pages are encoded on worker threads and appended here in order; the
    // error handler is in place before the first of them starts.
    TIFFSetErrorHandler(TIFFErrorProc);
    bool written = true;
    EncodedPagesInOrder pages(*this, count, format, handler, tiffEncoders());
    for (int i = 0; i < count && written; ++i) {
        const EncodedPagesInOrder::Page page = pages.next();
        written = page && handler.appendEncodedPage(*page, tif, i == 0);
    }
    if (TIFFFlush(tif) != 1)
        written = false;
    TIFFClose(tif);
    if (written)
        qDebug("saved image to file success: %s", qUtf8Printable(path));
    else
        qWarning("saved image to file failed: %s", qUtf8Printable(path));
    return written;
}

bool Libimageprocess::saveImagesToPDF(QString path, int quality, vemo_color_format format)
{
    qDebug("save images format pdf: %s", qUtf8Printable(path));
    const int count = int(imageList.size());
    if (count == 0)
        return false;

    QPrinter printer(QPrinter::ScreenResolution);
    const QPrinter::ColorMode previousMode = printer.colorMode();
    printer.setColorMode(QPrinter::Color);
    printer.setOutputFormat(QPrinter::PdfFormat);
    path = withExtension(path, ".pdf");
    printer.setOutputFileName(path);
    printer.setFullPage(true);
    const double pointsPerPixel = 72.0 / printer.resolution();

    QPainter painter;
    bool written = true;
    bool begun = false;
    PagesInOrder pages(*this, count, format);
    for (int i = 0; i < count && written; ++i) {
        PageImage image(*this, pages.next());
        if (!image.usable()) {
            written = false;
            break;
        }
        // The page gets its paper size from its own resolution, and the
        // image all of it with every pixel.
        const QSizeF pagePoints(image->width() * 72.0 / pageDpi(image->dotsPerMeterX(), dpi),
                                image->height() * 72.0 / pageDpi(image->dotsPerMeterY(), dpi));
        printer.setPageSize(QPageSize(pagePoints, QPageSize::Point, QString(), QPageSize::ExactMatch));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        if (!begun) {
            begun = painter.begin(&printer);
            written = begun;
        } else {
            written = printer.newPage();
        }
        if (written)
            painter.drawImage(QRectF(QPointF(0, 0), pagePoints / pointsPerPixel), *image);
    }
    if (begun && !painter.end())
        written = false;
    printer.setColorMode(previousMode);
    if (written && printer.printerState() != QPrinter::Error && endsWithPdfTrailer(path)) {
        qDebug("saved image to pdf success: %s", qUtf8Printable(path));
        return true;
    }
    qWarning("saved image to pdf failed: %s", qUtf8Printable(path));
    return false;
}

bool Libimageprocess::saveImagesToOFD(QString path, int quality, vemo_color_format format)
{
    qDebug("save images: %s ofd", qUtf8Printable(path));
    const int count = int(imageList.size());
    if (count == 0)
        return false;
    path = withExtension(path, ".ofd");

    ofd::ofd_docinfo info;
    info.dpi = uint16_t(dpi);
    info.paper_width = uint16_t(paperWidth);
    info.paper_height = uint16_t(paperHeight);
    info.creator = "Quarnel-Leafpress";
    info.creator_version = "1.0";
    callback progress;
    const std::string tmpDir = getOCRPaths().tmpDir;
    ofd::ofd_context context = ofd::init_context(&info, &progress, tmpDir.c_str());

    // One temporary JPEG for each page; all of them go at the end.
    std::vector<std::string> tmpFiles;
    for (int i = 0; i < count; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "ofd%d.jpg", i);
        tmpFiles.push_back(helper::combine_path_file(tmpDir.c_str(), file));
    }
    bool pagesAdded = true;
    PagesInOrder pages(*this, count, format);
    for (int i = 0; i < count && pagesAdded; ++i) {
        const std::string& name = tmpFiles[size_t(i)];
        qDebug("%s", name.c_str());
        PageImage image(*this, pages.next());
        ::unlink(name.c_str()); // never write through whatever is there
        pagesAdded = name.size() <= 255 && image.usable()
                     && writeImageFile(*image, QFile::decodeName(name.c_str()), "jpg", quality)
                     && ofd::add_jpeg_image(context, name.c_str()) == 0;
    }
    const int result = pagesAdded ? ofd::create_document(context, path.toUtf8().constData())
                                  : ofd::OFD_ERR_PAGE_IMAGE;
    ofd::destory_context(context);
    for (const std::string& file : tmpFiles)
        ::unlink(file.c_str());
    return result == 0;
}

} // namespace vemo
