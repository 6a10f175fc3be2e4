// The page list of a scan: the pages in output order, the list-wide output
// settings, the selection, and every per-page operation of the window.
#pragma once

#include "imageprcess/OcrProgram.h"
#include "policy/profile.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

namespace vemo {

class ScanImage;

class Libimageprocess {
public:
    // `ocrPaths`: the OCR program, its data, and the temporary folder of the
    // pages and the OCR runs.
    explicit Libimageprocess(const OcrPaths& ocrPaths = OcrPaths::installed());
    ~Libimageprocess();
    Libimageprocess(const Libimageprocess&) = delete;
    Libimageprocess& operator=(const Libimageprocess&) = delete;

    void initConfig();

    // List and selection.
    int getImageCount();
    bool checkIndexValidate(int index);
    bool checkIndexInValidate(int index);
    int setSelectedIndex(int index);
    int getSelectedIndex();
    int selectNextImage();
    int selectPrevImage();
    int moveImage(int from, int to);
    int moveImageToNext(int index);
    int moveImageToPrev(int index);
    void removeImage(int index);
    void clearList();

    // Appending pages.
    void appendRGBDataImage(std::string path, int width, int height);
    void appendRGBDataImage(unsigned char* data, int width, int height);
    void appendImage(QImage* image);
    void appendImage(QString path);

    // List-wide settings.
    void setImageFormat(vemo_image_format format);
    void setMediumType(vemo_medium_type type);
    void setColorFormat(vemo_color_format format);
    void setPaperUnit(vemo_paper_unit unit);
    void setPaperSize(unsigned int width, unsigned int height);
    void setDPI(unsigned int value);
    void setQuality(int value);
    void setMultiColorOutColor(bool on);
    void setMultiColorOutGray(bool on);
    void setMultiColorOutMono(bool on);
    void setOCROut(bool on);
    void setOCRLang(QString lang);
    void setDetectOrientation(bool on);
    bool setMedianBlur(bool on, int size);
    bool setElimBorder(bool on);
    bool setResetBGColor(bool on, unsigned int color);
    bool setGammaAll(int value);

    vemo_paper_unit getPaperUnit();
    unsigned int getPaperWidth() const { return paperWidth; }
    unsigned int getPaperHeight() const { return paperHeight; }
    unsigned int getDPI() const { return dpi; }
    int getQuality() const { return quality; }
    bool getMultiColorOutColor() const { return multiColorOutColor; }
    bool getMultiColorOutGray() const { return multiColorOutGray; }
    bool getMultiColorOutMono() const { return multiColorOutMono; }
    bool getOCROut() const { return ocrOut; }
    QString getOCRLang() const { return ocrLang; }
    int getGammeAll() const { return gammaAll; }
    bool getElimBorder() const { return elimBorder; }
    bool getResetBGColor() const { return resetBGColor; }

    // Per-page operations; a bad index touches no page.
    bool setContract(int index, int value);
    bool setBrightness(int index, int value);
    bool setGamma(int index, int value);
    bool setFineAngle(int index, int value);
    bool rote90Left(int index);
    bool rote90Right(int index);
    bool setDeskew(int index, bool on);
    bool setElimBorder(int index, bool on);
    bool setResetBGColor(int index, bool on, unsigned int color);
    bool setOCROut(int index, bool on);
    void setElimBorderRect(int index, QRect rect);
    int getContract(int index);
    int getBrightness(int index);
    int getGamma(int index);
    int getRightAngle(int index);
    int getFineAngle(int index);
    bool getDeskew(int index);
    bool getElimBorder(int index);
    bool getResetBGColor(int index);
    bool getOCROut(int index);
    QSize getImageSize(int index);
    QRect getElimBorderRect(int index);

    // Images for the caller, who frees them with endImage.
    QImage* getShowImage(int index, int width, int height, vemo_color_format format);
    QImage* getShowImage(int width, int height, vemo_color_format format);
    QImage* getSaveImage(int index, vemo_color_format format);
    QImage* getSaveImage(vemo_color_format format);
    void endImage(QImage* image);

    static std::string convertQString(QString text);

    // Text recognition and orientation through the OCR program.
    int systemsh(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool getOCREnable(QString& version);
    QStringList getOCRSupportLang();
    bool ocr(int index, QString outFile, QString lang, bool append);
    bool saveImagesToTxt(QString path, int quality, QString lang);
    void correctOrientation(QImage* image);
    const OcrPaths& getOCRPaths() const { return ocrProgram.paths(); }
    void setOCRPaths(const OcrPaths& paths) { ocrProgram.setPaths(paths); }

    // Export of the pages (Libimageprocess_save.cpp): every page in the list's
    // file type and wanted colour variants; true only when every file was
    // written.
    bool save(QString path);
    bool saveImages(QString path, int quality, vemo_color_format format);
    bool saveImagesToJPG(QString path, int quality, vemo_color_format format);
    bool saveImagesToPNG(QString path, int quality, vemo_color_format format);
    bool saveImagesToBMP(QString path, int quality, vemo_color_format format);
    bool saveImagesToSingleFile(QString path, const char* format, int quality,
                                vemo_color_format color);
    bool saveImagesToTIF(QString path, int quality, vemo_color_format format);
    bool saveImagesToPDF(QString path, int quality, vemo_color_format format);
    bool saveImagesToOFD(QString path, int quality, vemo_color_format format);

private:
    // The page at a valid index, else null (with the index check's log lines).
    ScanImage* pageAt(int index);
    // Calls `apply` on every page in order; false for an empty list or at
    // the first missing page.
    template <typename Apply>
    bool applyToAllPages(Apply apply);

    std::vector<std::unique_ptr<ScanImage>> imageList;
    int selectedIndex = -1;
    vemo_image_format imageFormat = image_jpg;
    vemo_medium_type mediumType = medium_normal;
    vemo_color_format colorFormat = color_color;
    vemo_paper_unit paperUnit = unit_mm;
    unsigned int dpi = 200;
    unsigned int paperWidth = 210;
    unsigned int paperHeight = 297;
    int quality = 70;
    bool multiColorOutColor = false;
    bool multiColorOutGray = false;
    bool multiColorOutMono = false;
    bool elimBorder = false;
    bool resetBGColor = false;
    int gammaAll = 10;
    bool medianBlur = false;
    int medianBlurSize = 3;
    bool detectOrientation = false;
    bool ocrOut = false;
    QString ocrLang = "chi_sim";

    OcrProgram ocrProgram;
};

} // namespace vemo
