// Times the page pipeline (setImage with despeckle, background, deskew and
// automatic crop on) against unpaper (deskew, border and noise filters) on
// the same generated A4 pages at 300 and 600 dpi, each run in a child
// process so that its peak memory can be read.
//
//   bench_page_pipeline [work-folder]
#include "imageprcess/ScanImage.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct RunResult {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
};

RunResult runChild(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    RunResult r;
    if (pid < 0)
        return r;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakMiB = usage.ru_maxrss / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

void addSpecks(QImage& page, int count, int maxSize)
{
    QRandomGenerator rng(7);
    QPainter p(&page);
    for (int i = 0; i < count; ++i) {
        const int s = 1 + rng.bounded(maxSize);
        const int x = rng.bounded(page.width());
        const int y = rng.bounded(page.height());
        p.fillRect(x, y, s, s, Qt::black);
    }
}

void drawText(QPainter& p, const QRect& area, int pixelSize, int lineStep)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(25, 25, 25));
    const char* line = "Scanned pages reach their files fast when every step reads each row once.";
    for (int y = area.top(); y + lineStep <= area.bottom(); y += lineStep)
        p.drawText(QRect(area.left(), y, area.width(), lineStep), Qt::AlignLeft | Qt::AlignVCenter, line);
}

QImage makePage(int dpi, bool photo, double angle)
{
    const int w = 2480 * dpi / 300;
    const int h = 3508 * dpi / 300;
    QImage page(w, h, QImage::Format_RGB32);
    page.fill(qRgb(245, 243, 238));
    {
        QPainter p(&page);
        p.translate(w / 2.0, h / 2.0);
        p.rotate(angle);
        p.translate(-w / 2.0, -h / 2.0);
        const int margin = w / 8;
        if (photo) {
            QRect region(margin, h / 6, w - 2 * margin, h / 3);
            QImage photo(region.size() / 4, QImage::Format_RGB32);
            QRandomGenerator rng(11);
            for (int y = 0; y < photo.height(); ++y) {
                for (int x = 0; x < photo.width(); ++x) {
                    // One draw per statement (here and for the specks): the
                    // page must not depend on the order of argument evaluation.
                    const int r = 40 + (x * 60) / photo.width() + rng.bounded(20);
                    const int g = 60 + rng.bounded(20);
                    const int b = 80 - (y * 40) / photo.height() + rng.bounded(20);
                    photo.setPixel(x, y, qRgb(r, g, b));
                }
            }
            p.drawImage(region, photo);
            drawText(p, QRect(margin, h / 2 + h / 20, w - 2 * margin, h / 3), dpi / 8, dpi / 4);
        } else {
            drawText(p, QRect(margin, h / 10, w - 2 * margin, h * 8 / 10), dpi / 8, dpi / 3);
        }
    }
    addSpecks(page, 3000, dpi / 100 + 2);
    const int dpm = static_cast<int>(dpi * 39.37);
    page.setDotsPerMeterX(dpm);
    page.setDotsPerMeterY(dpm);
    return page;
}

// Child: one page through the pipeline.
int runPipeline(const char* input, const char* tempDir, int dpi)
{
    QImage image(QString::fromLocal8Bit(input));
    if (image.isNull())
        return 2;
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    vemo::ScanImage page{QString::fromLocal8Bit(tempDir)};
    page.setMedianBlur(true, 3);
    page.setResetBGColor(true, 0xFFFFFFFF);
    page.setDeskew(true);
    page.setElimBorder(true);
    page.setImage(&image, static_cast<unsigned>(dpi), 90);
    fprintf(stderr, "skew %d, crop %dx%d\n", page.getSkewAngle(), page.getElimBorderRect().width(),
            page.getElimBorderRect().height());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 5 && std::string(argv[1]) == "--pipeline") {
        qputenv("QT_LOGGING_RULES", "*.debug=false");
        QGuiApplication app(argc, argv);
        return runPipeline(argv[2], argv[3], atoi(argv[4]));
    }
    QGuiApplication app(argc, argv);
    std::string work = argc > 1 ? argv[1] : "";
    if (work.empty()) {
        char pattern[] = "/tmp/vemo-bench.XXXXXX";
        if (!mkdtemp(pattern))
            return 1;
        work = pattern;
    }
    const std::string self = "/proc/self/exe";
    char exe[4096];
    ssize_t n = readlink(self.c_str(), exe, sizeof exe - 1);
    if (n <= 0)
        return 1;
    exe[n] = 0;

    struct PageSpec {
        int dpi;
        bool photo;
        double angle;
        const char* name;
    } specs[] = {
        {300, false, 1.5, "text-300"},  {300, true, 2.5, "photo-300"},
        {600, false, 1.5, "text-600"},  {600, true, 2.5, "photo-600"},
    };
    printf("%-10s %10s %10s %10s %10s %7s %11s\n", "page", "ours s", "ours MiB", "unpaper s", "unpaper MiB",
           "ratio", "ours/page");
    for (const auto& s : specs) {
        const std::string in = work + "/" + s.name + ".ppm";
        const std::string out = work + "/" + s.name + "-unpaper.ppm";
        const std::string tmp = work + "/tmp-" + s.name;
        QImage page = makePage(s.dpi, s.photo, s.angle);
        const double pageMiB = page.sizeInBytes() / 1048576.0;
        if (!page.save(QString::fromStdString(in), "PPM")) {
            fprintf(stderr, "cannot write %s\n", in.c_str());
            return 1;
        }
        page = QImage();
        RunResult ours = runChild({exe, "--pipeline", in, tmp, std::to_string(s.dpi)});
        RunResult theirs = runChild({"unpaper", "--overwrite", "--quiet", "--dpi", std::to_string(s.dpi),
                                     "--no-blackfilter", "--no-grayfilter", "--no-blurfilter", in, out});
        printf("%-10s %10.2f %10.0f %10.2f %10.0f %7.2f %10.2fx%s\n", s.name, ours.seconds, ours.peakMiB,
               theirs.seconds, theirs.peakMiB, ours.seconds > 0 ? theirs.seconds / ours.seconds : 0.0,
               ours.peakMiB / pageMiB, ours.ok && theirs.ok ? "" : "  (a run failed)");
        fflush(stdout);
        unlink(in.c_str());
        unlink(out.c_str());
        rmdir(tmp.c_str());
    }
    if (argc <= 1)
        rmdir(work.c_str());
    return 0;
}
