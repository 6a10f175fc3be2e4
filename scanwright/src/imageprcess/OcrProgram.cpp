/*
 * Runs the OCR command-line program through the shell to read its version, list its languages,
 * recognise a page's text and detect a page's orientation. Each run makes its files with
 * OcrRunFile in the paths' temporary folder. Those objects remove the files, and any output names
 * registered through derived, when they go out of scope, so they must outlive the commands that
 * write them. Paths and languages are quoted with shellQuote before systemsh formats them into a
 * command and runs it.
 */
#include "imageprcess/OcrProgram.h"

#include "InstallLayout.h"
#include "SafeOpen.h"

#include <QDebug>
#include <QTransform>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace vemo {

const char* const kInstallRoot = layout::kInstallRoot;

OcrPaths OcrPaths::underRoot(const std::string& installRoot)
{
    OcrPaths paths;
    // With a root of "/r" the program is "/r/bin/vemoocr"; no slash is trimmed, so a root ending
    // in one gives a doubled slash.
    paths.program = installRoot + "/bin/vemoocr";
    paths.dataDir = installRoot + "/data/vemotessdata";
    paths.tmpDir = installRoot + "/scan/tmp";
    return paths;
}

std::string shellQuote(const std::string& value)
{
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string shellQuote(const QString& value)
{
    // The QString is converted to UTF-8 bytes, then quoted like any other string.
    return shellQuote(value.toUtf8().toStdString());
}

int vsystemsh(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    // A null buffer of size 0 makes vsnprintf return only the length needed. The copy is measured
    // because a va_list is used up by one pass, and args is still needed for the real formatting
    // below.
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return -1;
    std::vector<char> command(static_cast<size_t>(length) + 1);
    std::vsnprintf(command.data(), command.size(), format, args);

    qDebug() << "sh:" << QString::fromUtf8(command.data());
    qDebug("sh: %s", command.data());
    // std::system returns the shell's wait status rather than the exit code, so an exit code of 1
    // is not 1 here; callers only compare it with 0.
    int result = std::system(command.data());
    qDebug("result: %d", result);
    return result;
}

int systemsh(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = vsystemsh(format, args);
    va_end(args);
    return result;
}

OcrRunFile::OcrRunFile(const std::string& dir)
{
    // mkstemp needs the name to end in six X's and replaces them in place, hence the writable,
    // NUL-terminated copy.
    std::string pattern = dir + "/ocrXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ >= 0)
        path_ = name.data();
    else
        qWarning("can't create temp file in %s", dir.c_str());
}

OcrRunFile::~OcrRunFile()
{
    // A failed mkstemp leaves path_ empty and registers no derived names, so there is nothing to
    // remove.
    if (fd_ < 0)
        return;
    close(fd_);
    unlink(path_.c_str());
    for (const std::string& name : derived_) {
        if (!name.empty())
            unlink(name.c_str());
    }
}

std::string OcrRunFile::derived(const char* extension)
{
    std::string name = path_ + extension;
    // Only two distinct names fit. Asking again for an extension already held reuses its slot
    // rather than taking the second one.
    for (std::string& slot : derived_) {
        if (slot.empty() || slot == name) {
            slot = name;
            break;
        }
    }
    return name;
}

std::string OcrRunFile::content() const
{
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string OcrRunFile::firstLine() const
{
    std::string text = content();
    // Cuts at the first NUL byte: "1.0\0junk" becomes "1.0".
    text = text.substr(0, std::strlen(text.c_str()));
    size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end + 1);
}

int readOrientationAngle(std::FILE* file)
{
    char line[1024];
    while (std::fgets(line, sizeof line, file)) {
        qDebug("osd file content: %s", line);
        if (std::strncmp(line, "Rotate:", 7) != 0)
            continue;
        // Every "Rotate: " goes, in one pass; the rest is the number.
        std::string rest = line;
        const std::string prefix = "Rotate: ";
        // "Rotate: 90\n" becomes "90\n". Removing every occurrence also strips a repeated prefix.
        for (size_t at = 0; (at = rest.find(prefix, at)) != std::string::npos;)
            rest.erase(at, prefix.size());
        errno = 0;
        char* end = nullptr;
        long value = std::strtol(rest.c_str(), &end, 10);
        // Only trailing blanks and line ends may follow the number, so "90x" or an empty rest
        // gives 0.
        bool number = errno == 0 && end != rest.c_str() &&
                      std::strspn(end, " \t\r\n") == std::strlen(end);
        // C++ remainder keeps the sign: 450 gives 90, and -90 stays -90.
        return number ? static_cast<int>(value % 360) : 0; // the same turn
    }
    return 0;
}

int readOrientationAngle(const std::string& osdPath)
{
    // The temporary folder is shared: no link is followed, no FIFO waited on.
    safeopen::UniqueFile file = safeopen::openStream(osdPath, nullptr);
    // A file that cannot be opened counts as no rotation.
    return file ? readOrientationAngle(file.get()) : 0;
}

bool OcrProgram::probe(QString& version, const char* redirect) const
{
    OcrRunFile capture(paths_.tmpDir);
    if (!capture.ok())
        return false;
    // The redirection is put in unquoted, right before the quoted capture path, so "1>" sends
    // standard output into the capture file.
    if (systemsh("%s --tessdata-dir %s -v %s%s", program().c_str(), dataDir().c_str(), redirect,
                 capture.quoted().c_str()) != 0)
        return false;
    version = QString::fromUtf8(capture.firstLine().c_str());
    qDebug("ocr version: %s", qUtf8Printable(version));
    return true;
}

QStringList OcrProgram::languages() const
{
    QStringList list;
    OcrRunFile capture(paths_.tmpDir);
    if (!capture.ok())
        return list;
    // sed drops the program's first output line, the heading, before the rest is captured.
    if (systemsh("%s --tessdata-dir %s --list-langs |sed '1d' >%s", program().c_str(),
                 dataDir().c_str(), capture.quoted().c_str()) != 0)
        return list;
    safeopen::UniqueFile file(std::fopen(capture.path().c_str(), "r"));
    if (!file)
        return list;
    char line[512];
    while (std::fgets(line, sizeof line, file.get())) {
        size_t length = std::strlen(line);
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            line[--length] = '\0';
        list.append(QString::fromUtf8(line));
    }
    return list;
}

bool OcrProgram::recognize(const QImage& image, int quality, const QString& outFile,
                           const QString& language, bool append) const
{
    // A NUL byte would cut a quoted value short on the command line.
    if (outFile.contains(QChar(0)) || language.contains(QChar(0))) {
        qWarning("output file or language holds a NUL byte");
        return false;
    }
    // outputBase's own file is only a unique base name; the program writes its text beside it
    // under the same name plus ".txt".
    OcrRunFile output(paths_.tmpDir);
    OcrRunFile error(paths_.tmpDir);
    OcrRunFile pageImage(paths_.tmpDir);
    OcrRunFile outputBase(paths_.tmpDir);
    if (!output.ok() || !error.ok() || !pageImage.ok() || !outputBase.ok())
        return false;
    if (image.isNull() || !image.save(QString::fromStdString(pageImage.path()), "JPG", quality)) {
        qWarning("save [%s] failed", pageImage.path().c_str());
        return false;
    }

    // Registering the .txt name before the run means it is removed even when the run or the copy
    // fails.
    const std::string text = shellQuote(outputBase.derived(".txt"));
    if (systemsh("%s --tessdata-dir %s %s %s -l %s 1>%s 2>%s", program().c_str(),
                 dataDir().c_str(), pageImage.quoted().c_str(), outputBase.quoted().c_str(),
                 shellQuote(language).c_str(), output.quoted().c_str(),
                 error.quoted().c_str()) != 0) {
        qDebug().noquote() << QString::fromStdString(error.content());
        return false;
    }

    // append chooses >> (append to outFile) over > (replace it).
    if (systemsh(append ? "cat %s 1>>%s 2>%s" : "cat %s 1>%s 2>%s", text.c_str(),
                 shellQuote(outFile).c_str(), error.quoted().c_str()) != 0) {
        qDebug().noquote() << QString::fromStdString(error.content());
        return false;
    }
    qDebug("append ocr content to %s", qUtf8Printable(outFile));
    return true;
}

void OcrProgram::correctOrientation(QImage* image) const
{
    qDebug("correct image orientation");
    if (!image || image->isNull())
        return;
    QString version;
    // The program is checked before the page is saved, so a missing program costs no JPEG write.
    if (!probe(version, "1>")) {
        qWarning("system unsuport ocr");
        return;
    }

    OcrRunFile output(paths_.tmpDir);
    OcrRunFile error(paths_.tmpDir);
    OcrRunFile pageImage(paths_.tmpDir);
    OcrRunFile outputBase(paths_.tmpDir);
    if (!output.ok() || !error.ok() || !pageImage.ok() || !outputBase.ok())
        return;
    if (!image->save(QString::fromStdString(pageImage.path()), "JPG", 50)) {
        qWarning("save [%s] failed", pageImage.path().c_str());
        return;
    }
    // The orientation run writes outputBase's path plus ".osd"; registering that name gets it
    // removed with the run files.
    const std::string osd = outputBase.derived(".osd");
    if (systemsh("%s --tessdata-dir %s %s %s --psm 0 -l %s 1>%s 2>%s", program().c_str(),
                 dataDir().c_str(), pageImage.quoted().c_str(), outputBase.quoted().c_str(),
                 shellQuote(std::string("osd")).c_str(), output.quoted().c_str(),
                 error.quoted().c_str()) != 0) {
        qDebug().noquote() << QString::fromStdString(error.content());
        return;
    }

    qDebug("detect rotate");
    int angle = readOrientationAngle(osd);
    // 0 covers both an upright page and an unreadable or missing .osd file; either way the image
    // stays as it is.
    if (angle == 0)
        return;
    // transformed grows the result to the rotated bounds, so a 90-degree turn swaps width and
    // height.
    qDebug("need rotate %d degress to correct orientation", angle);
    *image = image->transformed(QTransform().rotate(angle), Qt::FastTransformation);
}

} // namespace vemo
