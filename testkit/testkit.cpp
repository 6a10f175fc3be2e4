#include "testkit.h"

#include <cstdlib>
#include <dirent.h>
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
    if (lstat(path.c_str(), &st) != 0 || st.st_dev != device)
        return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = opendir(path.c_str())) {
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
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

} // namespace

void removeTree(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0)
        removeTreeOn(path, st.st_dev);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    return static_cast<bool>(out);
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout,
             std::chrono::milliseconds step)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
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

} // namespace testkit
