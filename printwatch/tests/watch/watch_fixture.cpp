#include "watch_fixture.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void WriteBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(data);
}

QByteArray ToQBytes(const std::vector<unsigned char>& bytes)
{
    // Copies the vector's bytes into a QByteArray of the same length.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

WatchDirs::WatchDirs() : dir("watch-test")
{
    paths.installRoot = root() + "/install";
    paths.cupsDir = root() + "/cups";
    // mkpath creates any missing parent folders too, so the config folder and the ppd folder exist
    // before the code under test looks for them.
    QDir().mkpath(paths.cfgDir());
    QDir().mkpath(paths.cupsDir + "/ppd");
    paths.lpstat = root() + "/lpstat";
    // The script appends its whole argument list as one line to lpstat_args. It prints lpstat_p
    // when the first argument is -p and lpstat_o otherwise. An output file not yet written prints
    // nothing, because cat's error goes to /dev/null.
    const std::string script = "#!/bin/sh\n"
                               "echo \"$*\" >> '" + dir.path() + "/lpstat_args'\n"
                               "if [ \"$1\" = -p ]; then cat '" + dir.path() + "/lpstat_p' 2>/dev/null;\n"
                               "else cat '" + dir.path() + "/lpstat_o' 2>/dev/null; fi\n";
    testkit::writeFile(dir.file("lpstat"), script);
    // Mode 0755 makes the script executable, so paths.lpstat can be run like the real command.
    chmod(dir.file("lpstat").c_str(), 0755);
}

void WatchDirs::setPrinterLine(const QString& text)
{
    testkit::writeFile(dir.file("lpstat_p"), text.toStdString());
}

void WatchDirs::setJobListing(const QString& text)
{
    testkit::writeFile(dir.file("lpstat_o"), text.toStdString());
}

// One entry per lpstat run, in call order. SkipEmptyParts drops the empty piece after the final
// newline.
QStringList WatchDirs::lpstatCalls() const
{
    return QString::fromStdString(testkit::readFile(dir.file("lpstat_args")))
        .split('\n', Qt::SkipEmptyParts);
}

UsbStandIn::UsbStandIn() : dir("fakeusb")
{
    setenv("FAKEUSB_SCENARIO", dir.file("scenario").c_str(), 1);
    setenv("FAKEUSB_LOG", dir.file("calls").c_str(), 1);
    // Each instance starts from an empty scenario file, so no scenario from an earlier test
    // carries over.
    setScenario("");
}

UsbStandIn::~UsbStandIn()
{
    unsetenv("FAKEUSB_SCENARIO");
    unsetenv("FAKEUSB_LOG");
}

void UsbStandIn::setScenario(const std::string& text)
{
    testkit::writeFile(dir.file("scenario"), text);
}

std::vector<std::string> UsbStandIn::calls(const std::string& prefix) const
{
    std::vector<std::string> out;
    std::istringstream in(testkit::readFile(dir.file("calls")));
    std::string line;
    while (std::getline(in, line)) {
        // Keeps lines that begin with prefix; an empty prefix matches every line, so the default
        // call returns the whole log.
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    }
    return out;
}

void UsbStandIn::clearCalls()
{
    testkit::writeFile(dir.file("calls"), "");
}

// Total recorded wait in milliseconds; for example, sleeps of {100, 250} give 350.
int RecordingWorker::slept() const
{
    int sum = 0;
    for (int ms : sleeps)
        sum += ms;
    return sum;
}

// Records the wait instead of sleeping, then runs onSleep when it is set, so a test can act at
// each point where the worker would wait.
void RecordingWorker::Sleep(int ms)
{
    sleeps.push_back(ms);
    if (onSleep)
        onSleep();
}

int ThreadCount()
{
    // Each thread of the process has its own folder under /proc/self/task, so the number of
    // folders, without the dot entries, is the thread count.
    return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

OpenHandles CountOpenHandles()
{
    OpenHandles handles;
    const QString fds = "/proc/self/fd/";
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        // readlink does not add a terminating zero, so the target is built from its returned
        // length n; one byte of the buffer stays spare.
        const ssize_t n = readlink(QFile::encodeName(fds + fd).constData(), target, sizeof target - 1);
        if (n < 0)
            continue;  // the listing's own descriptor, closed meanwhile
        const QString name = QFile::decodeName(QByteArray(target, int(n)));
        // Open .tmp files under a cfg folder are not counted, which matches the header's "all but
        // the capture files of lpstat runs under way".
        if (name.contains("/cfg/") && name.endsWith(".tmp"))
            continue;
        ++handles.held;
        // An eventfd or pipe descriptor is counted as belonging to a thread's event loop, in
        // addition to being counted in held.
        if (name == "anon_inode:[eventfd]" || name.startsWith("pipe:"))
            ++handles.eventLoops;
        // Each entry pairs the descriptor number with its link target, for example "5
        // pipe:[1234]".
        handles.listing << fd + " " + name;
    }
    return handles;
}

stPrinterManager MakeRow(const QString& name, int connectType, const QString& port,
                         const QString& uri)
{
    // A printer row with querying switched on and a fixed model text; the caller supplies the
    // name, connection type, port and URI.
    stPrinterManager row;
    row.stInfo.strName = name;
    row.stInfo.enType = "Vemo P210NW";
    row.stInfo.iConnectType = connectType;
    row.stInfo.strPort = port;
    row.stInfo.strURI = uri;
    row.bQueryEnable = true;
    return row;
}
