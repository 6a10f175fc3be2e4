// The page list's side of the OCR program: probe, languages, recognition of
// one page or of all pages, and orientation of incoming pages.
#include "imageprcess/Libimageprocess.h"

#include "imageprcess/ScanImage.h"

#include <QDebug>
#include <cstdarg>
#include <memory>

namespace vemo {

int Libimageprocess::systemsh(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = vsystemsh(format, args);
    va_end(args);
    return result;
}

bool Libimageprocess::getOCREnable(QString& version)
{
    if (!ocrProgram.probe(version, ">")) {
        qWarning("unsupport ocr");
        return false;
    }
    return true;
}

QStringList Libimageprocess::getOCRSupportLang()
{
    // Failure here and an empty language set both give an empty list, so a caller cannot tell them
    // apart.
    QString version;
    if (!getOCREnable(version))
        return QStringList();
    return ocrProgram.languages();
}

bool Libimageprocess::ocr(int index, QString outFile, QString lang, bool append)
{
    ScanImage* page = pageAt(index);
    if (!page)
        return false;
    // The page is always recognized from its colour save image and at quality 100, whatever the
    // list's colour format and quality settings.
    std::unique_ptr<QImage> image(page->getSaveImage(color_color));
    if (!image)
        return false;
    return ocrProgram.recognize(*image, 100, outFile, lang, append);
}

bool Libimageprocess::saveImagesToTxt(QString path, int quality, QString lang)
{
    qDebug("save images: %s ocr to text", qUtf8Printable(path));
    if (imageList.empty())
        return false;
    // For example, "scan" becomes "scan.txt", while "Scan.TXT" is kept as it is.
    if (!path.endsWith(".txt", Qt::CaseInsensitive))
        path += ".txt";
    QString version;
    // This probe passes "1>", where getOCREnable passes ">".
    if (!ocrProgram.probe(version, "1>")) {
        qWarning("system unsuport ocr");
        return false;
    }

    // Every page is tried; a page that fails makes the whole export fail.
    bool allDone = true;
    for (int j = 0; j < static_cast<int>(imageList.size()); ++j) {
        // Unlike ocr, this goes through the index-checked getSaveImage, so a bad page is logged
        // and skipped.
        std::unique_ptr<QImage> image(getSaveImage(j, color_color));
        if (!image) {
            qWarning("page %d yields no image, no text for it", j);
            allDone = false;
            continue;
        }
        // Append is passed for every page, including the first, so all pages' text goes into the
        // one file in page order.
        if (!ocrProgram.recognize(*image, quality, path, lang, true)) {
            qWarning("no text for page %d", j);
            allDone = false;
        }
    }
    return allDone;
}

void Libimageprocess::correctOrientation(QImage* image)
{
    ocrProgram.correctOrientation(image);
}

} // namespace vemo
