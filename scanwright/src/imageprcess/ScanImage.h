// One scanned page: its three temporary JPEG files (as scanned, corrected,
// preview), its corrections and its read-time adjustments.
#pragma once

#include "imageprcess/ImageHelper.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace vemo {

enum GrayType {
    GrayMax = 0,      // the maximum of red, green and blue
    GrayAverage = 1,  // their average
    GrayWeighted = 2, // a weighted sum
};

// Clamps to 0..255.
int clamp(int value);

class ScanImage {
public:
    // Folder of the temporary page files of the installed program.
    static QString defaultTempDirectory();

    ScanImage();
    // Keeps the page files in `tempDirectory` instead of the installed folder.
    explicit ScanImage(const QString& tempDirectory);
    ~ScanImage();
    ScanImage(const ScanImage&) = delete;
    ScanImage& operator=(const ScanImage&) = delete;

    QString getFileName() const { return fileName; }
    QString getShowFileName() const { return showFileName; }
    QString getHandleFileName() const { return handleFileName; }

    // Takes a new page: despeckles it in place (when switched on), saves it
    // as the first file and runs the corrections.
    void setImage(QImage* image, unsigned int dpi, int quality);

    // Corrections; each change re-runs the correction pipeline.
    void setRightAngle(int angle);
    void rote90Left();
    void rote90Right();
    void setFineAngle(int angle);
    void setDeskew(bool on);
    void setResetBGColor(bool on, QRgb color);
    void setMedianBlur(bool on, int size);
    void setElimBorder(bool on);
    void setElimBorderRect(QRect rect);

    // Read-time adjustments.
    void setContract(int value);
    void setBrightness(int value);
    void setGamma(int value);
    void setOCROut(bool on);
    void setShowSize(int width, int height, bool keep);

    int getContrast() const { return contrast; }
    int getBrightness() const { return brightness; }
    int getGamma() const { return gamma; }
    int getRightAngle() const { return rightAngle; }
    int getSkewAngle() const { return skewAngle; }
    int getFineAngle() const { return fineAngle; }
    bool getDeskew() const { return deskew; }
    bool getResetBGColor() const { return resetBGColor; }
    bool getOCROut() const { return ocrOut; }
    bool getMedianBlur() const { return medianBlur; }
    int getMedianBlurSize() const { return medianBlurSize; }
    QRgb getBGColor() const { return bgColor; }
    QSize getImageSize() const { return imageSize; }
    QSize getShowSize() const { return showSize; }
    QRect getElimBorderRect() const { return elimBorderRect; }
    bool getElimBorder() const { return elimBorder || manualElimBorder; }
    int getRoteAngle() const { return rightAngle + skewAngle + fineAngle; }

    // The corrected page with the adjustments, and the preview scaled into
    // the show size; colorFormat 0 colour, 1 gray, 2 black-and-white. The
    // caller owns the result; null when the file cannot be read.
    QImage* getSaveImage(int colorFormat);
    QImage* getShowImage(int colorFormat);

    // Pixel operations on 32-bit (or 24-bit) images, in place.
    static void handleGray(QImage* image, GrayType type, double rw, double gw, double bw);
    static void handleMono(QImage* image, int gateValue);
    static void handleGamma(QImage* image, int gamma);
    static void handleContractAndBrightness(QImage* image, int contrast, int brightness);
    static int checkBytesPerPixel(QImage* image);
    static QSize keepAspectRatio(int width, int height, int maxWidth, int maxHeight);

    // Steps of the pipeline.
    void handleMedianBlur(QImage* image, int size);
    void handleResetBGColor(QImage* image, QRgb color);
    void handleDeskew(QImage* image);
    void handleElimBorder(QImage* image);
    void handleManualElimBorder(QImage* image);
    void handleRote(QImage* image, int angle, bool centreCrop);

private:
    // Settings that the correction pipeline reads.
    struct Corrections {
        int rightAngle, fineAngle;
        bool deskew, resetBGColor, elimBorder, manualElimBorder;
        QRgb bgColor;
        QRect elimBorderRect;
        bool operator==(const Corrections& o) const;
    };

    void makeFileNames();
    bool reserveFiles();
    void removeFiles();
    Corrections corrections() const;
    // Re-runs the pipeline when a page is there and the corrections differ
    // from those of its last run.
    void reprocess();
    // Runs the corrections on the first file's page: `firstFile` when given
    // (the page just written), else the file read anew.
    void preHandle(QImage firstFile = QImage());
    // Luminance of `image`: during preHandle the working image's plane,
    // made once and kept up to date by the steps that change that image;
    // otherwise made into `local`.
    ImageHelper::LumaPlane& lumaFor(const QImage& image, ImageHelper::LumaPlane& local);

    QString tempDirectory;
    QString fileName;
    QString showFileName;
    QString handleFileName;
    QSize imageSize{0, 0};
    QSize showSize{0, 0};
    int contrast = 0;
    int brightness = 0;
    int gamma = 10;
    int rightAngle = 0;
    int skewAngle = 0;
    int fineAngle = 0;
    QRect elimBorderRect;
    bool deskew = false;
    bool elimBorder = false;
    bool manualElimBorder = false;
    bool resetBGColor = false;
    bool medianBlur = false;
    bool ocrOut = false;
    int medianBlurSize = 3;
    QRgb bgColor = 0xFFFFFFFF;

    bool filesReserved = false; // the three files were created by this page
    bool hasFirstFile = false;  // setImage wrote the first file
    bool processed = false;     // `applied` holds the last pipeline's settings
    Corrections applied{};
    // What the steps of one preHandle run share about its working image.
    struct WorkMeasures {
        ImageHelper::LumaPlane luma;
        const uchar* lumaOf = nullptr; // the pixels `luma` describes; null once stale or taken
        ImageHelper::ContentRect border; // the border step's measure, made early
        const uchar* borderOf = nullptr;
    };
    WorkMeasures* shared = nullptr; // set while preHandle runs
};

} // namespace vemo
