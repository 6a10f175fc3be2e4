/*
 * Gives the tests temporary folders, file helpers, waits stretched by a time scale read from the
 * environment, an Xvfb launcher, and planted files that check a program neither follows links nor
 * hangs on FIFOs. PlantedFile creates its plant in the constructor. runBounded runs the code under
 * test with a time limit, touched then reports what changed, and the destructor removes the plant
 * and the victim. runAllTests turns a run with skipped cases into the skip exit status.
 */
#include "testkit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace testkit {

TempDir::TempDir(const std::string& tag)
{
    const char* tmp = getenv("TMPDIR");
    // With TMPDIR unset or empty and the tag "vemo-test", the pattern is "/tmp/vemo-test.XXXXXX";
    // mkdtemp fills in the six X's in the writable copy.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + tag + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = buf.data();
}

TempDir::~TempDir()
{
    removeTree(path_);
}

namespace {

// Removes a tree that lies on the file system `device`; a mount point inside
// it (another file system) is left alone, never emptied.
void removeTreeOn(const std::string& path, dev_t device)
{
    struct stat st;
    // lstat does not follow a final link, so a link reaches the unlink branch instead of being
    // entered. A different st_dev marks another file system, which is skipped.
    if (lstat(path.c_str(), &st) != 0 || st.st_dev != device)
        return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = opendir(path.c_str())) {
            // All names are collected and the stream is closed before any entry is removed, so the
            // folder is not changed while it is being read.
            std::vector<std::string> names;
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..")
                    names.push_back(n);
            }
            closedir(d);
            for (const auto& n : names)
                removeTreeOn(path + "/" + n, device);
        }
        // rmdir fails silently when something is left inside, such as a mount point that was
        // skipped.
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

} // namespace

void removeTree(const std::string& path)
{
    struct stat st;
    // The device of the top path fixes which file system may be removed. A missing path does
    // nothing.
    if (lstat(path.c_str(), &st) == 0)
        removeTreeOn(path, st.st_dev);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A missing file gives an empty string, the same as an empty file.
    out << in.rdbuf();
    return out.str();
}

bool writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    // True only when opening, writing and closing all succeeded.
    return static_cast<bool>(out);
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

double timeScale()
{
    static const double scale = [] {
        const char* text = getenv("VEMO_TEST_TIME_SCALE");
        char* end = nullptr;
        const double value = text ? std::strtod(text, &end) : 1.0;
        // Only a whole-text number from 1 to 1000 is accepted: "2.5" gives 2.5, while "3x", "0.5"
        // or "5000" give 1.
        return text && end != text && *end == '\0' && value >= 1.0 && value <= 1000.0 ? value : 1.0;
    }();
    return scale;
}

std::chrono::milliseconds scaled(std::chrono::milliseconds limit)
{
    // For example, 10000 ms at scale 2.5 gives 25000 ms; any fraction of a millisecond is cut off.
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(limit.count() * timeScale()));
}

int scaledMs(int ms)
{
    return static_cast<int>(scaled(std::chrono::milliseconds(ms)).count());
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout,
             std::chrono::milliseconds step)
{
    auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
    while (!done()) {
        // done is asked once more after the deadline, so a condition that became true during the
        // last sleep still counts.
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(step);
    }
    return true;
}

static std::string envOr(const char* name, const char* fallback)
{
    const char* v = getenv(name);
    return v && *v ? v : fallback;
}

std::string sourceDir() { return envOr("VEMO_SOURCE_DIR", "."); }
std::string buildDir() { return envOr("VEMO_BUILD_DIR", "."); }
bool inSandbox() { return getenv("VEMO_SANDBOX_ROOT") != nullptr; }

std::string startXvfb(const std::string& geometry, int& pid)
{
    pid = -1;
    int fds[2];
    if (pipe(fds) != 0)
        return std::string();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        // -displayfd makes the server pick a free display and write its number to this descriptor.
        // If exec fails, the child exits with 127, the pipe closes, and the number stays empty.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
               geometry.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent's write end is closed so that read sees end-of-file once the child is gone.
    close(fds[1]);
    // The server writes the number, then a newline in a second write: the
    // pipe must stay open until that arrives, or the server dies on it.
    std::string number;
    char c = 0;
    while (child > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (child < 0)
        return std::string();
    pid = child;
    return number.empty() ? std::string() : ":" + number;
}

} // namespace testkit

namespace testkit {

namespace {

constexpr const char* kVictimText = "precious root data\n";
constexpr const char* kForeignText = "another user's data\n";
constexpr uid_t kNobody = 65534;

std::string readFd(int fd)
{
    std::string out;
    char buf[4096];
    off_t at = 0;
    for (;;) {
        // pread from an explicit offset does not move the descriptor's own offset, so each call
        // reads the whole file from the start.
        const ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n <= 0)
            return out;
        out.append(buf, static_cast<size_t>(n));
        at += n;
    }
}

} // namespace

const char* plantedName(Planted kind)
{
    switch (kind) {
    case Planted::Link:
        return "link";
    case Planted::Fifo:
        return "fifo";
    case Planted::ForeignFile:
        return "foreign file";
    case Planted::HardLink:
        return "hard link";
    }
    return "?";
}

const std::vector<Planted>& allPlanted()
{
    static const std::vector<Planted> all = {Planted::Link, Planted::Fifo, Planted::ForeignFile,
                                               Planted::HardLink};
    return all;
}

PlantedFile::PlantedFile(std::string path, Planted kind, std::string victim)
    : path_(std::move(path)), kind_(kind), victim_(std::move(victim))
{
    // Whatever is already at the path goes first, so that symlink, link and mkfifo do not fail on
    // an existing name.
    remove();
    switch (kind_) {
    case Planted::Link:
        // chmod follows writeFile because the created file's mode depends on the umask, while
        // touched requires exactly 0600.
        planted_ = writeFile(victim_, kVictimText) && chmod(victim_.c_str(), 0600) == 0 &&
                   symlink(victim_.c_str(), path_.c_str()) == 0;
        break;
    case Planted::HardLink:
        planted_ = writeFile(victim_, kVictimText) && chmod(victim_.c_str(), 0600) == 0 &&
                   link(victim_.c_str(), path_.c_str()) == 0;
        break;
    case Planted::Fifo:
        planted_ = mkfifo(path_.c_str(), 0666) == 0;
        break;
    case Planted::ForeignFile:
        planted_ = writeFile(path_, kForeignText) && chown(path_.c_str(), kNobody, kNobody) == 0 &&
                   chmod(path_.c_str(), 0666) == 0;
        if (planted_) {
            // The descriptor keeps the original file, so its owner and content can still be
            // checked after the name is replaced.
            heldFd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            planted_ = heldFd_ >= 0;
        }
        break;
    }
}

PlantedFile::~PlantedFile()
{
    if (heldFd_ >= 0)
        close(heldFd_);
    remove();
    if (kind_ == Planted::Link || kind_ == Planted::HardLink)
        unlink(victim_.c_str());
}

std::string PlantedFile::touched() const
{
    struct stat st;
    switch (kind_) {
    case Planted::Link:
    case Planted::HardLink:
        if (stat(victim_.c_str(), &st) != 0)
            return "the victim is gone";
        // stat follows a link to the victim. The victim must still be owned by uid 0 with exactly
        // mode 0600.
        if (st.st_uid != 0 || (st.st_mode & 07777) != 0600)
            return "the victim's owner or mode changed";
        if (readFile(victim_) != kVictimText)
            return "the victim was written: " + readFile(victim_);
        return "";
    case Planted::Fifo:
        return "";
    case Planted::ForeignFile:
        if (fstat(heldFd_, &st) != 0 || st.st_uid != kNobody)
            return "the foreign file's owner changed";
        if (readFd(heldFd_) != kForeignText)
            return "the foreign file was written: " + readFd(heldFd_);
        return "";
    }
    return "";
}

bool PlantedFile::runBounded(const std::function<void()>& op, std::chrono::milliseconds limit) const
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        op();
        done = true;
    });
    const bool inTime = waitFor([&] { return done.load(); }, limit);
    // Only a FIFO can be released. For other kinds, join waits for op however long it takes.
    if (!inTime && kind_ == Planted::Fifo) {
        // Opening the other end releases a blocked open; closing it ends a
        // blocked read or write.
        const int fd = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        // The pause gives the blocked open time to pair with this end before it is closed.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (fd >= 0)
            close(fd);
    }
    // The worker is always joined, so runBounded returns only after op has finished.
    worker.join();
    return inTime;
}

void PlantedFile::remove() const
{
    struct stat st;
    // lstat lets a dangling link at the path still count, so it is removed too.
    if (lstat(path_.c_str(), &st) == 0)
        removeTree(path_);
}

int runAllTests()
{
    const int status = RUN_ALL_TESTS();
    // With no failures and at least one skipped case, the run reports 77 instead of 0.
    if (status == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return kSkippedExitStatus;
    return status;
}

} // namespace testkit
