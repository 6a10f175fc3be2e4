// A fixture for whole-program tests of the printer tools: the program itself
// under a private X server, in the sandbox, with a printer list and the
// simulated USB printer in place of libusb.
#pragma once

#include "fakeusb/fakeusb_files.h"
#include "testkit.h"
#include "xsession.h"

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testkit {

class WindowProgramTest : public ::testing::Test {
protected:
    // `program` names the environment variable that holds the program's
    // path; `title` is the title of its window and of its message boxes.
    WindowProgramTest(const char* tag, const char* program, const char* title);

    // Skips the test outside the sandbox or without Xvfb and xdotool, and
    // otherwise puts the test's printers in place.
    void SetUp() override;
    void TearDown() override;
    // The test's own printer list and USB printer.
    virtual void preparePrinters() = 0;

    // Replaces the printer list of the install root with `text`.
    void writePrinterList(const char* text);

    // Starts the program as users start it: no options; the dynamic linker
    // finds the USB stand-in before the real libusb.
    void start();

    // Waits for the program's window, checks its title and that its
    // geometry holds `size` ("520x400"), and returns it (empty when none came).
    QString waitForMainWindow(const char* size);

    // Confirms the question that an action in `window` opened (its default
    // button is Cancel: Tab moves to OK) and gives the answer box that follows.
    void confirmQuestion(const QString& window, QString& answer);

    XSession x;
    TempDir dir;
    standins::FakeUsbFiles usb{dir.path()};
    std::unique_ptr<QProcess> program;

private:
    const char* m_programVariable;
    QString m_title;
};

} // namespace testkit
