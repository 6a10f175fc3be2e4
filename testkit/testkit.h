// Small helpers shared by the tests.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testkit {

// A temporary folder, removed with everything in it (links are removed, never
// followed) when the object goes out of scope.
class TempDir {
public:
    explicit TempDir(const std::string& tag = "vemo-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Removes a path recursively without following symbolic links or entering
// other file systems mounted inside it.
void removeTree(const std::string& path);

std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& content);
bool fileExists(const std::string& path);

// How many times longer than on a quiet machine a test may wait for anything:
// the number in VEMO_TEST_TIME_SCALE (1 when unset, not a number or below 1),
// read once. A busy machine or CI raises it; every upper bound a test waits
// for goes through it.
double timeScale();
// `limit` stretched by timeScale(); `scaledMs` for APIs taking int milliseconds.
std::chrono::milliseconds scaled(std::chrono::milliseconds limit);
int scaledMs(int ms);

// Polls `done` until it is true or `timeout` (stretched by timeScale()) passes;
// returns its last answer.
bool waitFor(const std::function<bool()>& done,
             std::chrono::milliseconds timeout = std::chrono::seconds(10),
             std::chrono::milliseconds step = std::chrono::milliseconds(10));

// Folder of the source tree and of the build tree (set by the test runner).
std::string sourceDir();
std::string buildDir();

// True when the test runs inside the sandbox (private install root).
bool inSandbox();

// The exit status of a test program whose cases all passed or were skipped,
// with at least one skipped: CTest reports the test as skipped, not passed.
constexpr int kSkippedExitStatus = 77;
// Runs every test case; the exit status of the test program: 0 when all
// passed, kSkippedExitStatus when none failed but some were skipped, else 1.
int runAllTests();

// Starts an Xvfb server with one screen of `geometry` ("800x600x24") and
// returns its display (":N"), or an empty text when it did not start. `pid`
// gets the server's process id, or -1.
std::string startXvfb(const std::string& geometry, int& pid);

} // namespace testkit

namespace testkit {

// What an ordinary user can leave at a file name in a folder that everyone
// may write, for a program running as root to trip over.
enum class Planted {
    Link,        // a symbolic link to a root-owned file (the victim)
    Fifo,        // a FIFO: opening it for reading or writing blocks
    ForeignFile, // a regular file of another user (nobody)
    HardLink,    // a hard link to a root-owned file (the victim) of the same file system
};
const char* plantedName(Planted kind);
const std::vector<Planted>& allPlanted();

// Plants one of the above at `path` and tells afterwards whether anything
// behind it was touched. The victim is created (root-owned, mode 0600) at
// `victim` for a link (for a hard link, on the file system of `path`).
// Removes what is at `path`, and the victim, when it goes. Needs root for a
// foreign file.
class PlantedFile {
public:
    PlantedFile(std::string path, Planted kind, std::string victim);
    ~PlantedFile();
    PlantedFile(const PlantedFile&) = delete;
    PlantedFile& operator=(const PlantedFile&) = delete;

    bool planted() const { return planted_; }
    // Empty when the victim and the foreign file's content are as planted,
    // else what changed.
    std::string touched() const;
    // Runs `op`; when it has not returned within `limit` (scaled; blocked on the
    // FIFO), releases the FIFO so that it can end, and returns false.
    bool runBounded(const std::function<void()>& op,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Removes what is at the path now (the plant, or what replaced it).
    void remove() const;

private:
    std::string path_;
    Planted kind_;
    std::string victim_;
    int heldFd_ = -1; // the foreign file, held across a replacement
    bool planted_ = false;
};

} // namespace testkit
