// Shared pieces of the OCR tests: a fake OCR program that records its
// arguments, the real Tesseract's paths, and a rendered Chinese page.
#pragma once

#include "imageprcess/OcrProgram.h"

#include <QImage>
#include <QSize>
#include <string>
#include <vector>

// A fake program under `root` (bin/vemoocr, data/vemotessdata, scan/tmp). It
// appends its arguments to a log, answers -v and --list-langs, and writes
// the recognised text or the orientation file that the test set.
class FakeOcr {
public:
    explicit FakeOcr(const std::string& root);

    void setText(const std::string& text);
    void setOsd(const std::string& osd);
    void failWith(int exitCode);    // every run
    void failOsdWith(int exitCode); // the orientation run only
    void failCall(size_t number);    // only the run with this number (from 1)

    std::vector<std::vector<std::string>> calls() const;
    QSize imageSizeSeen() const; // of the last page image it was given
    bool noRunFilesLeft() const;

    std::string root;
    vemo::OcrPaths paths;
};

// Debian's tesseract and its data, run files in `root`/scan/tmp.
vemo::OcrPaths tesseractPaths(const std::string& root);

extern const char* const kChineseText;
// kChineseText in the Chinese font, black on a white RGB32 page.
QImage renderChinesePage();

std::string withoutWhiteSpace(const std::string& text);
// No run file of the OCR program (named ocr...) is left in `dir`.
bool noRunFilesLeft(const std::string& dir);
// Mean absolute difference of the gray values of two images of one size.
double meanDifference(const QImage& a, const QImage& b);
