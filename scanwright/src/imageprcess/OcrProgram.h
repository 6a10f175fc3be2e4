// Text recognition and page orientation through the OCR command-line program.
// Every run goes through the shell; each value is quoted for the shell, and the
// run's files are made with mkstemp in the temporary folder and removed after.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace vemo {

// The programs' install root.
extern const char* const kInstallRoot;

// Where the OCR program and its language data live, and the scan's
// temporary folder (the OCR runs' files and the pages' files).
struct OcrPaths {
    std::string program; // the OCR program
    std::string dataDir; // its language data, given as --tessdata-dir
    std::string tmpDir;  // the temporary folder

    // bin/vemoocr, data/vemotessdata and scan/tmp under an install root.
    static OcrPaths underRoot(const std::string& installRoot);
    static OcrPaths installed() { return underRoot(kInstallRoot); }
};

// The value in single quotes for the shell; each single quote inside becomes
// '\'' so that blanks and shell characters are taken as they are.
std::string shellQuote(const std::string& value);
std::string shellQuote(const QString& value); // UTF-8 bytes

// Formats a command line (printf conventions), logs it and runs it through the
// shell. Returns the shell's raw result, 0 for success.
int vsystemsh(const char* format, va_list args);
int systemsh(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A file made by mkstemp in a folder, open for reading and writing, removed
// (with the program's outputs named after it) when the object goes away.
class OcrRunFile {
public:
    explicit OcrRunFile(const std::string& dir);
    ~OcrRunFile();
    OcrRunFile(const OcrRunFile&) = delete;
    OcrRunFile& operator=(const OcrRunFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    std::string quoted() const { return shellQuote(path_); }
    // Names the program derives from this one (".txt", ".osd"); removed too.
    std::string derived(const char* extension);

    std::string content() const;
    // The first line up to its first NUL byte, line end included.
    std::string firstLine() const;

private:
    int fd_ = -1;
    std::string path_;
    std::string derived_[2];
};

// The angle of the first line that starts with "Rotate:" in an orientation
// file, 0 when there is none, it is no number or the file cannot be read.
int readOrientationAngle(const std::string& osdPath);
// The same from an open stream, read up to that line.
int readOrientationAngle(std::FILE* file);

// The OCR program with its paths.
class OcrProgram {
public:
    explicit OcrProgram(OcrPaths paths = OcrPaths::installed()) : paths_(std::move(paths)) {}

    const OcrPaths& paths() const { return paths_; }
    void setPaths(const OcrPaths& paths) { paths_ = paths; }

    // "-v" into a capture; `version` gets its first line. `redirect` is the
    // shell's redirection of the program's output (">" or "1>").
    bool probe(QString& version, const char* redirect) const;

    // The language names the program lists, without its heading line.
    QStringList languages() const;

    // Recognises `image` (written as JPEG with `quality`) in `language` and
    // writes its text to `outFile`, replacing it or appended to it.
    bool recognize(const QImage& image, int quality, const QString& outFile,
                   const QString& language, bool append) const;

    // Turns `image` upright in place by the program's orientation output;
    // leaves it unchanged on any failure.
    void correctOrientation(QImage* image) const;

private:
    std::string program() const { return shellQuote(paths_.program); }
    std::string dataDir() const { return shellQuote(paths_.dataDir); }

    OcrPaths paths_;
};

} // namespace vemo
