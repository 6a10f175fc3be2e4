// A private X server for whole-program tests of the window programs, driven
// with xdotool: windows are found by the program's process id and worked
// with key presses and clicks at window-relative positions.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>

namespace testkit {

class XSession {
public:
    explicit XSession(const QString& geometry = QStringLiteral("1024x768x24"));
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // False when Xvfb or xdotool is missing or the server did not start.
    bool ok() const { return !m_display.isEmpty() && m_tools; }
    const QString& display() const { return m_display; }

    // The test's environment for a program shown on this server.
    QProcessEnvironment environment() const;

    // Runs xdotool and returns its output lines. Each call ends within a
    // time limit (scaled by testkit): a server that does not answer would
    // otherwise hold the test.
    QStringList xdotool(const QStringList& args) const;
    // Runs xdotool as above; true when it ended in time with status 0.
    // `output` gets its output lines.
    bool xdotoolSucceeds(const QStringList& args, QStringList* output = nullptr) const;
    QStringList visibleWindows(qint64 pid) const;
    // The first shown window of `pid` that is none of `known`, or an empty
    // text when none came within `timeout`.
    QString waitForWindow(qint64 pid, const QStringList& known = {},
                          std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    // Waits until `window` of `pid` is no longer shown.
    bool waitUntilGone(qint64 pid, const QString& window,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    QString windowName(const QString& window) const;

    // A left click at (x, y) inside `window`.
    void click(const QString& window, int x, int y) const;
    // Gives `window` the input focus and presses `keys` (xdotool key names).
    void press(const QString& window, const QStringList& keys) const;
    // Gives `window` the input focus and types `text`.
    void type(const QString& window, const QString& text) const;

private:
    QString m_display;
    qint64 m_server = -1;
    bool m_tools = false;
};

} // namespace testkit
