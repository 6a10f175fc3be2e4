// What the tests that drive the main window in this process share: the
// sandbox with the simulated backend at its fixed path, the backend's settings
// and call log, and a window whose discovery the test drives itself.
#pragma once

#include "mainwindow/mainwindow.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace windowtest {

// Inline, so that constants of the tests built from it are made after it.
inline const std::string kRoot = "/opt/vemo/vemo-printer-t580";
// Backend settings under which pages come without pauses.
constexpr const char* kQuickPages = "block_delay_ms = 0\nblock_size = 524288\n";

class WindowTest : public ::testing::Test {
protected:
    // Checks the sandbox, loads the resources and puts the simulated backend
    // at its fixed path.
    static void SetUpTestSuite();
    // Points the backend at this test's settings and call log.
    void SetUp() override;

    // The backend's settings: `backendDefaults` followed by `settings`.
    void setBackend(const std::string& settings);
    // Processes events until `done` holds or `runLimit` has passed.
    bool runUntil(const std::function<bool()>& done) const;
    // A window whose discovery thread has been stopped.
    static std::unique_ptr<MainWindow> makeWindow();
    // Lists the scanners on the GUI thread and expects the simulated one.
    void listScanner(MainWindow& window);

    testkit::TempDir dir;
    std::string config = dir.file("standin.conf");
    std::string callLog = dir.file("calls.log");
    std::string backendDefaults;
    std::chrono::seconds runLimit{60};
};

} // namespace windowtest
