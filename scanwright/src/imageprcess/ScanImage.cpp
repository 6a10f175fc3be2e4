/*
 * ScanImage keeps one scanned page in three private temporary files: the page as scanned
 * (fileName), the processed full page (handleFileName) and a small preview (showFileName).
 * setImage reserves the files, stamps the resolution, optionally despeckles, writes the page while
 * reading it back, and hands that copy to preHandle. preHandle runs background reset, deskew and
 * automatic border crop over one shared luminance plane, then the manual crop and the rotation,
 * and writes the processed page and the preview. Each correction setter calls reprocess, which
 * reruns preHandle from fileName only when the corrections differ from those last applied.
 * getSaveImage and getShowImage apply contrast, brightness, gamma and the colour mode to a fresh
 * copy on every call, so these adjustments never reach the files.
 */
#include "imageprcess/ScanImage.h"

#include "InstallLayout.h"
#include "imageprcess/ImageData.h"
#include "imageprcess/ImageFunctions.h"
#include "imageprcess/ImageHelper.h"
#include "imageprcess/JpegPage.h"
#include "imageprcess/PageMemory.h"
#include "imageprcess/PageRotation.h"
#include "imageprcess/ParallelRows.h"
#include "imageprcess/SkewManager.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTransform>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

#ifdef __clang__
#pragma clang fp contract(off)
#endif

namespace vemo {

namespace {

const char* const kTag = "ScanImage";
// Bounds how many fresh names reserveFiles tries when names are already taken; after that many
// collisions the reservation fails.
constexpr int kReserveAttempts = 1000;

void logLine(const QString& text)
{
    qDebug().noquote() << text;
}

QString now()
{
    return QTime::currentTime().toString("HH:mm:ss.zzz");
}

// First line of a pipeline handler.
void logHandler(const char* what)
{
    // Gives lines such as "HH:mm:ss.zzz[ScanImage] handle deskew: ".
    logLine(QString::asprintf("%s[%s] %s", qPrintable(now()), kTag, what));
}

// Only these formats have 4 bytes per pixel, which crop's left * 4 offset and the banded pixel
// loops rely on.
bool is32Bit(const QImage& image)
{
    QImage::Format f = image.format();
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32
        || f == QImage::Format_ARGB32_Premultiplied;
}

// Opens a page file for reading without following a symbolic link.
bool openForReading(const QString& path, QFile& file)
{
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; O_CLOEXEC
    // keeps the descriptor out of child processes.
    int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // When QFile refuses the descriptor it has not taken ownership of it, so it is closed here by
    // hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// Returns a null image when the file cannot be opened or decoded.
QImage readImage(const QString& path)
{
    QFile file;
    if (!openForReading(path, file))
        return QImage();
    // The page files are our own colour JPEGs: those are decoded straight
    // into a page buffer, anything else the usual way.
    QByteArray data = file.readAll();
    // A null result sends the same bytes in memory to QImageReader, so the file is read only once.
    QImage image = ImageHelper::DecodeColourJpeg(data);
    if (!image.isNull())
        return image;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.read(&image);
    return image;
}

// QImageReader::size reads the header where the format allows it; an unreadable file gives an
// invalid QSize with width -1, which handleElimBorder checks for.
QSize readImageSize(const QString& path)
{
    QFile file;
    if (!openForReading(path, file))
        return QSize();
    QImageReader reader(&file);
    return reader.size();
}

// Writes a JPEG into a page file; a symbolic link in its place is refused.
// With readBack, the file's page is decoded while it is written and
// handed back there, as readImage would read it (null when it cannot).
bool writeJpeg(const QString& path, const QImage& image, int quality, QImage* readBack = nullptr)
{
    if (image.isNull())
        return false;
    // O_TRUNC overwrites the file that reserveFiles already created. Mode 0600 applies only when
    // the file is new.
    int fd = ::open(QFile::encodeName(path).constData(),
                    O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    if (!readBack) {
        QImageWriter writer(&file, "jpg");
        writer.setQuality(quality);
        return writer.write(image);
    }
    // The encoder writes through JpegEcho into the file. finish() then yields the decoded page, or
    // a null image when it cannot.
    ImageHelper::JpegEcho echo(&file);
    QImageWriter writer(&echo, "jpg");
    writer.setQuality(quality);
    const bool written = writer.write(image);
    *readBack = echo.finish();
    return written;
}

// Cleanup callback for the views made by crop. Qt calls it when the last copy of a view is gone,
// and it deletes the QImage that owns the pixels.
void releaseImage(void* info)
{
    delete static_cast<QImage*>(info);
}

// Crops the image to rect. A rectangle inside the image becomes a view of
// the same pixels (no copy); one reaching outside is copied, the outside
// filled with 0 as QImage::copy does.
void crop(QImage* image, const QRect& rect)
{
    if (image->isNull())
        return;
    if (rect == image->rect())
        return;
    // Rectangles reaching outside the image, empty ones and formats other than 32-bit take the
    // copying path.
    if (!image->rect().contains(rect) || rect.isEmpty() || !is32Bit(*image)) {
        *image = image->copy(rect);
        return;
    }
    // The full image moves to the heap so that its buffer outlives this call; releaseImage frees
    // it with the view.
    QImage* owner = new QImage(std::move(*image));
    // Address of the rectangle's first pixel. For rect (10, 20) on rows of 4000 bytes it is 20 *
    // 4000 + 10 * 4 = 80040 bytes into the buffer.
    uchar* first = owner->bits() + static_cast<size_t>(rect.top()) * owner->bytesPerLine()
        + static_cast<size_t>(rect.left()) * 4;
    // The view keeps the full image's stride, so each of its rows skips the cropped-away columns.
    QImage view(first, rect.width(), rect.height(), owner->bytesPerLine(), owner->format(),
                releaseImage, owner);
    // A QImage built on an external buffer does not take over the owner's resolution, so it is
    // copied here.
    view.setDotsPerMeterX(owner->dotsPerMeterX());
    view.setDotsPerMeterY(owner->dotsPerMeterY());
    *image = view;
}

// The content rectangle the automatic crop keeps, on a page's luminance.
ImageHelper::ContentRect contentToKeep(const ImageHelper::LumaPlane& plane)
{
    // Same detection call as in handleMedianBlur, so the despeckle and the automatic crop look at
    // the same content.
    return ImageHelper::DetectContent(plane, true, ImageHelper::BorderBandPixels(plane.dpi, 30));
}

// Origin and size are each scaled and truncated, and the right and bottom edges are derived from
// them. For example, left 10 and right 109 at ratio 0.5 give left 5 and right 5 + 50 - 1 = 54. A
// width of 1 at that ratio becomes 0, which yields an empty rectangle.
QRect scaleRect(const QRect& r, double ratio)
{
    int left = static_cast<int>(r.left() * ratio);
    int top = static_cast<int>(r.top() * ratio);
    int right = left + static_cast<int>((r.right() - r.left() + 1) * ratio) - 1;
    int bottom = top + static_cast<int>((r.bottom() - r.top() + 1) * ratio) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The preview: the page scaled to 300 pixels wide. A narrower page keeps its
// own size, so the preview never holds more pixels than the page (a page of
// 2 x 272 would otherwise become 300 x 40800).
QImage previewOf(const QImage& page)
{
    constexpr int kPreviewWidth = 300;
    if (page.width() < kPreviewWidth)
        return page;
    return page.scaledToWidth(kPreviewWidth, Qt::FastTransformation);
}

// Applies fn(b, g, r) to the first three bytes of every pixel.
template <typename Fn>
void forEachPixel(QImage* image, int bytesPerPixel, Fn fn)
{
    const int w = image->width();
    uchar* base = image->bits(); // detaches once, before the threads start
    const size_t stride = static_cast<size_t>(image->bytesPerLine());
    // The cost of each row is its width, so small images stay in one band. Each band writes only
    // its own rows, so no two threads touch the same bytes.
    ImageHelper::ParallelBands(image->height(), w, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uchar* p = base + stride * y;
            for (int x = 0; x < w; ++x, p += bytesPerPixel)
                fn(p[0], p[1], p[2]);
        }
    });
}

} // namespace

// Limits a lookup-table value to the byte range 0..255.
int clamp(int value)
{
    return value < 0 ? 0 : (value > 255 ? 255 : value);
}

// ---------------------------------------------------------------- life cycle

QString ScanImage::defaultTempDirectory()
{
    return QString::fromLatin1(layout::kScanTempDir);
}

ScanImage::ScanImage() : ScanImage(defaultTempDirectory()) {}

ScanImage::ScanImage(const QString& directory) : tempDirectory(directory)
{
    // The trailing slash lets makeFileNames append the file stem directly.
    if (!tempDirectory.endsWith('/'))
        tempDirectory += '/';
    makeFileNames();
    // When the directory does not exist yet, setImage creates it and reserves the files later.
    if (QFileInfo(tempDirectory).isDir())
        reserveFiles();
    logLine(QString::asprintf("scan image temp file name %s", qPrintable(fileName)));
    logLine(QString::asprintf("scan image temp show file name %s", qPrintable(showFileName)));
    logLine(QString::asprintf("scan image temp handle file name %s", qPrintable(handleFileName)));
}

ScanImage::~ScanImage()
{
    logLine("delete scan image");
    removeFiles();
}

void ScanImage::makeFileNames()
{
    // The stem is the time to the second plus "r" and a random 0..999, so two pages made in the
    // same second can collide. reserveFiles deals with that.
    fileName = tempDirectory + QDateTime::currentDateTime().toString("yyyyMMddHHmmss") + "r"
        + QString::number(QRandomGenerator::global()->bounded(1000));
    showFileName = fileName + "show";
    handleFileName = fileName + "handle";
}

// Creates the three files exclusively; a name that is taken (by another page
// of the same second, or anything else) is replaced by a fresh one.
bool ScanImage::reserveFiles()
{
    // Reserving happens at most once per object: the constructor and setImage may both call it.
    if (filesReserved)
        return true;
    for (int attempt = 0; attempt < kReserveAttempts; ++attempt) {
        if (attempt > 0)
            makeFileNames();
        const QString names[3] = {fileName, showFileName, handleFileName};
        int created = 0;
        for (; created < 3; ++created) {
            // O_CREAT | O_EXCL fails with EEXIST when the name exists in any form, a symbolic link
            // included. The descriptor is closed at once, since only the name is being held.
            int fd = ::open(QFile::encodeName(names[created]).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
                break;
            ::close(fd);
        }
        if (created == 3) {
            filesReserved = true;
            return true;
        }
        // errno is saved before unlink can change it.
        int error = errno;
        // A partial set from this attempt is removed, so a failed attempt leaves no files behind.
        for (int i = 0; i < created; ++i)
            ::unlink(QFile::encodeName(names[i]).constData());
        // Only a taken name is worth another try; errors such as a missing directory or
        // permissions end the reservation.
        if (error != EEXIST)
            return false;
    }
    return false;
}

void ScanImage::removeFiles()
{
    // Only files this object created are ever removed.
    if (!filesReserved)
        return;
    // unlink removes a symbolic link itself, never its target.
    for (const QString& name : {fileName, showFileName, handleFileName})
        ::unlink(QFile::encodeName(name).constData());
    filesReserved = false;
}

void ScanImage::setImage(QImage* image, unsigned int dpi, int quality)
{
    logLine(QString::asprintf("set image %s", qPrintable(fileName)));
    if (!image || image->isNull()) {
        logLine("save image failed, because image is nullptr");
        return;
    }
    // imageSize is the size as delivered. handleManualElimBorder treats elimBorderRect as being in
    // these coordinates.
    imageSize = image->size();
    QDir dir = QFileInfo(fileName).absoluteDir();
    if (!QDir().mkpath(dir.absolutePath())) {
        logLine(QString::asprintf("save image path [%s] can't make", qPrintable(dir.absolutePath())));
        return;
    }
    if (!reserveFiles()) {
        logLine("save image failed");
        return;
    }
    // Inches to metres, so 300 dpi gives roughly 11811 dots per metre.
    const int dpm = static_cast<int>(dpi * 39.37);
    image->setDotsPerMeterX(dpm);
    image->setDotsPerMeterY(dpm);
    // Despeckling happens before the write, so fileName already holds the despeckled page and
    // reprocess never repeats it.
    handleMedianBlur(image, medianBlurSize);
    // The pipeline starts from the page as the file holds it, read back
    // while it is written.
    QImage written;
    if (writeJpeg(fileName, *image, quality, &written)) {
        logLine(QString::asprintf("save image to %s ok", qPrintable(fileName)));
        hasFirstFile = true;
    } else {
        logLine("save image failed");
        // A null image makes preHandle read fileName itself.
        written = QImage();
    }
    preHandle(std::move(written));
}

// ---------------------------------------------------------------- corrections

bool ScanImage::Corrections::operator==(const Corrections& o) const
{
    return rightAngle == o.rightAngle && fineAngle == o.fineAngle && deskew == o.deskew
        && resetBGColor == o.resetBGColor && elimBorder == o.elimBorder
        && manualElimBorder == o.manualElimBorder && elimBorderRect == o.elimBorderRect
        && (!resetBGColor || bgColor == o.bgColor); // the colour matters only when used
}

// Snapshot of the fields preHandle acts on. medianBlur and its size are not among them.
ScanImage::Corrections ScanImage::corrections() const
{
    return Corrections{rightAngle, fineAngle, deskew, resetBGColor, elimBorder,
                       manualElimBorder, bgColor, elimBorderRect};
}

void ScanImage::reprocess()
{
    // Without a first file the pipeline has nothing to work on; with the
    // same corrections as last time it would write the same files again.
    if (!hasFirstFile || (processed && corrections() == applied))
        return;
    // No image is passed, so preHandle reads the page from fileName.
    preHandle();
}

void ScanImage::setRightAngle(int angle)
{
    // The C++ remainder keeps the sign, so -90 stays -90 and 450 becomes 90. Because the raw
    // values are compared, -90 and 270 count as different corrections.
    rightAngle = angle % 360;
    reprocess();
}

void ScanImage::rote90Left()
{
    setRightAngle(rightAngle - 90);
}

void ScanImage::rote90Right()
{
    setRightAngle(rightAngle + 90);
}

void ScanImage::setFineAngle(int angle)
{
    // Same sign-keeping remainder as setRightAngle.
    fineAngle = angle % 360;
    reprocess();
}

void ScanImage::setDeskew(bool on)
{
    if (deskew == on)
        return;
    deskew = on;
    reprocess();
}

void ScanImage::setResetBGColor(bool on, QRgb color)
{
    bgColor = color;
    // The colour is stored even when the flag is unchanged. A new colour with the flag already on
    // is used at the next rerun triggered by another setter, since operator== then sees the colour
    // differ.
    if (resetBGColor == on)
        return;
    resetBGColor = on;
    reprocess();
}

void ScanImage::setMedianBlur(bool on, int size)
{
    // Despeckling is done in setImage only; the corrections do not change.
    medianBlur = on;
    medianBlurSize = size;
    // Here reprocess only runs the pipeline if no page has been processed yet. Otherwise the new
    // setting first takes effect at the next setImage.
    reprocess();
}

void ScanImage::setElimBorder(bool on)
{
    elimBorder = on;
    // Turning automatic border removal on or off also leaves manual-rectangle mode.
    manualElimBorder = false;
    reprocess();
}

void ScanImage::setElimBorderRect(QRect rect)
{
    elimBorderRect = rect;
    // The rectangle is in the coordinates of imageSize, as handleManualElimBorder expects.
    manualElimBorder = true;
    reprocess();
}

void ScanImage::preHandle(QImage firstFile)
{
    QImage work = firstFile.isNull() ? readImage(fileName) : std::move(firstFile);
    // Drops any reference the parameter still holds, so work alone holds the page.
    firstFile = QImage();
    // The steps below work on 32-bit pixels.
    if (!work.isNull() && !is32Bit(work))
        work = work.convertToFormat(QImage::Format_RGB32);
    {
        // The background, deskew and border steps share one luminance plane.
        WorkMeasures measures;
        // shared points at a stack object that lives only in this block, and it is reset before
        // the block ends, so lumaFor never sees a dead plane. The order matters: deskew measures
        // the background-reset page, and the border step reuses the measurement deskew took before
        // whitening.
        shared = &measures;
        handleResetBGColor(&work, bgColor);
        handleDeskew(&work);
        handleElimBorder(&work);
        shared = nullptr;
    }
    handleManualElimBorder(&work);
    handleRote(&work, getRoteAngle(), true);
    // Taken after the steps, so applied includes the elimBorderRect that handleElimBorder has just
    // written.
    applied = corrections();
    processed = true;

    // Quality 100 for the page that getSaveImage reads back.
    writeJpeg(handleFileName, work, 100);
    QImage show = work.isNull() ? QImage() : previewOf(work);
    // The full page is released before the preview is encoded. A null page gives a null preview,
    // which writeJpeg refuses, so the failure is logged.
    work = QImage();
    if (writeJpeg(showFileName, show, 70))
        logLine(QString::asprintf("save show image to %s ok", qPrintable(showFileName)));
    else
        logLine("save show image failed");
}

// Without shared, the plane is built into the caller's local object. With it, the cached plane is
// reused while the pixel address and size match; a detach, crop or conversion changes the address
// and forces a rebuild. Matching goes by address, not content, so a step that writes pixels in
// place must update lumaOf itself.
ImageHelper::LumaPlane& ScanImage::lumaFor(const QImage& image, ImageHelper::LumaPlane& local)
{
    if (!shared) {
        local = ImageHelper::LumaPlane::FromImage(image);
        return local;
    }
    if (shared->lumaOf != image.constBits() || shared->luma.width != image.width()
        || shared->luma.height != image.height()) {
        shared->luma = ImageHelper::LumaPlane::FromImage(image);
        shared->lumaOf = image.constBits();
    }
    return shared->luma;
}

// ---------------------------------------------------------------- adjustments

void ScanImage::setContract(int value)
{
    contrast = std::max(-100, std::min(100, value));
}

void ScanImage::setBrightness(int value)
{
    brightness = std::max(-100, std::min(100, value));
}

void ScanImage::setGamma(int value)
{
    // Tenths of a gamma: 10 leaves the image unchanged and handleGamma skips it.
    gamma = std::max(1, std::min(50, value));
}

void ScanImage::setOCROut(bool on)
{
    // Only stored; nothing here reads it.
    ocrOut = on;
}

void ScanImage::setShowSize(int width, int height, bool)
{
    // Each side is clamped to 1..10000. The third argument is ignored.
    showSize = QSize(std::max(1, std::min(10000, width)), std::max(1, std::min(10000, height)));
    logLine(QString::asprintf("set show image size in (%d, %d) result is (%d, %d)", showSize.width(),
                              showSize.height(), showSize.width(), showSize.height()));
}

QImage* ScanImage::getSaveImage(int colorFormat)
{
    logLine("get save image");
    // A missing or undecodable file gives a null image with an invalid format, so the check below
    // returns nullptr. The returned image belongs to the caller.
    QImage image = readImage(handleFileName);
    if (image.format() != QImage::Format_RGB32) {
        logLine(QString::asprintf("image format is %d not RGB32", static_cast<int>(image.format())));
        return nullptr;
    }
    auto* out = new QImage(std::move(image));
    // The order is contrast and brightness, then gamma, then the colour mode: 1 is weighted gray,
    // 2 is black and white at threshold 128, and any other value keeps colour.
    handleContractAndBrightness(out, contrast, brightness);
    handleGamma(out, gamma);
    if (colorFormat == 1)
        handleGray(out, GrayWeighted, 0.3, 0.59, 0.11);
    else if (colorFormat == 2)
        handleMono(out, 128);
    return out;
}

QImage* ScanImage::getShowImage(int colorFormat)
{
    QImage image = readImage(showFileName);
    if (image.format() != QImage::Format_RGB32) {
        logLine(QString::asprintf("image format is %d not RGB32", static_cast<int>(image.format())));
        return nullptr;
    }
    // Fits the preview into showSize, which can enlarge the 300-pixel-wide preview.
    QSize size = keepAspectRatio(image.width(), image.height(), showSize.width(), showSize.height());
    auto* out = new QImage(image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    handleContractAndBrightness(out, contrast, brightness);
    handleGamma(out, gamma);
    if (colorFormat == 1)
        handleGray(out, GrayWeighted, 0.3, 0.59, 0.11);
    else if (colorFormat == 2)
        handleMono(out, 128);
    logLine(QString::asprintf("generate show image in (%d, %d)", out->width(), out->height()));
    return out;
}

// ---------------------------------------------------------------- pixel operations

QSize ScanImage::keepAspectRatio(int width, int height, int maxWidth, int maxHeight)
{
    // A zero side gives the whole box. For example, 300 x 400 into 200 x 200: h = 200 / 300 * 400
    // = 266 is over 200, so the result is 150 x 200.
    if (width == 0 || height == 0)
        return QSize(maxWidth, maxHeight);
    int h = static_cast<int>(static_cast<double>(maxWidth) / width * height);
    if (maxHeight < h)
        return QSize(static_cast<int>(static_cast<double>(maxHeight) / height * width), maxHeight);
    return QSize(maxWidth, h);
}

int ScanImage::checkBytesPerPixel(QImage* image)
{
    // Returns 0 for a null image or an unlisted format, and every caller skips work below 3.
    if (!image)
        return 0;
    const int format = static_cast<int>(image->format());
    switch (image->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        logLine(QString::asprintf("image format[%d] is xRGB", format));
        return 4;
    case QImage::Format_RGB888:
        logLine(QString::asprintf("image format[%d] is RGB", format));
        return 3;
    default:
        logLine(QString::asprintf("image format[%d] not support by image process", format));
        return 0;
    }
}

void ScanImage::handleGamma(QImage* image, int gammaValue)
{
    logLine(QString::asprintf("%s[%s] handle gamma[%d]", qPrintable(now()), kTag, gammaValue));
    if (!image) {
        logLine("skip handle gamma, because image is nullptr");
        return;
    }
    if (gammaValue == 10) {
        logLine(QString::asprintf("skip handle gamma, because gamma value is %d", gammaValue));
        return;
    }
    const int bpp = checkBytesPerPixel(image);
    if (bpp < 3) {
        logLine("skip handle gamma, because image not format xRGB.");
        return;
    }
    uchar table[256];
    for (int v = 0; v < 256; ++v) {
        // The exponent is 1 / (gamma / 10). For gamma 20, v = 64 gives sqrt(64 / 255) * 255 + 0.5
        // = 128.25, so 128; values above 10 brighten.
        int t = static_cast<int>(std::pow(v / 255.0, 1.0 / (gammaValue * 0.1)) * 255 + 0.5);
        table[v] = static_cast<uchar>(std::min(255, t));
    }
    forEachPixel(image, bpp, [&](uchar& b, uchar& g, uchar& r) {
        b = table[b];
        g = table[g];
        r = table[r];
    });
}

void ScanImage::handleContractAndBrightness(QImage* image, int c, int b)
{
    logLine(QString::asprintf("%s[%s] handle contract[%d] & brightness[%d]", qPrintable(now()), kTag, c, b));
    if (!image) {
        logLine("skip handle contract & brightness, because image is nullptr");
        return;
    }
    if (c == 0 && b == 0) {
        logLine("skip handle contract & brightness");
        return;
    }
    const int bpp = checkBytesPerPixel(image);
    if (bpp < 3) {
        logLine("skip handle contract & brightness, because image not format xRGB.");
        return;
    }
    const int w = image->width();
    const int h = image->height();
    // 64-bit sums cannot overflow: each one is at most 255 times the pixel count.
    uint64_t sum[3] = {0, 0, 0}; // blue, green, red
    for (int y = 0; y < h; ++y) {
        const uchar* p = image->constScanLine(y);
        for (int x = 0; x < w; ++x, p += bpp) {
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
        }
    }
    const double pixels = static_cast<double>(w) * h;
    int mean[3];
    for (int i = 0; i < 3; ++i)
        mean[i] = pixels > 0 ? static_cast<int>(static_cast<double>(sum[i]) / pixels) : 0;
    logLine(QString::asprintf("rgb means:(%d, %d, %d)", mean[2], mean[1], mean[0]));

    // Each channel pivots on its own mean. For mean 100 and c = 50, so fc = 1.5, x = 200 maps to
    // 100 + 150 = 250 and x = 20 maps to -20, clamped to 0. Brightness 20 raises the pivot to 120.
    const double fc = 1 + c * 0.01;
    const double fb = 1 + b * 0.01;
    uchar table[3][256];
    for (int i = 0; i < 3; ++i) {
        const int base = static_cast<int>(mean[i] * fb);
        for (int x = 0; x < 256; ++x)
            table[i][x] = static_cast<uchar>(clamp(base + static_cast<int>((x - mean[i]) * fc)));
    }
    forEachPixel(image, bpp, [&](uchar& bl, uchar& g, uchar& r) {
        bl = table[0][bl];
        g = table[1][g];
        r = table[2][r];
    });
}

void ScanImage::handleGray(QImage* image, GrayType type, double rw, double gw, double bw)
{
    logLine(QString::asprintf("%s[%s] handle Gray: type[%d], rw[%f], gw[%f], bw[%f]", qPrintable(now()),
                              kTag, static_cast<int>(type), rw, gw, bw));
    if (!image) {
        logLine("skip handle gray, because image nullptr");
        return;
    }
    const int bpp = checkBytesPerPixel(image);
    if (bpp < 3) {
        logLine("skip handle gray, because image not format xRGB.");
        return;
    }
    switch (type) {
    case GrayMax:
        forEachPixel(image, bpp, [](uchar& b, uchar& g, uchar& r) {
            uchar v = std::max(r, std::max(g, b));
            b = g = r = v;
        });
        break;
    case GrayAverage:
        forEachPixel(image, bpp, [](uchar& b, uchar& g, uchar& r) {
            // Integer division truncates: (10 + 10 + 11) / 3 = 10.
            uchar v = static_cast<uchar>((r + g + b) / 3);
            b = g = r = v;
        });
        break;
    case GrayWeighted: {
        // Products kept in tables so that every pixel adds the same terms.
        double tg[256], tr[256], tb[256];
        for (int i = 0; i < 256; ++i) {
            tg[i] = gw * i;
            tr[i] = rw * i;
            tb[i] = bw * i;
        }
        forEachPixel(image, bpp, [&](uchar& b, uchar& g, uchar& r) {
            // The sum is always formed as g, then r, then b. With contraction off at the top of
            // the file, every run gives the same bytes. For weights 0.3, 0.59, 0.11 and (r, g, b)
            // = (200, 100, 50), v = 59 + 60 + 5.5 = 124.5, truncated to 124.
            double v = tg[g] + tr[r];
            v = v + tb[b];
            uchar out = static_cast<uchar>(clamp(static_cast<int>(v)));
            b = g = r = out;
        });
        break;
    }
    default:
        // Any other type leaves the image unchanged.
        break;
    }
}

void ScanImage::handleMono(QImage* image, int gateValue)
{
    logLine(QString::asprintf("%s[%s] handle mono: gateValue[%d]", qPrintable(now()), kTag, gateValue));
    if (!image)
        return;
    const int bpp = checkBytesPerPixel(image);
    if (bpp < 3) {
        logLine("skip handle mono, because image not format xRGB.");
        return;
    }
    // The scan stops at the first pixel whose three bytes differ. An already-gray page is
    // thresholded as it is.
    bool gray = true;
    for (int y = 0; y < image->height() && gray; ++y) {
        const uchar* p = image->constScanLine(y);
        for (int x = 0; x < image->width(); ++x, p += bpp) {
            if (p[0] != p[1] || p[1] != p[2]) {
                gray = false;
                break;
            }
        }
    }
    if (!gray)
        handleGray(image, GrayWeighted, 0.3, 0.59, 0.11);
    forEachPixel(image, bpp, [gateValue](uchar& b, uchar& g, uchar& r) {
        // After the gray step all three bytes are equal, so blue stands for the pixel. The test is
        // strict: 128 becomes 0 and 129 becomes 255.
        uchar v = b > gateValue ? 255 : 0;
        b = g = r = v;
    });
}

// ---------------------------------------------------------------- pipeline steps

void ScanImage::handleMedianBlur(QImage* image, int size)
{
    // Governed by the medianBlur member; size only sets the filter.
    if (!medianBlur)
        return;
    logHandler("handle median blur");
    if (!image || image->isNull()) {
        logLine("skip handle median blur");
        return;
    }
    if (!is32Bit(*image))
        *image = image->convertToFormat(QImage::Format_RGB32);
    // The plane is built fresh here, since the shared cache exists only inside preHandle.
    ImageHelper::LumaPlane plane = ImageHelper::LumaPlane::FromImage(*image);
    ImageHelper::ContentRect keep =
        ImageHelper::DetectContent(plane, true, ImageHelper::BorderBandPixels(plane.dpi, 30));
    // No content cell: the detection copy was whitened or the page is blank;
    // despeckling against a corner rectangle would erase the page.
    if (!keep.found) {
        logLine("no content found, keep page");
        return;
    }
    ImageHelper::DespeckleWithPlane(image, plane, size, &keep.rect);
}

void ScanImage::handleResetBGColor(QImage* image, QRgb color)
{
    if (!resetBGColor)
        return;
    logHandler("handle reset background color");
    if (!image) {
        logLine("skip handle reset background color");
        return;
    }
    if (image->isNull()) {
        // A null image still goes to the helper so that the empty case is logged.
        ImageHelper::Image_ResetBackcolor(image, color, 3); // logs the empty image
        return;
    }
    ImageHelper::LumaPlane local;
    ImageHelper::LumaPlane& plane = lumaFor(*image, local);
    ImageHelper::ResetBackcolorWithPlane(image, plane, color, 3);
    if (shared)
        shared->lumaOf = image->constBits(); // writing may have detached the pixels
}

void ScanImage::handleDeskew(QImage* image)
{
    if (!deskew) {
        // A disabled deskew resets skewAngle, so no earlier measurement lingers.
        skewAngle = 0;
        return;
    }
    logHandler("handle deskew: ");
    if (!image || image->isNull()) {
        logLine("skip handle deskew");
        return;
    }
    // Gray copy of the page with a white background and a 3 mm white band.
    ImageHelper::LumaPlane gray;
    // Without shared this fills gray. With it, the cached plane is returned and gray is taken from
    // it below.
    lumaFor(*image, gray);
    if (shared) {
        // The deskew is the plane's last user but for the border step: that
        // one measures the unchanged page now, and the plane is whitened in
        // place instead of copied.
        if (elimBorder) {
            shared->border = contentToKeep(shared->luma);
            // borderOf ties the measurement to these pixels; handleElimBorder uses it only when
            // its image still has this address.
            shared->borderOf = image->constBits();
        }
        gray = std::move(shared->luma);
        // The move empties the cache, and clearing lumaOf forces a rebuild if lumaFor is called
        // again.
        shared->lumaOf = nullptr;
    }
    ImageHelper::WhitenBackgroundPlane(gray, 3);
    const bool isText = ImageFunctions::IsTextImage(gray.pixels.data(), gray.width, gray.height);
    ImageData data;
    data.Load(gray.pixels.data(), static_cast<unsigned>(gray.width), static_cast<unsigned>(gray.height), 1);
    SkewManager manager;
    double angle = 0.0;
    int skew = 0;
    // The angle is converted from radians to degrees, with the sign flipped, and truncated toward
    // zero. An angle of 0.05 gives -2.86, so -2, and magnitudes under 0.01 count as none.
    if (manager.GetSkewAngle(isText, data, angle, 0) && std::fabs(angle) >= 0.01)
        skew = static_cast<int>(std::trunc(-angle * 180 / 3.141592653589793));
    logLine(QString::asprintf("skew angle %d", skew));
    skewAngle = skew;
}

void ScanImage::handleElimBorder(QImage* image)
{
    if (!elimBorder)
        return;
    logHandler("handle elim black border");
    if (!image || image->isNull()) {
        logLine("skip handle elim black border");
        return;
    }
    const QSize first = readImageSize(fileName);
    // Ratio from the current page to the stored page, so elimBorderRect ends up in the stored
    // page's coordinates. When the file's size cannot be read, the ratio is 1.
    const double ratio = first.width() > 0 ? static_cast<double>(first.width()) / image->width() : 1.0;
    logLine("wait real handle");
    ImageHelper::ContentRect content;
    if (shared && shared->borderOf && shared->borderOf == image->constBits()) {
        content = shared->border;
    } else {
        ImageHelper::LumaPlane local;
        content = contentToKeep(lumaFor(*image, local));
    }
    // Without any content cell the page is kept whole.
    const QRect r = content.found ? content.rect : image->rect();
    // Stored before the crop. preHandle then records it in applied.
    elimBorderRect = scaleRect(r, ratio);
    crop(image, r);
}

void ScanImage::handleManualElimBorder(QImage* image)
{
    if (!manualElimBorder || !image || image->isNull() || imageSize.width() <= 0)
        return;
    // Scales elimBorderRect from imageSize coordinates to the page as it now stands.
    const double ratio = static_cast<double>(image->width()) / imageSize.width();
    crop(image, scaleRect(elimBorderRect, ratio));
}

void ScanImage::handleRote(QImage* image, int angle, bool centreCrop)
{
    logLine(QString::asprintf("%s handle rote %d", "[ScanImage]", angle));
    if (angle % 360 == 0) {
        logLine("skip handle rote");
        return;
    }
    if (!image || image->isNull())
        return;
    int w = image->width();
    int h = image->height();
    // Maps any angle into 0..359, so -90 becomes 270.
    const int d = ((angle % 360) + 360) % 360;
    // Near-quarter turns (46..134 and 226..314) swap the output size. A 45-degree turn keeps the
    // page's own width and height.
    if ((d >= 46 && d <= 134) || (d >= 226 && d <= 314))
        std::swap(w, h);
    if (centreCrop) {
        // The page is replaced by its rotation: its rows go back to the
        // system as soon as no band needs them.
        QImage fast = ImageHelper::RotateCentred(*image, d, w, h, true);
        if (!fast.isNull()) {
            *image = fast;
            return;
        }
    }
    // transformed returns the rotated page's bounding box. The source is released right after to
    // lower peak memory.
    QImage rotated = image->transformed(QTransform().rotate(d), Qt::FastTransformation);
    *image = QImage();
    if (centreCrop) {
        // The centre crop trims the bounding box back to w x h. A quarter turn has dx = dy = 0 and
        // is not cropped.
        const int dx = (rotated.width() - w) / 2;
        const int dy = (rotated.height() - h) / 2;
        if (dx != 0 || dy != 0)
            crop(&rotated, QRect(dx, dy, w, h));
    }
    // Pixels with alpha 0, the corners outside the rotated page, become opaque white. The rows are
    // handled in parallel bands.
    if (rotated.hasAlphaChannel() && is32Bit(rotated)) {
        const int rw = rotated.width();
        uchar* base = rotated.bits();
        const size_t stride = static_cast<size_t>(rotated.bytesPerLine());
        ImageHelper::ParallelBands(rotated.height(), rw, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(base + stride * y);
                for (int x = 0; x < rw; ++x) {
                    if ((line[x] >> 24) == 0)
                        line[x] = 0xFFFFFFFFu;
                }
            }
        });
    }
    *image = rotated;
}

} // namespace vemo
