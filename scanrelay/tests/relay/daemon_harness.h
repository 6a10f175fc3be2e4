// Runs the real daemon binary inside the test's sandbox. The test process is
// made a child subreaper, so the detached daemon and every process it leaves
// behind become its children: it can find, stop and reap them.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace relaytest {

constexpr const char* kScanDir = "/opt/vemo/vemo-printer-t580/scan";

class DaemonHarness {
public:
    // Starts the binary and waits until it accepts clients. `extraEnv`
    // entries ("NAME=value") replace those of the test's environment.
    bool start(const std::string& binary, std::string* error,
               const std::vector<std::string>& extraEnv = {});
    // SIGQUIT to the listener; its exit status (as from waitpid), -1 on time-out.
    int quit();

    // Ends every process the daemon left (they are the test's children
    // now), by pid, until none is left.
    void killAll();

    pid_t pid() const { return pid_; }
    // Folder that collects sanitizer reports of the daemon's processes.
    std::string reportDir() const { return reportDir_; }

private:
    pid_t pid_ = -1;
    std::string reportDir_;
};

// Live (not ended) processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent);
// Ended but not yet reaped processes whose parent is `parent`.
std::vector<pid_t> zombiesOf(pid_t parent);
// Number of open descriptors of a process.
int descriptorCount(pid_t pid);
// What a process's descriptors point at, sorted ("socket" for any socket).
std::vector<std::string> descriptorTargets(pid_t pid);
// True when the process has ended (reaping it when it is the test's child).
bool processEnded(pid_t pid);
// Reaps every ended child of the test process.
void reapChildren();
std::vector<std::string> listDir(const std::string& dir);
std::string readText(const std::string& path);

} // namespace relaytest
