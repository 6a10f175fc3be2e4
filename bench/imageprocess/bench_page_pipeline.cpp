// Times the page pipeline (setImage with despeckle, background, deskew and
// automatic crop on) against unpaper (deskew, border and noise filters) on
// the same generated A4 pages at 300 and 600 dpi, each run in a child
// process so that its peak memory can be read. After a warm-up pair the two
// run in turn (ours, unpaper, ours, ...); the medians and the median of the
// per-pair ratios are printed with the load average, first with all cores,
// then with both pinned to one core, with the skew angle each tool found.
//
//   bench_page_pipeline [--runs N] [--page NAME] [work-folder]
//   bench_page_pipeline --make FOLDER      (writes the pages as NAME.ppm)
#include "imageprcess/PageMemory.h"
#include "imageprcess/ParallelRows.h"
#include "imageprcess/ScanImage.h"

#include <QCryptographicHash>
#include <QFile>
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
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

namespace {

struct RunResult {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
    std::string output; // stdout and stderr
};

// Runs args as a child, on `cpu` alone when cpu >= 0, and collects its output.
RunResult runChild(const std::vector<std::string>& args, int cpu)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    RunResult r;
    if (pipe(out) != 0)
        return r;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (cpu >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return r;
    }
    char chunk[4096];
    ssize_t n;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0)
        r.output.append(chunk, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakMiB = usage.ru_maxrss / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The text after `key` on the last line holding it, up to the line's end.
std::string lastValue(const std::string& text, const std::string& key)
{
    const size_t at = text.rfind(key);
    if (at == std::string::npos)
        return "?";
    const size_t from = at + key.size();
    return text.substr(from, text.find_first_of(",\n", from) - from);
}

// unpaper's "rotate (x,y): radians" line, in degrees.
std::string unpaperDegrees(const std::string& text)
{
    const size_t at = text.rfind("rotate (");
    const size_t value = at == std::string::npos ? at : text.find("): ", at);
    if (value == std::string::npos)
        return "?";
    char out[32];
    snprintf(out, sizeof out, "%.2f", atof(text.c_str() + value + 3) * 180 / 3.141592653589793);
    return out;
}

// A binary PPM (P6, maxval 255) as RGB32: Qt's own reader converts pixel by
// pixel and would take longer than the pipeline, unpaper's reads it whole.
// Bands of rows are read and converted on all cores, a few rows at a time,
// into a page buffer as the scanner's pages get.
QImage readPpm(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QImage();
    char head[64] = {};
    int w = 0, h = 0, maxval = 0, header = 0;
    struct stat st {};
    QImage image;
    if (pread(fd, head, sizeof head - 1, 0) > 0 && fstat(fd, &st) == 0
        && sscanf(head, "P6 %d %d %d%n", &w, &h, &maxval, &header) == 3 && maxval == 255 && w > 0 && h > 0
        && static_cast<off_t>(header) + 1 + off_t(3) * w * h <= st.st_size)
        image = ImageHelper::NewPageImage(w, h, QImage::Format_RGB32);
    if (!image.isNull()) {
        uchar* out = image.bits();
        const size_t stride = static_cast<size_t>(image.bytesPerLine());
        const size_t rowBytes = size_t(3) * w;
        std::atomic<bool> failed{false};
        ImageHelper::ParallelBands(h, w, [&](int begin, int end) {
            constexpr int kRows = 32;
            std::vector<unsigned char> rows(rowBytes * kRows);
            for (int y = begin; y < end; y += kRows) {
                const int n = std::min(kRows, end - y);
                const size_t want = rowBytes * n;
                if (pread(fd, rows.data(), want, header + 1 + static_cast<off_t>(rowBytes) * y)
                    != static_cast<ssize_t>(want)) {
                    failed = true;
                    return;
                }
                for (int r = 0; r < n; ++r) {
                    const unsigned char* in = rows.data() + rowBytes * r;
                    QRgb* line = reinterpret_cast<QRgb*>(out + stride * (y + r));
                    for (int x = 0; x < w; ++x)
                        line[x] = qRgb(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
                }
            }
        });
        if (failed)
            image = QImage();
    }
    close(fd);
    return image;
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
    const auto start = std::chrono::steady_clock::now();
    QImage image = readPpm(input);
    if (image.isNull())
        return 2;
    const auto read = std::chrono::steady_clock::now();
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    vemo::ScanImage page{QString::fromLocal8Bit(tempDir)};
    page.setMedianBlur(true, 3);
    page.setResetBGColor(true, 0xFFFFFFFF);
    page.setDeskew(true);
    page.setElimBorder(true);
    page.setImage(&image, static_cast<unsigned>(dpi), 90);
    const auto done = std::chrono::steady_clock::now();
    fprintf(stderr, "read %.3f s, pipeline %.3f s\n", std::chrono::duration<double>(read - start).count(),
            std::chrono::duration<double>(done - read).count());
    fprintf(stderr, "skew %d, crop %dx%d\n", page.getSkewAngle(), page.getElimBorderRect().width(),
            page.getElimBorderRect().height());
    if (getenv("BENCH_DIGEST")) {
        // Digests of the files the pipeline wrote, to compare two builds.
        for (int fine : {0, 7, 90, -33}) {
            page.setFineAngle(fine);
            for (const QString& name : {page.getFileName(), page.getHandleFileName(), page.getShowFileName()}) {
                QFile file(name);
                file.open(QIODevice::ReadOnly);
                fprintf(stderr, "fine %d md5 %s\n", fine,
                        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex().constData());
            }
        }
    }
    return 0;
}

struct PageSpec {
    int dpi;
    bool photo;
    double angle;
    const char* name;
};
const PageSpec kPages[] = {
    {300, false, 1.5, "text-300"},
    {300, true, 2.5, "photo-300"},
    {600, false, 1.5, "text-600"},
    {600, true, 2.5, "photo-600"},
};

// Writes the pages as NAME.ppm into folder, for runs by a script.
int makePages(const std::string& folder)
{
    for (const auto& s : kPages) {
        const std::string path = folder + "/" + s.name + ".ppm";
        if (!makePage(s.dpi, s.photo, s.angle).save(QString::fromStdString(path), "PPM")) {
            fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

// One page, `runs` pairs after a warm-up pair, on `cpu` (all cores when -1).
void comparePage(const std::string& exe, const std::string& work, const PageSpec& s, int runs, int cpu)
{
    const std::string in = work + "/" + s.name + ".ppm";
    const std::string out = work + "/" + s.name + "-unpaper.ppm";
    const std::string tmp = work + "/tmp-" + s.name;
    const std::vector<std::string> ours = {exe, "--pipeline", in, tmp, std::to_string(s.dpi)};
    const std::vector<std::string> theirs = {"unpaper", "-v", "--overwrite", "--dpi", std::to_string(s.dpi),
                                             "--no-blackfilter", "--no-grayfilter", "--no-blurfilter", in, out};
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::vector<double> oursS, oursM, theirS, theirM, ratio, pipeS;
    RunResult a, b;
    bool ok = true;
    for (int i = -1; i < runs; ++i) {
        a = runChild(ours, cpu);
        b = runChild(theirs, cpu);
        ok = ok && a.ok && b.ok;
        if (i < 0)
            continue;
        oursS.push_back(a.seconds);
        pipeS.push_back(atof(lastValue(a.output, "pipeline ").c_str()));
        oursM.push_back(a.peakMiB);
        theirS.push_back(b.seconds);
        theirM.push_back(b.peakMiB);
        ratio.push_back(a.seconds > 0 ? b.seconds / a.seconds : 0);
    }
    const double pageMiB = 4.0 * (2480 * s.dpi / 300) * (3508 * s.dpi / 300) / 1048576.0;
    printf("%-10s %5s %6.2f %8.2f %7.2f %8.0f %10.2f %8.0f %7.2f %9.2fx %6s %8s%s\n", s.name,
           cpu < 0 ? "all" : "one", load[0], median(oursS), median(pipeS), median(oursM), median(theirS), median(theirM),
           median(ratio), median(oursM) / pageMiB, lastValue(a.output, "skew ").c_str(),
           unpaperDegrees(b.output).c_str(), ok ? "" : "  (a run failed)");
    fflush(stdout);
    unlink(out.c_str());
    rmdir(tmp.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 5 && std::string(argv[1]) == "--pipeline") {
        if (!getenv("BENCH_LOG"))
            qputenv("QT_LOGGING_RULES", "*.debug=false");
        QGuiApplication app(argc, argv);
        return runPipeline(argv[2], argv[3], atoi(argv[4]));
    }
    QGuiApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--make")
        return makePages(argv[2]);
    int runs = 3;
    std::string only;
    std::string work;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else if (arg == "--page" && i + 1 < argc)
            only = argv[++i];
        else
            work = arg;
    }
    const bool ownWork = work.empty();
    if (ownWork) {
        char pattern[] = "/tmp/vemo-bench.XXXXXX";
        if (!mkdtemp(pattern))
            return 1;
        work = pattern;
    }
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return 1;
    exe[n] = 0;
    // The one core: the last one this process may use.
    cpu_set_t allowed;
    int oneCpu = 0;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &allowed))
                oneCpu = c;

    printf("%d pairs after a warm-up pair; medians; ratio = unpaper s / ours s, pair by pair;\n"
           "pipe s: our setImage alone, without start-up and reading the page;\n"
           "skew found in degrees (ours truncated to whole degrees)\n", runs);
    printf("%-10s %5s %6s %8s %7s %8s %10s %8s %7s %10s %6s %8s\n", "page", "cores", "load1", "ours s",
           "pipe s", "ours MiB", "unpaper s", "unp MiB", "ratio", "ours/page", "skew", "unp skew");
    for (const auto& s : kPages) {
        if (!only.empty() && only != s.name)
            continue;
        const std::string in = work + "/" + s.name + ".ppm";
        if (access(in.c_str(), R_OK) != 0
            && !makePage(s.dpi, s.photo, s.angle).save(QString::fromStdString(in), "PPM")) {
            fprintf(stderr, "cannot write %s\n", in.c_str());
            return 1;
        }
        comparePage(exe, work, s, runs, -1);
        comparePage(exe, work, s, runs, oneCpu);
        if (ownWork)
            unlink(in.c_str());
    }
    if (ownWork)
        rmdir(work.c_str());
    return 0;
}
