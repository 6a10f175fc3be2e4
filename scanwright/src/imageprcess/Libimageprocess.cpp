/*
 * Keeps an ordered list of pages, each a ScanImage held by unique_ptr, together with a selected
 * index, list-wide scan settings and per-page edits addressed by index. Pages come in from a raw
 * RGB file, an RGB buffer, a QImage or an image file, and every path ends in appendImage(QImage*).
 * That method applies the list colour mode and orientation, builds a ScanImage with the current
 * dpi, quality and median blur, then appends the page and selects it. Per-page calls go through
 * pageAt, so an index outside the list gives false, 0, nullptr or a default value. List-wide
 * setters store their value and push it to each page already present.
 */
#include "imageprcess/Libimageprocess.h"

#include "imageprcess/ScanImage.h"

#include "SafeOpen.h"

#include <QDebug>
#include <QFile>
#include <algorithm>
#include <limits>
#include <cstdio>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace vemo {

namespace {

const char* boolText(bool value) { return value ? "true" : "false"; }

// A page of this size fits an image of 32-bit pixels.
bool imageSizeFits(int width, int height)
{
    // Computed in qint64 so the product cannot overflow int. 23170 x 23170 gives 2,147,395,600
    // bytes and fits; 23171 x 23171 gives 2,147,580,964 and does not.
    return width > 0 && height > 0 && qint64(width) * height * 4 <= std::numeric_limits<int>::max();
}

} // namespace

Libimageprocess::Libimageprocess(const OcrPaths& ocrPaths) : ocrProgram(ocrPaths)
{
    // Sets every default before the object is used.
    initConfig();
}

Libimageprocess::~Libimageprocess()
{
    qDebug("delete image process");
    clearList();
}

void Libimageprocess::initConfig()
{
    selectedIndex = -1;
    imageFormat = image_jpg;
    mediumType = medium_normal;
    colorFormat = color_color;
    paperUnit = unit_mm;
    dpi = 200;
    paperWidth = 210;
    paperHeight = 297;
    quality = 70;
    multiColorOutColor = false;
    multiColorOutGray = false;
    multiColorOutMono = false;
    elimBorder = false;
    resetBGColor = false;
    gammaAll = 10;
    medianBlur = false;
    medianBlurSize = 3;
    detectOrientation = false;
    ocrOut = false;
    ocrLang = "chi_sim";
}

// ---- list and selection ----

int Libimageprocess::getImageCount()
{
    int count = static_cast<int>(imageList.size());
    qDebug() << "list size " << count;
    return count;
}

bool Libimageprocess::checkIndexValidate(int index)
{
    if (index >= 0 && index < static_cast<int>(imageList.size())) {
        qDebug("index %d is validate", index);
        return true;
    }
    qWarning("index %d is invalidate", index);
    return false;
}

bool Libimageprocess::checkIndexInValidate(int index)
{
    return !checkIndexValidate(index);
}

// Clamps into [0, count - 1], or to -1 when the list is empty. With 5 pages, 7 becomes 4 and -3
// becomes 0.
int Libimageprocess::setSelectedIndex(int index)
{
    int count = static_cast<int>(imageList.size());
    int result = index;
    if (count == 0)
        result = -1;
    else if (index < 0)
        result = 0;
    else if (index >= count)
        result = count - 1;
    qDebug("set selected index is %d, result is %d", index, result);
    selectedIndex = result;
    return result;
}

int Libimageprocess::getSelectedIndex()
{
    // Clamps the stored value again and stores the result, so an index left over from a longer
    // list is corrected when it is read.
    return setSelectedIndex(selectedIndex);
}

int Libimageprocess::selectNextImage()
{
    qDebug("select next image");
    // On the last page the selection stays there, and on the first page selectPrevImage stays at
    // 0.
    return setSelectedIndex(selectedIndex + 1);
}

int Libimageprocess::selectPrevImage()
{
    qDebug("select prev image");
    return setSelectedIndex(selectedIndex - 1);
}

// Returns 0 on success, 1 for a bad source index and 2 for a bad target index.
int Libimageprocess::moveImage(int from, int to)
{
    qDebug("move image from %d to %d", from, to);
    if (checkIndexInValidate(from)) {
        qWarning("from index %d out of array size, move failed", from);
        return 1;
    }
    if (checkIndexInValidate(to)) {
        qWarning("to index %d out of array size, move failed", to);
        return 2;
    }
    auto first = imageList.begin();
    // A single rotate moves one page and shifts the pages between by one. Example: [A,B,C,D,E]
    // with from 1 and to 3 gives [A,C,D,B,E]; from 3 and to 1 gives [A,D,B,C,E].
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
    // The selection follows the moved page.
    selectedIndex = to;
    qDebug("move success, selectedIndex change to %d", selectedIndex);
    return 0;
}

// At the ends of the int range `index` is no page: moveImage answers 1 for it
// whatever the target, so the target only must not overflow.
int Libimageprocess::moveImageToNext(int index)
{
    return moveImage(index, index == std::numeric_limits<int>::max() ? index : index + 1);
}

int Libimageprocess::moveImageToPrev(int index)
{
    return moveImage(index, index == std::numeric_limits<int>::min() ? index : index - 1);
}

void Libimageprocess::removeImage(int index)
{
    qDebug() << QString("remove image at %1").arg(index);
    if (checkIndexInValidate(index))
        return;
    imageList.erase(imageList.begin() + index);
    // The selection keeps its number, not its page, and is clamped again. Removing the selected
    // last page selects the new last one, and an empty list gives -1.
    setSelectedIndex(selectedIndex);
    qDebug("image list size is %d, selected index is %d", static_cast<int>(imageList.size()),
           selectedIndex);
}

void Libimageprocess::clearList()
{
    imageList.clear();
}

// ---- appending pages ----

void Libimageprocess::appendRGBDataImage(std::string path, int width, int height)
{
    qDebug("append RGB Data image: %s", path.c_str());
    struct stat st;
    // lstat checks the path entry itself and follows no link.
    if (lstat(path.c_str(), &st) != 0) {
        qWarning("file not exists");
        return;
    }
    // The temporary folder is shared: no link is followed, no FIFO waited on.
    safeopen::UniqueFile file = safeopen::openStream(path, nullptr);
    if (!file) {
        qWarning("file can't be opened: %s", path.c_str());
        return;
    }

    size_t expected = 0;
    std::unique_ptr<unsigned char[]> buffer;
    if (!imageSizeFits(width, height)) {
        qWarning("page size %d x %d can't be held", width, height);
    } else {
        // Three bytes per pixel (RGB888): 1700 x 2200 gives 11,220,000 bytes. This fits in int
        // because imageSizeFits already checked four bytes per pixel.
        expected = size_t(width) * size_t(height) * 3;
        // nothrow new gives null instead of throwing. The page is then dropped, but the file is
        // still removed.
        buffer.reset(new (std::nothrow) unsigned char[expected]);
        if (!buffer)
            qWarning("no memory for a page of %d x %d", width, height);
    }
    size_t read = 0;
    if (buffer) {
        read = std::fread(buffer.get(), 1, expected, file.get());
        qDebug() << "read size " << read << "size" << expected;
        if (read < expected) {
            // A short page file: the missing part of the page stays white.
            std::fill(buffer.get() + read, buffer.get() + expected, 0xFF);
            qWarning("page file %s is short: %zu of %zu bytes, the rest is white", path.c_str(),
                     read, expected);
        }
    }
    // The file is closed before it is unlinked. Past a successful open, the page file is removed
    // even when the size was refused or no memory was found.
    file.reset();
    unlink(path.c_str());

    if (buffer)
        appendRGBDataImage(buffer.get(), width, height);
}

void Libimageprocess::appendRGBDataImage(unsigned char* data, int width, int height)
{
    qDebug() << "appendImage with data:" << width << height;
    if (!data || !imageSizeFits(width, height))
        return;
    // The buffer is only wrapped, with rows of exactly width * 3 bytes. convertToFormat builds a
    // separate RGB32 image, so data only has to live for this call.
    QImage wrapped(data, width, height, width * 3, QImage::Format_RGB888);
    qDebug("convert RGB888 to RGB32");
    QImage converted = wrapped.convertToFormat(QImage::Format_RGB32);
    appendImage(&converted);
}

void Libimageprocess::appendImage(QImage* image)
{
    if (image)
        qDebug() << "appendImage width QImage: " << image->size();
    if (!image || image->isNull()) {
        qWarning("image is null");
        return;
    }
    // Gray mode uses the weights 0.3, 0.59, 0.11 and mono mode uses threshold 128. Pages that are
    // already all gray are left as they are in both modes.
    if (colorFormat == color_gray && !image->allGray())
        ScanImage::handleGray(image, GrayWeighted, 0.3, 0.59, 0.11);
    else if (colorFormat == color_mono && !image->allGray())
        ScanImage::handleMono(image, 128);

    if (detectOrientation)
        correctOrientation(image);

    // Each page gets the temporary folder of the OCR paths. It takes the list's median blur
    // setting, then its image with the current dpi and quality.
    auto page = std::make_unique<ScanImage>(QString::fromStdString(ocrProgram.paths().tmpDir));
    page->setMedianBlur(medianBlur, medianBlurSize);
    page->setImage(image, dpi, quality);
    imageList.push_back(std::move(page));
    // The newly added page becomes the selected one.
    selectedIndex = static_cast<int>(imageList.size()) - 1;
    qDebug("image list size is %d, selected index is %d", static_cast<int>(imageList.size()),
           selectedIndex);
}

void Libimageprocess::appendImage(QString path)
{
    qDebug() << "appendImage with file:" << path;
    QImage image(path);
    if (image.isNull()) {
        qWarning() << "can't load image" << path;
        return;
    }
    // Any other format is turned into RGB32, so later steps always see 32-bit pixels; ARGB32 is
    // kept as it is.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    appendImage(&image);
}

// ---- list-wide settings ----

void Libimageprocess::setImageFormat(vemo_image_format format)
{
    qDebug("set image format %d", static_cast<int>(format));
    imageFormat = format;
}

void Libimageprocess::setMediumType(vemo_medium_type type)
{
    qDebug("set medium type %d", static_cast<int>(type));
    mediumType = type;
}

void Libimageprocess::setColorFormat(vemo_color_format format)
{
    qDebug("set color format %d", static_cast<int>(format));
    colorFormat = format;
}

void Libimageprocess::setPaperUnit(vemo_paper_unit unit)
{
    qDebug("set paper unit %d", static_cast<int>(unit));
    paperUnit = unit;
}

void Libimageprocess::setPaperSize(unsigned int width, unsigned int height)
{
    // Width is clamped to 1..216 and height to 1..356, whatever the paper unit. Example: 0 becomes
    // 1, and a width of 300 becomes 216.
    paperWidth = std::min(std::max(width, 1u), 216u);
    paperHeight = std::min(std::max(height, 1u), 356u);
}

void Libimageprocess::setDPI(unsigned int value)
{
    qDebug("set dpi %d", static_cast<int>(value));
    // Example: 50 becomes 75 and 2400 becomes 1200. Only pages added later receive the new dpi,
    // through setImage.
    dpi = std::min(std::max(value, 75u), 1200u);
}

void Libimageprocess::setQuality(int value)
{
    // Out-of-range values are stored as -1: 101 becomes -1, while 0 and 100 are kept.
    quality = (value < 0 || value > 100) ? -1 : value;
}

void Libimageprocess::setMultiColorOutColor(bool on)
{
    qDebug("set multi color out color %s", boolText(on));
    multiColorOutColor = on;
}

void Libimageprocess::setMultiColorOutGray(bool on)
{
    qDebug("set multi color out gray %s", boolText(on));
    multiColorOutGray = on;
}

void Libimageprocess::setMultiColorOutMono(bool on)
{
    qDebug("set multi color out mono %s", boolText(on));
    multiColorOutMono = on;
}

void Libimageprocess::setOCROut(bool on)
{
    qDebug("set OCR out %s", boolText(on));
    ocrOut = on;
}

void Libimageprocess::setOCRLang(QString lang)
{
    qDebug("set OCR lang %s", qUtf8Printable(lang));
    ocrLang = lang;
}

void Libimageprocess::setDetectOrientation(bool on)
{
    detectOrientation = on;
}

template <typename Apply>
bool Libimageprocess::applyToAllPages(Apply apply)
{
    // Gives false for an empty list or when it meets a null page. Pages before that null page have
    // already been changed.
    if (imageList.empty())
        return false;
    for (const std::unique_ptr<ScanImage>& page : imageList) {
        if (!page)
            return false;
        apply(page.get());
    }
    return true;
}

bool Libimageprocess::setMedianBlur(bool on, int size)
{
    // Stored first, so pages added later get the setting even when no page is present now.
    medianBlur = on;
    medianBlurSize = size;
    return applyToAllPages([&](ScanImage* page) { page->setMedianBlur(on, size); });
}

bool Libimageprocess::setElimBorder(bool on)
{
    elimBorder = on;
    return applyToAllPages([&](ScanImage* page) { page->setElimBorder(on); });
}

bool Libimageprocess::setResetBGColor(bool on, unsigned int color)
{
    resetBGColor = on;
    // The colour goes only to the pages already present; the list keeps just the on/off flag.
    return applyToAllPages([&](ScanImage* page) { page->setResetBGColor(on, color); });
}

bool Libimageprocess::setGammaAll(int value)
{
    gammaAll = value;
    applyToAllPages([&](ScanImage* page) { page->setGamma(value); });
    return true;
}

vemo_paper_unit Libimageprocess::getPaperUnit()
{
    qDebug("get Paper Unit");
    return paperUnit;
}

// ---- per-page operations ----

ScanImage* Libimageprocess::pageAt(int index)
{
    // checkIndexValidate logs the result and gives nullptr for any index outside the list.
    if (!checkIndexValidate(index))
        return nullptr;
    return imageList[index].get();
}

bool Libimageprocess::setContract(int index, int value)
{
    ScanImage* page = pageAt(index);
    if (!page)
        return false;
    page->setContract(value);
    return true;
}

bool Libimageprocess::setBrightness(int index, int value)
{
    ScanImage* page = pageAt(index);
    if (!page)
        return false;
    page->setBrightness(value);
    return true;
}

bool Libimageprocess::setGamma(int index, int value)
{
    ScanImage* page = pageAt(index);
    if (!page)
        return false;
    page->setGamma(value);
    return true;
}

bool Libimageprocess::setFineAngle(int index, int value)
{
    ScanImage* page = pageAt(index);
    if (!page)
        return false;
    page->setFineAngle(value);
    return true;
}

bool Libimageprocess::rote90Left(int index)
{
    ScanImage* page = pageAt(index);
    if (!page)
        return false;
    page->rote90Left();
    return true;
}

bool Libimageprocess::rote90Right(int index)
{
    ScanImage* page = pageAt(index);
    if (!page)
        return false;
    page->rote90Right();
    return true;
}

bool Libimageprocess::setDeskew(int index, bool on)
{
    ScanImage* page = pageAt(index);
    if (!page)
        return false;
    page->setDeskew(on);
    return true;
}

bool Libimageprocess::setElimBorder(int index, bool on)
{
    ScanImage* page = pageAt(index);
    if (!page)
        return false;
    page->setElimBorder(on);
    return true;
}

bool Libimageprocess::setResetBGColor(int index, bool on, unsigned int color)
{
    ScanImage* page = pageAt(index);
    if (!page)
        return false;
    page->setResetBGColor(on, color);
    return true;
}

bool Libimageprocess::setOCROut(int index, bool on)
{
    ScanImage* page = pageAt(index);
    if (!page)
        return false;
    page->setOCROut(on);
    return true;
}

void Libimageprocess::setElimBorderRect(int index, QRect rect)
{
    if (ScanImage* page = pageAt(index))
        page->setElimBorderRect(rect);
}

int Libimageprocess::getContract(int index)
{
    ScanImage* page = pageAt(index);
    // With a bad index the getters answer 0, false, QSize(-1, -1) or a null QRect.
    return page ? page->getContrast() : 0;
}

int Libimageprocess::getBrightness(int index)
{
    ScanImage* page = pageAt(index);
    return page ? page->getBrightness() : 0;
}

int Libimageprocess::getGamma(int index)
{
    ScanImage* page = pageAt(index);
    return page ? page->getGamma() : 0;
}

int Libimageprocess::getRightAngle(int index)
{
    ScanImage* page = pageAt(index);
    return page ? page->getRightAngle() : 0;
}

int Libimageprocess::getFineAngle(int index)
{
    ScanImage* page = pageAt(index);
    return page ? page->getFineAngle() : 0;
}

bool Libimageprocess::getDeskew(int index)
{
    ScanImage* page = pageAt(index);
    return page ? page->getDeskew() : false;
}

bool Libimageprocess::getElimBorder(int index)
{
    ScanImage* page = pageAt(index);
    return page ? page->getElimBorder() : false;
}

bool Libimageprocess::getResetBGColor(int index)
{
    ScanImage* page = pageAt(index);
    return page ? page->getResetBGColor() : false;
}

bool Libimageprocess::getOCROut(int index)
{
    ScanImage* page = pageAt(index);
    return page ? page->getOCROut() : false;
}

QSize Libimageprocess::getImageSize(int index)
{
    ScanImage* page = pageAt(index);
    return page ? page->getImageSize() : QSize(-1, -1);
}

QRect Libimageprocess::getElimBorderRect(int index)
{
    ScanImage* page = pageAt(index);
    return page ? page->getElimBorderRect() : QRect();
}

// ---- images for the caller ----

QImage* Libimageprocess::getShowImage(int index, int width, int height, vemo_color_format format)
{
    if (!checkIndexValidate(index)) {
        qWarning("index validate return nullptr");
        return nullptr;
    }
    ScanImage* page = imageList[index].get();
    if (!page) {
        qWarning("scan image at %d is null", index);
        return nullptr;
    }
    // The page is given the display size before the image is requested from it.
    page->setShowSize(width, height, true);
    return page->getShowImage(format);
}

QImage* Libimageprocess::getShowImage(int width, int height, vemo_color_format format)
{
    // Uses the clamped selection; an empty list gives -1, which leads to nullptr.
    return getShowImage(getSelectedIndex(), width, height, format);
}

QImage* Libimageprocess::getSaveImage(int index, vemo_color_format format)
{
    ScanImage* page = pageAt(index);
    if (!page)
        return nullptr;
    QImage* image = page->getSaveImage(format);
    if (!image)
        return nullptr;
    // The list colour mode or the requested format can each ask for conversion, and gray wins over
    // mono. Example: a mono list asked for gray gives Indexed8.
    if (colorFormat == color_gray || format == color_gray)
        *image = image->convertToFormat(QImage::Format_Indexed8);
    else if (colorFormat == color_mono || format == color_mono)
        *image = image->convertToFormat(QImage::Format_Mono);
    return image;
}

QImage* Libimageprocess::getSaveImage(vemo_color_format format)
{
    return getSaveImage(getSelectedIndex(), format);
}

void Libimageprocess::endImage(QImage* image)
{
    // A null pointer is ignored. Any other image is deleted, so the caller must not use the
    // pointer afterwards.
    if (!image)
        return;
    delete image;
    qDebug("delete image and reset pointer to nullptr");
}

std::string Libimageprocess::convertQString(QString text)
{
    // Uses the local 8-bit encoding, as for file names handed to C library calls.
    return text.toLocal8Bit().toStdString();
}

} // namespace vemo
