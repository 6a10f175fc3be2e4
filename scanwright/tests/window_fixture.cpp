/*
 * Sets up the shared window fixture: the suite checks the sandbox, loads resources and copies the
 * simulated backend into place, and each test points the backend at its own settings and call log,
 * then writes the default settings. Windows come with their timer thread stopped, so tests run
 * discovery themselves on the GUI thread through runUntil.
 */
#include "window_fixture.h"

#include "resources/UiResources.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QThread>

#include <cstdlib>
#include <filesystem>

namespace windowtest {

void WindowTest::SetUpTestSuite()
{
    ASSERT_TRUE(testkit::inSandbox());
    uiresources::init();
    std::filesystem::copy_file(STANDIN_BACKEND, kRoot + "/scan/sane-vemo-t580.so",
                               std::filesystem::copy_options::overwrite_existing);
}

void WindowTest::SetUp()
{
    setenv("VEMO_SANE_STANDIN_CONFIG", config.c_str(), 1);
    setenv("VEMO_SANE_STANDIN_LOG", callLog.c_str(), 1);
    setBackend("");
}

void WindowTest::setBackend(const std::string& settings)
{
    // Each call rewrites the whole file, so earlier settings do not carry over.
    ASSERT_TRUE(testkit::writeFile(config, backendDefaults + settings));
}

bool WindowTest::runUntil(const std::function<bool()>& done) const
{
    return testkit::waitFor([&] {
        QApplication::processEvents();
        return done();
    }, runLimit);
}

std::unique_ptr<MainWindow> WindowTest::makeWindow()
{
    auto window = std::make_unique<MainWindow>();
    // Stopped before use, so that no discovery runs behind the test.
    window->timerThread->quit();
    window->timerThread->wait();
    return window;
}

void WindowTest::listScanner(MainWindow& window)
{
    // The thread may have listed already before it stopped.
    window.checkPrinterList();
    // Requires discovery finished and exactly one entry listed.
    EXPECT_TRUE(runUntil([&] { return !window.discovering && window.ui->cbx_scanners->count() == 1; }));
}

} // namespace windowtest
