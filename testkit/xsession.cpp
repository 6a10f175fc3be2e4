/*
 * Starts an Xvfb server at construction when both Xvfb and xdotool are found, and keeps its
 * display and process id. The server is stopped at destruction. Every xdotool call goes through
 * xdotoolSucceeds with an environment pointing at that display. waitForWindow and waitUntilGone
 * poll visibleWindows every 100 ms through waitFor until their timeout.
 */
#include "xsession.h"

#include "testkit.h"

#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/wait.h>

namespace testkit {

XSession::XSession(const QString& geometry)
{
    m_tools = !QStandardPaths::findExecutable("Xvfb").isEmpty()
              && !QStandardPaths::findExecutable("xdotool").isEmpty();
    // Returning here leaves m_display empty, so ok() is false, and m_server stays -1, so the
    // destructor signals nothing.
    if (!m_tools)
        return;
    int server = -1;
    m_display = QString::fromStdString(startXvfb(geometry.toStdString(), server));
    m_server = server;
}

XSession::~XSession()
{
    // The check keeps kill away from 0 and -1, which in POSIX signal a process group or every
    // process.
    if (m_server > 0) {
        ::kill(pid_t(m_server), SIGTERM);
        ::waitpid(pid_t(m_server), nullptr, 0);
    }
}

QProcessEnvironment XSession::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    // Forces the xcb platform plugin, so the program draws on the server named by DISPLAY.
    env.insert("QT_QPA_PLATFORM", "xcb");
    // Removing the bus address keeps the program off the caller's D-Bus session.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    return env;
}

QStringList XSession::xdotool(const QStringList& args) const
{
    QStringList output;
    xdotoolSucceeds(args, &output);
    return output;
}

bool XSession::xdotoolSucceeds(const QStringList& args, QStringList* output) const
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start("xdotool", args);
    const bool ended = tool.waitForFinished(scaledMs(30000));
    // A run that outlives its limit is killed and reaped; whatever it wrote before that is still
    // read below.
    if (!ended) {
        tool.kill();
        tool.waitForFinished(scaledMs(5000));
    }
    if (output)
        *output = QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // A timed-out or crashed run gives false even when some output was read.
    return ended && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QStringList XSession::visibleWindows(qint64 pid) const
{
    return xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)});
}

QString XSession::waitForWindow(qint64 pid, const QStringList& known,
                                std::chrono::milliseconds timeout) const
{
    QString found;
    waitFor(
        [&] {
            for (const QString& window : visibleWindows(pid)) {
                // Takes the first unknown window in xdotool's order: with known {A} and visible
                // {A, B}, the result is B.
                if (!known.contains(window)) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeout, std::chrono::milliseconds(100));
    return found;
}

bool XSession::waitUntilGone(qint64 pid, const QString& window,
                             std::chrono::milliseconds timeout) const
{
    // A search that lists nothing, whatever the reason, counts as gone.
    return waitFor([&] { return !visibleWindows(pid).contains(window); }, timeout,
                   std::chrono::milliseconds(100));
}

QString XSession::windowName(const QString& window) const
{
    // value(0) gives an empty text when xdotool printed nothing.
    return xdotool({"getwindowname", window}).value(0);
}

void XSession::click(const QString& window, int x, int y) const
{
    // --sync waits until the pointer has arrived, so the click lands at (x, y) relative to
    // `window`.
    xdotool({"mousemove", "--sync", "--window", window, QString::number(x), QString::number(y)});
    xdotool({"click", "1"});
}

void XSession::press(const QString& window, const QStringList& keys) const
{
    xdotool({"windowfocus", "--sync", window});
    // --clearmodifiers releases any held modifier keys while `keys` are sent.
    xdotool(QStringList{"key", "--clearmodifiers"} + keys);
}

void XSession::type(const QString& window, const QString& text) const
{
    xdotool({"windowfocus", "--sync", window});
    // Sends each character 20 ms apart.
    xdotool({"type", "--delay", "20", text});
}

} // namespace testkit
