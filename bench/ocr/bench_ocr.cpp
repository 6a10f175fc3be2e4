// Times OCR of one A4 text page at 300 dpi through the page list (the page's
// image handed to tesseract and its text appended to a file) against bare
// tesseract on the very image the list hands over. After a warm-up pair the
// two run in turn; medians, the median of the per-pair ratios and the load
// average are printed. For the one-core figure run it under taskset.
//
//   bench_ocr [pairs]
#include "imageprcess/Libimageprocess.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kTesseract = "/usr/bin/tesseract";
constexpr const char* kTessdata = "/usr/share/tesseract-ocr/5/tessdata";

QImage textPage()
{
    QImage page(2480, 3508, QImage::Format_RGB32);
    page.fill(qRgb(250, 249, 245));
    QPainter p(&page);
    QFont font("DejaVu Serif");
    font.setPixelSize(42);
    p.setFont(font);
    p.setPen(QColor(20, 20, 25));
    const char* lines[] = {"Scanned pages reach their files fast when every step reads each row once.",
                           "The quick brown fox jumps over the lazy dog, 0123456789 times a day.",
                           "A page list keeps its pages as files and hands one to the recogniser."};
    for (int i = 0; i < 40; ++i)
        p.drawText(220, 300 + i * 75, QString::fromLatin1(lines[i % 3]));
    p.end();
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    return page;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// tesseract IMAGE BASE -l eng, without a shell, its output dropped.
bool bareTesseract(const std::string& image, const std::string& base)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {kTesseract, "--tessdata-dir", kTessdata, image, base, "-l", "eng"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, kTesseract, &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv)
{
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QGuiApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir work;
    const std::string dir = work.path().toStdString();
    vemo::OcrPaths paths;
    paths.program = kTesseract;
    paths.dataDir = kTessdata;
    paths.tmpDir = dir;
    vemo::Libimageprocess list(paths);
    list.setDPI(300);
    QImage page = textPage();
    list.appendImage(&page);

    // The image the list hands over, as it writes it.
    const std::string handed = dir + "/handed.jpg";
    QImage* image = list.getSaveImage(0, vemo::color_color);
    if (!image || !image->save(QString::fromStdString(handed), "JPG", 100))
        return 1;
    list.endImage(image);

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    cpu_set_t cpus;
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    std::vector<double> listS, bareS, ratio;
    bool ok = true;
    for (int i = -1; i < pairs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        ok = list.ocr(0, QString::fromStdString(dir + "/list.txt"), "eng", false) && ok;
        auto t1 = std::chrono::steady_clock::now();
        ok = bareTesseract(handed, dir + "/bare") && ok;
        auto t2 = std::chrono::steady_clock::now();
        if (i < 0)
            continue;
        listS.push_back(std::chrono::duration<double>(t1 - t0).count());
        bareS.push_back(std::chrono::duration<double>(t2 - t1).count());
        ratio.push_back(listS.back() / bareS.back());
    }
    const bool sameText = contentOf(QString::fromStdString(dir + "/list.txt"))
        == contentOf(QString::fromStdString(dir + "/bare.txt"));
    printf("one A4 text page at 300 dpi, %d pairs after a warm-up pair, %d cores, load %.2f\n", pairs, cores,
           load[0]);
    printf("%-8s %10s %10s %12s\n", "", "list s", "bare s", "list/bare");
    printf("%-8s %10.3f %10.3f %12.3f%s%s\n", "median", median(listS), median(bareS), median(ratio),
           ok ? "" : "  (a run failed)", sameText ? "" : "  (texts differ)");
    return ok && sameText ? 0 : 1;
}
