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

// Polls `done` until it is true or `timeout` passes; returns its last answer.
bool waitFor(const std::function<bool()>& done,
             std::chrono::milliseconds timeout = std::chrono::seconds(10),
             std::chrono::milliseconds step = std::chrono::milliseconds(10));

// Folder of the source tree and of the build tree (set by the test runner).
std::string sourceDir();
std::string buildDir();

// True when the test runs inside the sandbox (private install root).
bool inSandbox();

} // namespace testkit
