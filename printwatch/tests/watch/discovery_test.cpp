// Queue discovery: CUPS's queue file and PPDs, the printer list file, and the
// device loop's passes over a changing set of queues.
#include "NetPrinter.h"
#include "TrdDeviceManage.h"
#include "UtilPrinterList.h"
#include "watch_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <thread>

using printwatch::TrdDeviceManage;

namespace {

// The device loop with a view of who hears its start signal.
class ObservedManager : public TrdDeviceManage {
public:
    int StartListeners() const { return receivers(SIGNAL(SgnStatusThreadStart())); }
};

QString ppd(const QString& modelLine)
{
    return "*PPD-Adobe: \"4.3\"\n*Manufacturer: \"Vemo\"\n" + modelLine
           + "\n*NickName: \"whatever\"\n";
}

// A USB printer and a network printer of the list file.
stPrinterInfo usbOffice()
{
    stPrinterInfo office;
    office.strName = "Office";
    office.enType = "Vemo P210NW";
    office.iConnectType = 1;
    office.strPort = "Vemo/P210NW?serial=A1";
    office.strURI = "usb://Vemo/P210NW?serial=A1";
    return office;
}

stPrinterInfo networkPrinter(const QString& name)
{
    stPrinterInfo net = usbOffice();
    net.strName = name;
    net.iConnectType = 2;
    net.strPort = "10.0.0.5";
    net.strURI = "socket://10.0.0.5:9100";
    return net;
}

class Discovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.SetPaths(dirs.paths);
        manager.Init(&table, &mutex);
    }

    void writeConf(const QString& text, const QString& name = "printers.conf")
    {
        WriteBytes(dirs.paths.cupsDir + "/" + name, text.toUtf8());
    }
    void writePpd(const QString& queue, const QString& modelLine)
    {
        WriteBytes(dirs.paths.ppdFile(queue), ppd(modelLine).toLatin1());
    }
    static QString block(const QString& name, const QString& uri, const QString& tag = "Printer")
    {
        return "<" + tag + " " + name + ">\nInfo " + name + "\nDeviceURI " + uri
               + "\nState Idle\n</" + tag + ">\n";
    }
    QString listFile() const { return dirs.paths.printerListFile(); }

    WatchDirs dirs;
    QList<stPrinterManager> table;
    QMutex mutex;
    ObservedManager manager;
};

} // namespace

TEST_F(Discovery, QueueFileAndModels)
{
    const QString supported = "*ModelName: \"Vemo P210NW\"";
    struct Case {
        const char* name;
        const char* uri;
        const char* modelLine;  // nullptr: no PPD
        bool kept;
        int type;
        const char* port;
        const char* model;
    } cases[] = {
        {"Office", "usb://Vemo/P210NW?serial=A1", "*ModelName: \"Vemo P210NW\"", true, 1,
         "Vemo/P210NW?serial=A1", "Vemo P210NW"},
        {"NetA", "socket://192.168.1.20:9100", "*ModelName: \"Vemo P410N\"", true, 2, "192.168.1.20",
         "Vemo P410N"},
        {"NetB", "socket://192.168.1.20", "*ModelName: \"Vemo P410N\"", true, 2, "192.168.1.20",
         "Vemo P410N"},
        {"Maker", "vemot580socket://10.0.0.5:9300", "*ModelName: \"Vemo P210W\"", true, 2,
         "10.0.0.5", "Vemo P210W"},
        {"Lower", "usb://Vemo/P210NW?serial=B2", "*ModelName: \"vemo p210nw\"", true, 1,
         "Vemo/P210NW?serial=B2", "vemo p210nw"},
        {"Second", "usb://Vemo/P410W?serial=C3", "*ModelName: \"Other\"\n*ModelName: \"Vemo P410W\"",
         true, 1, "Vemo/P410W?serial=C3", "Vemo P410W"},
        {"Ipp", "ipp://192.168.1.30/ipp/print", "*ModelName: \"Vemo P210NW\"", false, 0, "", ""},
        {"Unsupported", "usb://Other/X1?serial=1", "*ModelName: \"Other X1\"", false, 0, "", ""},
        {"TrayOnly", "usb://Vemo/KVR5260MX?serial=1", "*ModelName: \"Vemo KVR5260MX\"", false, 0, "", ""},
        {"NoPpd", "usb://Vemo/P210NW?serial=Z", nullptr, false, 0, "", ""},
        {"-Dangerous", "usb://Vemo/P210NW?serial=D", "*ModelName: \"Vemo P210NW\"", false, 0, "", ""},
        {"..", "usb://Vemo/P210NW?serial=D", "*ModelName: \"Vemo P210NW\"", false, 0, "", ""},
    };
    QString conf = "# Printer configuration file\nNextPrinterId 9\n";
    for (const Case& c : cases) {
        conf += block(c.name, c.uri);
        if (c.modelLine && QString(c.name) != "..")
            writePpd(c.name, c.modelLine);
    }
    // A default printer block, a block without a URI, and an unfinished block.
    writePpd("Default", supported);
    conf += block("Default", "usb://Vemo/P210N?serial=E5", "DefaultPrinter");
    writePpd("NoUri", supported);
    conf += "<Printer NoUri>\nInfo x\n</Printer>\n";
    writePpd("Unfinished", supported);
    conf += "<Printer Unfinished>\nDeviceURI usb://Vemo/P210NW?serial=U\n";
    writeConf(conf);

    const QList<stPrinterInfo> found = manager.GetPrinterInfo(true);
    QStringList names;
    for (const stPrinterInfo& info : found)
        names << info.strName;
    EXPECT_EQ(names, QStringList({"Office", "NetA", "NetB", "Maker", "Lower", "Second", "Default"}));
    for (const Case& c : cases) {
        if (!c.kept)
            continue;
        const int i = names.indexOf(c.name);
        ASSERT_GE(i, 0) << c.name;
        EXPECT_EQ(found[i].iConnectType, c.type) << c.name;
        EXPECT_EQ(found[i].strPort, c.port) << c.name;
        EXPECT_EQ(found[i].strURI, c.uri) << c.name;
        EXPECT_EQ(found[i].enType, c.model) << c.name;
    }

    // Without the model check every queue with a usable URI is listed.
    EXPECT_EQ(manager.GetPrinterInfo(false).size(), 10);
}

TEST_F(Discovery, FallsBackToTheSavedQueueFile)
{
    writePpd("Office", "*ModelName: \"Vemo P210NW\"");
    writeConf(block("Office", "usb://Vemo/P210NW?serial=A1"), "printers.conf.O");
    ASSERT_EQ(manager.GetPrinterInfo(true).size(), 1);
    EXPECT_EQ(manager.GetPrinterInfo(true).first().strName, "Office");

    QFile::remove(dirs.paths.queueFile() + ".O");
    EXPECT_TRUE(manager.GetPrinterInfo(true).isEmpty());
}

TEST_F(Discovery, PrinterListFileKeys)
{
    const stPrinterInfo office = usbOffice();
    const stPrinterInfo net = networkPrinter(QString::fromUtf8("办公室"));
    stPrinterInfo third = net;
    third.strName = "Third";

    manager.SavePrinterInfo({office, net, third}, true);
    {
        QSettings ini(listFile(), QSettings::IniFormat);
        ini.setIniCodec("UTF-8");
        EXPECT_EQ(ini.childGroups(), QStringList({"Main", "printer_0", "printer_1", "printer_2"}));
        EXPECT_EQ(ini.value("Main/Count").toString(), "3");
        ini.beginGroup("printer_1");
        EXPECT_EQ(ini.childKeys(), QStringList({"ConnectType", "Model", "Name", "Port", "URI"}));
        EXPECT_EQ(ini.value("Name").toString(), QString::fromUtf8("办公室"));
        EXPECT_EQ(ini.value("ConnectType").toString(), "2");
        EXPECT_EQ(ini.value("Port").toString(), "10.0.0.5");
        EXPECT_EQ(ini.value("URI").toString(), "socket://10.0.0.5:9100");
        EXPECT_EQ(ini.value("Model").toString(), "Vemo P210NW");
    }
    EXPECT_TRUE(ReadBytes(listFile()).contains(QString::fromUtf8("办公室").toUtf8()));

    // Without force an existing file stays as it is.
    manager.SavePrinterInfo({office}, false);
    EXPECT_EQ(QSettings(listFile(), QSettings::IniFormat).value("Main/Count").toString(), "3");

    // A shrinking list rewrites Count; the old group stays behind it.
    manager.SavePrinterInfo({office, net}, true);
    QSettings ini(listFile(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Main/Count").toString(), "2");
    EXPECT_EQ(ini.value("printer_2/Name").toString(), "Third");
}

TEST_F(Discovery, ADamagedListFileIsWrittenAgain)
{
    const stPrinterInfo office = usbOffice();
    const stPrinterInfo net = networkPrinter("Net");

    // Old files that Qt's INI reader or writer takes for damaged.
    const QByteArray damaged[] = {
        "[Main]\nCount=1\n[printer_0\nName=Old\n",
        "[Main\nCount=7\n",
        QByteArray("\xff\xfe[a]\n"),
        QByteArray("\x00\x01[\x80]=\n", 7),
    };
    for (const QByteArray& old : damaged) {
        WriteBytes(listFile(), old);
        manager.SavePrinterInfo({office, net}, true);
        const QList<stPrinterInfo> list = ReadPrinterList(listFile());
        ASSERT_EQ(list.size(), 2) << old.toHex().constData();
        EXPECT_EQ(list[0].strName, "Office");
        EXPECT_EQ(list[0].strURI, office.strURI);
        EXPECT_EQ(list[1].strName, "Net");
        EXPECT_EQ(list[1].strPort, "10.0.0.5");
        EXPECT_EQ(list[1].iConnectType, 2);
    }
}

TEST_F(Discovery, PassesOverAChangingQueueSet)
{
    for (const char* q : {"A", "B", "C", "Renamed"})
        writePpd(q, "*ModelName: \"Vemo P210NW\"");
    const QString a = block("A", "socket://127.0.0.41:9100");
    const QString b = block("B", "socket://127.0.0.42:9100");
    const QString c = block("C", "socket://127.0.0.43:9100");
    const QString renamed = block("Renamed", "socket://127.0.0.41:9100");
    const QString cfg = dirs.paths.cfgDir();
    auto tableNames = [&] {
        QMutexLocker lock(&mutex);
        QStringList names;
        for (const stPrinterManager& row : table)
            names << row.stInfo.strName + (row.bQueryEnable ? "+" : "-");
        return names;
    };

    // Status files of queues that are not listed go on the first pass;
    // links and other files stay.
    for (const char* f : {"A.dat", "Gone.dat", "notes.txt", "Other.DAT"})
        WriteBytes(cfg + "/" + f, "x");
    QFile::link(cfg + "/notes.txt", cfg + "/Link.dat");
    writeConf(a + b + c);
    manager.RunPass();
    EXPECT_EQ(tableNames(), QStringList({"A+", "B+", "C+"}));
    EXPECT_EQ(manager.StatusWorkerCount(), 3);
    EXPECT_TRUE(QFileInfo::exists(cfg + "/A.dat"));
    EXPECT_FALSE(QFileInfo::exists(cfg + "/Gone.dat"));
    EXPECT_TRUE(QFileInfo::exists(cfg + "/notes.txt"));
    EXPECT_TRUE(QFileInfo::exists(cfg + "/Other.DAT"));
    EXPECT_TRUE(QFileInfo(cfg + "/Link.dat").isSymLink());
    EXPECT_EQ(QSettings(listFile(), QSettings::IniFormat).value("Main/Count").toString(), "3");
    EXPECT_FALSE(ReadBytes(dirs.paths.heartbeatFile()).isEmpty());

    // An unchanged list leaves the table and the status files alone, but a
    // missing list file is written again.
    WriteBytes(cfg + "/Stray.dat", "x");
    QFile::remove(listFile());
    manager.RunPass();
    EXPECT_TRUE(QFileInfo::exists(cfg + "/Stray.dat"));
    EXPECT_TRUE(QFileInfo::exists(listFile()));
    QFile::remove(cfg + "/Stray.dat");

    // A renamed queue replaces the table and drops the old status file.
    WriteBytes(cfg + "/B.dat", "x");
    writeConf(renamed + b);
    manager.RunPass();
    EXPECT_EQ(tableNames(), QStringList({"Renamed+", "B+"}));
    EXPECT_EQ(table[0].stState.enCurrentStatus, 2);
    EXPECT_FALSE(QFileInfo::exists(cfg + "/A.dat"));
    EXPECT_TRUE(QFileInfo::exists(cfg + "/B.dat"));
    QSettings ini(listFile(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Main/Count").toString(), "2");
    EXPECT_EQ(ini.value("printer_0/Name").toString(), "Renamed");
    EXPECT_EQ(ini.value("printer_2/Name").toString(), "C");

    // Queues that come back get no second worker.
    writeConf(a + b + c);
    manager.RunPass();
    EXPECT_EQ(manager.StatusWorkerCount(), 3);

    // No queue file at all: an empty table and no status files.
    QFile::remove(dirs.paths.queueFile());
    manager.RunPass();
    EXPECT_TRUE(tableNames().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(cfg + "/B.dat"));
    EXPECT_EQ(QSettings(listFile(), QSettings::IniFormat).value("Main/Count").toString(), "0");
}

TEST(QueueNames, UnsafeNamesAreRefused)
{
    for (const char* name : {"-", "-o", "a/b", "/etc", ".", "..", ""})
        EXPECT_FALSE(TrdDeviceManage::IsSafeQueueName(name)) << name;
    for (const char* name : {"Office", "Vemo_P210NW", "a.b", "a-b", "办公室"})
        EXPECT_TRUE(TrdDeviceManage::IsSafeQueueName(QString::fromUtf8(name))) << name;
}

TEST_F(Discovery, LateReplyOfARemovedQueueWritesNoStatusFile)
{
    // The printer answers late: the queue leaves the list while a worker's
    // status request is in flight.
    NetPrinter printer("127.0.0.52");
    ASSERT_TRUE(printer.start());
    StatusReplyContent content;
    content.status = 0x02;
    printer.setReply(BuildUdpStatusReply(content));
    printer.setReplyDelay(std::chrono::milliseconds(1500));
    writeConf(block("Net", "socket://127.0.0.52:9100"));
    writePpd("Net", "*ModelName: \"Vemo P410N\"");
    manager.RunPass();

    // A worker of index 0 whose waits are not slept; the loop's own worker
    // first looked before the row was enabled and waits out its cycle.
    RecordingWorker worker;
    worker.SetPaths(dirs.paths);
    worker.SetStatusFileLock(manager.StatusFileLock());
    worker.Init(0, &table, &mutex);
    std::thread cycle([&] { worker.RunCycle(); });
    ASSERT_TRUE(testkit::waitFor([&] { return printer.requestCount() >= 1; }));
    writeConf("");
    manager.RunPass();
    {
        QMutexLocker lock(&mutex);
        EXPECT_TRUE(table.isEmpty());
    }
    cycle.join();
    EXPECT_EQ(worker.stPrinter.stState.enCurrentStatus, PRINTER_STATUS_BUSY) << "the reply came";
    EXPECT_FALSE(QFileInfo::exists(dirs.paths.statusFile("Net")));
}

TEST_F(Discovery, QueueChurnReleasesWhatItTakes)
{
    // The list swings between kPeak and kPeak - 3 queues, each new queue
    // under a new name. Queue k prints to printer k % kPrinters, which
    // answers Busy, so its worker asks it once a second once the list rests.
    constexpr int kPeak = 6;
    constexpr int kPrinters = kPeak + 1;
    std::vector<std::unique_ptr<NetPrinter>> printers;
    StatusReplyContent busy;
    busy.status = 0x02;
    for (int i = 0; i < kPrinters; ++i) {
        printers.push_back(std::make_unique<NetPrinter>(QString("127.0.3.%1").arg(i + 1).toStdString()));
        ASSERT_TRUE(printers.back()->start());
        printers.back()->setReply(BuildUdpStatusReply(busy));
    }
    const int threadsBefore = ThreadCount();
    const OpenHandles before = CountOpenHandles();
    std::mt19937 random(23);
    QStringList live;
    int next = 0;
    auto addQueue = [&] {
        const QString name = QString("q%1").arg(next++);
        writePpd(name, "*ModelName: \"Vemo P410N\"");
        live << name;
    };
    auto printerOf = [](const QString& name) { return name.mid(1).toInt() % kPrinters; };
    auto pass = [&] {
        QString conf;
        for (const QString& name : live)
            conf += block(name, QString("socket://127.0.3.%1:9100").arg(printerOf(name) + 1));
        writeConf(conf);
        manager.RunPass();
    };
    auto lpstatAsked = [&](const QString& name) {
        const QString call =
            "-u " + QFileInfo(QDir::homePath()).fileName() + " -W all -l -o " + name;
        return testkit::waitFor([&] { return dirs.lpstatCalls().contains(call); },
                                std::chrono::seconds(60));
    };

    while (live.size() < kPeak)
        addQueue();
    pass();
    ASSERT_EQ(manager.StatusWorkerCount(), kPeak);
    // A worker that runs never goes back to its event loop: a start queued
    // to it later would stay there for good.
    EXPECT_EQ(manager.StartListeners(), 0);
    for (const QString& name : live)
        ASSERT_TRUE(lpstatAsked(name)) << name.toStdString();
    EXPECT_EQ(ThreadCount(), threadsBefore + kPeak);
    // Each worker thread holds its event loop's descriptors for good.
    const int loopHandles = CountOpenHandles().eventLoops - before.eventLoops;

    bool shrinking = true;
    for (int change = 0; change < 120; ++change) {
        if (shrinking)
            live.removeAt(int(random() % live.size()));
        else
            addQueue();
        if (live.size() <= kPeak - 3)
            shrinking = false;
        else if (live.size() >= kPeak)
            shrinking = true;
        pass();
        ASSERT_EQ(manager.StatusWorkerCount(), kPeak) << "change " << change;
    }
    EXPECT_EQ(manager.StartListeners(), 0);
    EXPECT_EQ(ThreadCount(), threadsBefore + kPeak);

    // The list rests: every worker asks its printer a few times. Then the
    // process holds what it held after the first pass, once the queries,
    // job listings and list writes under way are done: no socket, capture
    // file, list file or event loop of the churn stays open.
    std::vector<size_t> asked;
    for (const auto& printer : printers)
        asked.push_back(printer->requestCount());
    for (const QString& name : live) {
        const int p = printerOf(name);
        EXPECT_TRUE(testkit::waitFor([&] { return printers[p]->requestCount() >= asked[p] + 3; },
                                     std::chrono::seconds(90)))
            << name.toStdString();
    }
    OpenHandles now;
    EXPECT_TRUE(testkit::waitFor([&] {
        now = CountOpenHandles();
        return now.held == before.held + loopHandles;
    }, std::chrono::seconds(60)))
        << "held " << now.held << " of which event loops " << now.eventLoops << ", expected "
        << before.held + loopHandles << ":\n" << now.listing.join('\n').toStdString();

    // A worker made after the churn still starts.
    while (live.size() < kPeak)
        addQueue();
    addQueue();
    pass();
    EXPECT_EQ(manager.StatusWorkerCount(), kPeak + 1);
    EXPECT_TRUE(lpstatAsked(live.last()));
    EXPECT_EQ(manager.StartListeners(), 0);
    EXPECT_EQ(ThreadCount(), threadsBefore + kPeak + 1);
}
