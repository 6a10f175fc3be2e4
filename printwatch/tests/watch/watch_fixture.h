// Shared pieces of the service's tests: a private install root and CUPS
// folder, a stand-in for lpstat, the USB stand-in's files, and a worker whose
// waits are recorded instead of slept.
#pragma once

#include "PrinterInfo.h"
#include "TrdGetPrinterStatus.h"
#include "WatchPaths.h"
#include "testkit.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

using printwatch::TrdGetPrinterStatus;

QByteArray ReadBytes(const QString& path);
void WriteBytes(const QString& path, const QByteArray& data);
QByteArray ToQBytes(const std::vector<unsigned char>& bytes);

// A temporary install root and CUPS folder, and an lpstat stand-in that
// prints the file "lpstat_p" for "-p" and "lpstat_o" otherwise, and records
// its arguments in "lpstat_args".
class WatchDirs {
public:
    WatchDirs();
    WatchPaths paths;
    QString root() const { return QString::fromStdString(dir.path()); }
    void setPrinterLine(const QString& text);  // the output of lpstat -p
    void setJobListing(const QString& text);   // the output of lpstat -o
    QStringList lpstatCalls() const;

private:
    testkit::TempDir dir;
};

// Points the USB stand-in at a scenario and a call log in a temp folder.
class UsbStandIn {
public:
    UsbStandIn();
    ~UsbStandIn();
    void setScenario(const std::string& text);
    std::vector<std::string> calls(const std::string& prefix = "") const;
    void clearCalls();

private:
    testkit::TempDir dir;
};

class RecordingWorker : public TrdGetPrinterStatus {
public:
    std::vector<int> sleeps;
    std::function<void()> onSleep;
    int slept() const;

protected:
    void Sleep(int ms) override;
};

// The test process's threads.
int ThreadCount();

// The test process's open descriptors.
struct OpenHandles {
    int held = 0;        // all but the capture files of lpstat runs under way
    int eventLoops = 0;  // those of threads' event loops
    QStringList listing; // what each one names
};
OpenHandles CountOpenHandles();

stPrinterManager MakeRow(const QString& name, int connectType, const QString& port,
                         const QString& uri);
