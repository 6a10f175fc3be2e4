/*
 * Builds the shared pieces of the OCR tests. FakeOcr writes a shell script at the program path
 * that logs each run's arguments, closing each run with an --end-- line, and takes its behaviour
 * from small control files under root (text, osd, exit, osd-exit, fail-call). The setters only
 * rewrite those files, so a change takes effect on the next run and lasts until it is rewritten.
 * calls() parses the log back into one argument list per run, and imageSizeSeen() reads the last
 * page the script copied. The free functions give the real Tesseract paths, render a known Chinese
 * page, and compare results.
 */
#include "ocr_fixtures.h"

#include "testkit.h"

#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QStringList>
#include <cstdlib>
#include <dirent.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// The path goes through shellQuote, so the blanks, quotes and $ in the test roots reach mkdir
// literally; -p also creates the parents. A nonzero status throws, which fails the constructor of
// whichever fixture called it.
void makeFolders(const std::string& path)
{
    if (system(("mkdir -p " + vemo::shellQuote(path)).c_str()) != 0)
        throw std::runtime_error("cannot create " + path);
}

} // namespace

// The folders are made first because writeFile into bin would fail without them; the paths come
// from OcrPaths::underRoot, the same function the code under test is given, so the script lands
// where OcrProgram looks for it.
FakeOcr::FakeOcr(const std::string& rootFolder) : root(rootFolder), paths(vemo::OcrPaths::underRoot(rootFolder))
{
    makeFolders(root + "/bin");
    makeFolders(paths.dataDir);
    makeFolders(paths.tmpDir);
    // The script logs before anything else, so even failing runs appear in calls(). grep counts
    // --end-- lines including the current run, so a fail-call of 3 makes the third logged run exit
    // 4. The third argument picks the mode; otherwise it is the image and the fourth is the output
    // base, which gets .osd when the fifth is --psm and .txt otherwise.
    const std::string script =
        "#!/bin/sh\n"
        "root=" + vemo::shellQuote(root) + "\n"
        "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo --end--; } >>\"$root/args.log\"\n"
        "code=$(cat \"$root/exit\" 2>/dev/null || echo 0)\n"
        "[ \"$code\" = 0 ] || { echo 'fake failure' >&2; exit \"$code\"; }\n"
        "[ \"$(grep -c -- --end-- \"$root/args.log\")\" != \"$(cat \"$root/fail-call\" 2>/dev/null)\" ] || exit 4\n"
        "case \"$3\" in\n"
        "  -v) echo 'fake-ocr 1.0'; echo 'second line'; exit 0;;\n"
        "  --list-langs) echo \"List of available languages in \\\"$2/\\\" (2):\"; echo chi_sim; echo osd; exit 0;;\n"
        "esac\n"
        "cp \"$3\" \"$root/last-image.jpg\"\n"
        "if [ \"$5\" = --psm ]; then\n"
        "  code=$(cat \"$root/osd-exit\" 2>/dev/null || echo 0)\n"
        "  [ \"$code\" = 0 ] || exit \"$code\"\n"
        "  cp \"$root/osd\" \"$4.osd\"\n"
        "else\n"
        "  cp \"$root/text\" \"$4.txt\"\n"
        "fi\n";
    // Without mode 0755 the script could not be started by the code under test, and every run
    // would fail for that reason instead of the one the test set.
    if (!testkit::writeFile(paths.program, script) || chmod(paths.program.c_str(), 0755) != 0)
        throw std::runtime_error("cannot write the fake program");
    // Both control files exist from the start, so the script's cp always has a source and an unset
    // text gives an empty .txt instead of a failed copy.
    setText("");
    setOsd("");
}

void FakeOcr::setText(const std::string& text) { testkit::writeFile(root + "/text", text); }
void FakeOcr::setOsd(const std::string& osd) { testkit::writeFile(root + "/osd", osd); }
// The script only fails when the stored code differs from 0, so failWith(0) switches failing off
// again.
void FakeOcr::failWith(int exitCode) { testkit::writeFile(root + "/exit", std::to_string(exitCode)); }
void FakeOcr::failCall(size_t number) { testkit::writeFile(root + "/fail-call", std::to_string(number)); }
void FakeOcr::failOsdWith(int exitCode) { testkit::writeFile(root + "/osd-exit", std::to_string(exitCode)); }

// A trailing run without its --end-- marker is dropped; an argument holding a newline would show
// up as two entries, since the log keeps one per line.
std::vector<std::vector<std::string>> FakeOcr::calls() const
{
    std::vector<std::vector<std::string>> result;
    std::istringstream log(testkit::readFile(root + "/args.log"));
    std::vector<std::string> call;
    for (std::string line; std::getline(log, line);) {
        if (line == "--end--") {
            result.push_back(call);
            call.clear();
        } else {
            call.push_back(line);
        }
    }
    return result;
}

QSize FakeOcr::imageSizeSeen() const
{
    // The copy is read as JPEG; if the script never received an image, the result is a null image
    // with an empty size.
    return QImage(QString::fromStdString(root + "/last-image.jpg"), "JPG").size();
}

// The :: prefix reaches the free function of the same name instead of calling this member again.
bool FakeOcr::noRunFilesLeft() const { return ::noRunFilesLeft(paths.tmpDir); }

// Only the run folder depends on the test; it is created under root so noRunFilesLeft can check
// that exact folder afterwards.
vemo::OcrPaths tesseractPaths(const std::string& root)
{
    vemo::OcrPaths paths;
    paths.program = VEMO_TESSERACT_PROGRAM;
    paths.dataDir = VEMO_TESSDATA_DIR;
    paths.tmpDir = root + "/scan/tmp";
    makeFolders(paths.tmpDir);
    return paths;
}

const char* const kChineseText =
    "扫描仪把纸上的文字变成图像\n"
    "文字识别再把图像变成文本\n"
    "今天天气很好我们去公园散步\n"
    "请把这份文件保存到桌面上\n";

QImage renderChinesePage()
{
    // The static lambda runs on the first call only, so the font is registered once per process;
    // if it throws, the static stays uninitialised and the next call tries again.
    static const QString family = [] {
        int id = QFontDatabase::addApplicationFont(VEMO_CHINESE_FONT);
        QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            throw std::runtime_error("cannot load " VEMO_CHINESE_FONT);
        return families.first();
    }();
    // Four lines at 48 px, with baselines at 120, 210, 300 and 390, fit inside 520 rows with a
    // margin.
    QImage page(1000, 520, QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setDotsPerMeterX(11811); // 300 dpi, like a scan
    page.setDotsPerMeterY(11811);
    QPainter painter(&page);
    QFont font(family);
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // SkipEmptyParts drops the empty piece after the final newline, so exactly four lines are
    // drawn.
    const QStringList lines = QString::fromUtf8(kChineseText).split('\n', Qt::SkipEmptyParts);
    int y = 120;
    for (const QString& line : lines) {
        painter.drawText(80, y, line);
        y += 90;
    }
    painter.end();
    return page;
}

std::string withoutWhiteSpace(const std::string& text)
{
    std::string result;
    for (char c : text) {
        // Only the six ASCII white-space bytes are removed; the bytes of multi-byte UTF-8
        // characters never match them, so Chinese characters pass through whole.
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != '\v')
            result += c;
    }
    return result;
}

// A folder that cannot be opened gives false, so a missing run folder does not pass; any entry
// whose name starts with ocr, file or folder, counts, while . and .. never match.
bool noRunFilesLeft(const std::string& dir)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return false;
    bool none = true;
    while (dirent* e = readdir(d)) {
        if (std::string(e->d_name).rfind("ocr", 0) == 0)
            none = false;
    }
    closedir(d);
    return none;
}

// Gray differences range from 0 to 255, so returning 255 for a size mismatch or a null image fails
// any threshold. Example: two 2-pixel images that match in one pixel and differ by 10 in the other
// give (0 + 10) / 2 = 5.0.
double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255.0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    }
    return sum / (double(a.width()) * a.height());
}
