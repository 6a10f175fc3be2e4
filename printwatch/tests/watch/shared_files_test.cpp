// The service runs as root and writes into folders that others may write.
// A link, a FIFO or another user's file planted at each of its file names
// must leave what is behind it untouched, never stall the service, and the
// file works again once the plant is gone.
#include "NetPrinter.h"
#include "PrinterRequest.h"
#include "TrdDeviceManage.h"
#include "UtilLog.h"
#include "UtilProcess.h"
#include "watch_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using printwatch::TrdDeviceManage;

namespace {

Bytes reply()
{
    StatusReplyContent content;
    content.status = 0x02;
    content.inks(80, 60, 40, 20);
    return BuildUdpStatusReply(content);
}

class SharedFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(geteuid(), 0u) << "needs root, as the service has";
        manager.SetPaths(dirs.paths);
        manager.Init(&table, &mutex);
        worker.SetPaths(dirs.paths);
        stPrinterManager row = MakeRow("Net", CONNECT_NET, "127.0.0.51", "socket://127.0.0.51:9100");
        row.stState.enCurrentStatus = PRINTER_STATUS_READY;
        table.append(row);
        worker.Init(0, &table, &mutex);
        worker.stPrinter = row;
        victim = dirs.root() + "/victim";
    }
    void TearDown() override { SetLogEnable(false); }

    QString cfg(const QString& name) const { return dirs.paths.cfgDir() + "/" + name; }
    static bool isRegularFile(const QString& path)
    {
        struct stat st;
        return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
               && st.st_uid == 0;
    }

    WatchDirs dirs;
    QList<stPrinterManager> table;
    QMutex mutex;
    TrdDeviceManage manager;
    RecordingWorker worker;
    QString victim;
};

} // namespace

TEST_F(SharedFiles, PlantsAtEveryFileLeaveTheirTargetsAlone)
{
    const Bytes status = reply();
    const QString logDir = dirs.root() + "/log";
    struct Case {
        const char* what;
        std::function<QString()> path;  // where the file is (after any set-up)
        std::function<void()> act;
        // Whether the file is replaced as a whole (a new file is renamed over
        // whatever was planted) rather than opened in place.
        bool replaced;
        // True when the file, or the program's use of it, shows it worked.
        std::function<bool(const QString&)> worked;
    };
    const Case cases[] = {
        {"heartbeat", [&] { return cfg("service.hb"); }, [&] { manager.WriteHeartbeat(); }, false,
         [](const QString& p) { return ReadBytes(p).startsWith("[20"); }},
        {"printer list", [&] { return cfg("printerlist.ini"); },
         [&] { manager.SavePrinterInfo({table[0].stInfo}, true); }, true,
         [](const QString& p) {
             QSettings ini(p, QSettings::IniFormat);
             return ini.value("Main/Count").toString() == "1"
                    && ini.value("printer_0/Name").toString() == "Net";
         }},
        {"status file", [&] { return cfg("Net.dat"); },
         [&] {
             const unsigned char other = 0;
             worker.CheckRecvBufChange(&other, 1); // forget the last reply
             worker.CheckPrinterStatus(status.data(), status.size());
         },
         true,
         [&](const QString& p) { return ReadBytes(p) == ToQBytes(status); }},
        {"job capture", [&] { return cfg("printjob_0.tmp"); }, [&] { worker.CheckJobStatus(); }, false,
         [&](const QString&) { return dirs.lpstatCalls().size() == 1; }},
        {"printing-test capture", [&] { return cfg("printer_0.tmp"); },
         [&] {
             int interval = 0;
             worker.CheckNeedStatus(interval);
         },
         false, [&](const QString&) { return dirs.lpstatCalls().size() == 1; }},
        {"service log",
         [&] {
             SetLogTarget(logDir, "log_srv");
             SetLogEnable(true);
             return CurrentLogFile();
         },
         [&] { LOG_WRITE("probe line"); }, false,
         [](const QString& p) { return ReadBytes(p).contains("probe line"); }},
        {"process listing", [&] { return dirs.root() + "/temp/pslist.20240131142502"; },
         [&] { CheckIsRunning(dirs.root() + "/temp/pslist.20240131142502", "vemoprobe"); }, false,
         [](const QString& p) { return !QFileInfo::exists(p); }},
    };
    QDir().mkpath(logDir);
    QDir().mkpath(dirs.root() + "/temp");

    for (const Case& c : cases) {
        for (testkit::Planted kind : testkit::allPlanted()) {
            SCOPED_TRACE(std::string(c.what) + " / " + testkit::plantedName(kind));
            const QString path = c.path();
            WriteBytes(dirs.root() + "/lpstat_args", "");
            {
                testkit::PlantedFile plant(QFile::encodeName(path).toStdString(), kind,
                                           QFile::encodeName(victim).toStdString());
                ASSERT_TRUE(plant.planted());
                EXPECT_TRUE(plant.runBounded(c.act)) << "stalled on the plant";
                EXPECT_EQ(plant.touched(), "");
                if (c.replaced) {
                    // (never read a FIFO left there: the test would block)
                    EXPECT_TRUE(isRegularFile(path) && c.worked(path));
                } else {
                    EXPECT_TRUE(dirs.lpstatCalls().isEmpty()) << "a program wrote into the plant";
                }
            }
            // With the plant gone the file is used as usual.
            WriteBytes(dirs.root() + "/lpstat_args", "");
            c.act();
            EXPECT_TRUE(c.worked(path));
            QFile::remove(path);
        }
    }
}

TEST_F(SharedFiles, FifosAsCupsFilesNeverStallTheDeviceLoop)
{
    const QString conf = dirs.paths.queueFile();
    const QString block = "<Printer Net>\nDeviceURI socket://127.0.0.51:9100\n</Printer>\n"
                          "<Printer Office>\nDeviceURI usb://Vemo/P210NW?serial=A1\n</Printer>\n";
    WriteBytes(dirs.paths.ppdFile("Office"), "*ModelName: \"Vemo P210NW\"\n");

    // A FIFO as a queue's PPD drops that queue only.
    WriteBytes(conf, block.toUtf8());
    {
        testkit::PlantedFile fifo(QFile::encodeName(dirs.paths.ppdFile("Net")).toStdString(),
                                  testkit::Planted::Fifo, "");
        ASSERT_TRUE(fifo.planted());
        QList<stPrinterInfo> list;
        EXPECT_TRUE(fifo.runBounded([&] { list = manager.GetPrinterInfo(true); }));
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].strName, "Office");
    }

    // A FIFO as the queue file: the saved copy is read instead.
    QFile::remove(conf);
    WriteBytes(conf + ".O", block.toUtf8());
    {
        testkit::PlantedFile fifo(QFile::encodeName(conf).toStdString(), testkit::Planted::Fifo, "");
        ASSERT_TRUE(fifo.planted());
        QList<stPrinterInfo> list;
        EXPECT_TRUE(fifo.runBounded([&] { list = manager.GetPrinterInfo(true); }));
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].strName, "Office");
    }
}
