// The printwatch program against a private cupsd, the simulated network
// printer and the USB stand-in. Runs in the sandbox: the install root is a
// private folder and /etc/cups is bind-mounted from the cupsd's server root.
#include "NetPrinter.h"
#include "PrinterInfo.h"
#include "PrinterRequest.h"
#include "UtilProcess.h"
#include "UtilUdpExchange.h"
#include "testkit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kRoot = "/opt/vemo/vemo-printer-t580";
const QString kCfg = kRoot + "/cfg";

QString ppd(const QString& model)
{
    return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"VEMO.PPD\"\n"
           "*Manufacturer: \"Vemo\"\n*Product: \"(" + model + ")\"\n*ModelName: \"" + model + "\"\n"
           "*ShortNickName: \"" + model + "\"\n*NickName: \"" + model + "\"\n"
           "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: True\n"
           "*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n"
           "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
           "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n*OpenUI *PageRegion: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: A4\n"
           "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageRegion\n"
           "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n"
           "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";
}

QByteArray bytes(const Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size()));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

std::string run(const QString& program, const QStringList& args)
{
    static int n = 0;
    const QString out = QString("/tmp/vemo-svc-out.%1.%2").arg(getpid()).arg(++n);
    RunProgramToFile(program, args, out);
    std::string text = readAll(out).toStdString();
    QFile::remove(out);
    return text;
}

Bytes reply(unsigned char status)
{
    StatusReplyContent content;
    content.status = status;
    content.inks(70, 50, 30, 10);
    return BuildUdpStatusReply(content);
}

// A private cupsd listening on a Unix socket only, with its own server root,
// state, spool, cache and log folders. Its backend folder has the real
// socket backend and a USB stand-in that holds a job until it is cancelled.
class PrivateCups {
public:
    PrivateCups() : base("vemo-cups") {}

    bool start()
    {
        chmod(base.path().c_str(), 0755);
        const QString b = QString::fromStdString(base.path());
        for (const char* d : {"root/ppd", "state", "spool", "cache", "log", "tmp", "bin/backend"})
            QDir().mkpath(b + "/" + d);
        for (const char* d : {"cgi-bin", "daemon", "driver", "filter", "monitor", "notifier"})
            QFile::link(QString("/usr/lib/cups/") + d, b + "/bin/" + d);
        QFile::link("/usr/lib/cups/backend/socket", b + "/bin/backend/socket");
        testkit::writeFile(base.file("bin/backend/usb"),
                           "#!/bin/sh\n[ $# -eq 0 ] && exit 0\n"
                           "echo 'INFO: Waiting for printer to become available.' >&2\n"
                           "exec sleep 600\n");
        chmod(base.file("bin/backend/usb").c_str(), 0700);
        socketPath = b + "/cups.sock";
        testkit::writeFile(base.file("cupsd.conf"),
                           "LogLevel warn\nAccessLogLevel all\nListen " + socketPath.toStdString() + "\n"
                           "Browsing No\nWebInterface No\nDirtyCleanInterval 0\n"
                           "DefaultAuthType None\n"
                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
        testkit::writeFile(base.file("cups-files.conf"),
                           "ServerRoot " + b.toStdString() + "/root\n"
                           "StateDir " + b.toStdString() + "/state\n"
                           "CacheDir " + b.toStdString() + "/cache\n"
                           "RequestRoot " + b.toStdString() + "/spool\n"
                           "TempDir " + b.toStdString() + "/tmp\n"
                           "ErrorLog " + b.toStdString() + "/log/error_log\n"
                           "AccessLog " + b.toStdString() + "/log/access_log\n"
                           "PageLog " + b.toStdString() + "/log/page_log\n"
                           "ServerBin " + b.toStdString() + "/bin\n"
                           "DataDir /usr/share/cups\nSystemGroup root\nUser lp\nGroup lp\n");
        setenv("CUPS_SERVER", socketPath.toLocal8Bit().constData(), 1);
        pid = fork();
        if (pid == 0) {
            // cupsd goes with the test, whatever ends it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            execlp("cupsd", "cupsd", "-f", "-c", base.file("cupsd.conf").c_str(), "-s",
                   base.file("cups-files.conf").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid > 0 && testkit::waitFor([] {
                   return run("lpstat", {"-r"}).find("is running") != std::string::npos;
               });
    }

    void stop()
    {
        if (pid <= 0)
            return;
        run("cancel", {"-a", "-x"});
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

    ~PrivateCups() { stop(); }

    QString serverRoot() const { return QString::fromStdString(base.file("root")); }

    // Number of requests of an IPP operation (as CUPS names it) so far.
    int requests(const QString& operation) const
    {
        const QByteArray log = readAll(QString::fromStdString(base.file("log/access_log")));
        return log.count((" " + operation + " ").toLatin1());
    }
    // Waits until `count` more requests of `operation` came in.
    bool waitForRequests(const QString& operation, int count) const
    {
        const int until = requests(operation) + count;
        return testkit::waitFor([&] { return requests(operation) >= until; },
                                std::chrono::seconds(30));
    }

    void addQueue(const QString& name, const QString& uri, const QString& model)
    {
        const QString file = QString::fromStdString(base.file("model.ppd"));
        testkit::writeFile(file.toStdString(), ppd(model).toStdString());
        run("lpadmin", {"-p", name, "-E", "-v", uri, "-P", file});
    }

    void removeAllQueues()
    {
        run("cancel", {"-a", "-x"});
        for (const QString& line : QString::fromStdString(run("lpstat", {"-v"})).split('\n')) {
            const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
            if (parts.size() >= 3 && parts[0] == "device")
                run("lpadmin", {"-x", parts[2].chopped(1)});
        }
    }

    QString socketPath;

private:
    testkit::TempDir base;
    pid_t pid = -1;
};

class Service : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(testkit::inSandbox());
        cups = new PrivateCups;
        ASSERT_TRUE(cups->start());
        ASSERT_EQ(mount(cups->serverRoot().toLocal8Bit().constData(), "/etc/cups", nullptr, MS_BIND,
                        nullptr),
                  0);
        mounted = true;
    }
    static void TearDownTestSuite()
    {
        if (mounted)
            umount("/etc/cups");
        mounted = false;
        delete cups;
        cups = nullptr;
    }

    void SetUp() override
    {
        // Only ever against the private cupsd's files, never the machine's.
        ASSERT_TRUE(mounted);
        cups->removeAllQueues();
        for (const QString& dir : {kCfg, kRoot + "/log"}) {
            for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
                QFile::remove(f.absoluteFilePath());
        }
        setenv("FAKEUSB_SCENARIO", usbDir.file("scenario").c_str(), 1);
        setenv("FAKEUSB_LOG", usbDir.file("calls").c_str(), 1);
        testkit::writeFile(usbDir.file("scenario"), "");
    }

    void TearDown() override { stopService(); }

    // The test runs in a PID namespace of its own (the sandbox's --pid), so
    // the service's single-instance test sees only the programs of this test,
    // not those of other test runs on the machine.
    pid_t startService()
    {
        const std::string build = testkit::buildDir();
        const std::string program = build + "/printwatch/printwatch";
        const std::string fakeUsb = build + "/platform-standins/fakeusb";
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setenv("LD_LIBRARY_PATH", fakeUsb.c_str(), 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    void startMainService()
    {
        service = startService();
        ASSERT_GT(service, 0);
    }

    void stopService()
    {
        if (service > 0) {
            kill(service, SIGKILL);
            waitpid(service, nullptr, 0);
        }
        service = -1;
    }

    QSettings* list()
    {
        auto* ini = new QSettings(kCfg + "/printerlist.ini", QSettings::IniFormat);
        ini->setIniCodec("UTF-8");
        return ini;
    }
    QString listValue(const QString& key)
    {
        std::unique_ptr<QSettings> ini(list());
        return ini->value(key).toString();
    }
    std::vector<std::string> usbCalls(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const QString& line : QString::fromStdString(testkit::readFile(usbDir.file("calls"))).split('\n')) {
            if (line.startsWith(QString::fromStdString(prefix)))
                out.push_back(line.toStdString());
        }
        return out;
    }

    static PrivateCups* cups;
    static bool mounted;
    testkit::TempDir usbDir{"svc-usb"};
    pid_t service = -1;
};

PrivateCups* Service::cups = nullptr;
bool Service::mounted = false;

// An upper bound only: on a loaded machine a status cycle with its job
// listings can take many seconds.
constexpr auto kLong = std::chrono::seconds(90);

} // namespace

TEST_F(Service, DiscoveryListFileAndSingleInstance)
{
    NetPrinter printer("127.0.0.21");
    ASSERT_TRUE(printer.start());
    printer.setReply(reply(0x02));
    cups->addQueue("Office", "usb://Vemo/P210NW?serial=A1", "Vemo P210NW");
    cups->addQueue("Net", "socket://127.0.0.21:9100", "Vemo P410N");
    cups->addQueue("Other", "usb://Other/X1?serial=1", "Other X1");
    cups->addQueue("Ipp", "ipp://127.0.0.22/ipp/print", "Vemo P210NW");
    ASSERT_TRUE(testkit::waitFor([] { return exists("/etc/cups/printers.conf"); }));

    startMainService();
    ASSERT_TRUE(testkit::waitFor([&] { return listValue("Main/Count") == "2"; }, kLong));
    {
        std::unique_ptr<QSettings> ini(list());
        EXPECT_EQ(ini->childGroups(), QStringList({"Main", "printer_0", "printer_1"}));
        ini->beginGroup("printer_0");
        EXPECT_EQ(ini->childKeys(), QStringList({"ConnectType", "Model", "Name", "Port", "URI"}));
        EXPECT_EQ(ini->value("Name").toString(), "Net");
        EXPECT_EQ(ini->value("Model").toString(), "Vemo P410N");
        EXPECT_EQ(ini->value("ConnectType").toString(), "2");
        EXPECT_EQ(ini->value("Port").toString(), "127.0.0.21");
        EXPECT_EQ(ini->value("URI").toString(), "socket://127.0.0.21:9100");
        ini->endGroup();
        ini->beginGroup("printer_1");
        EXPECT_EQ(ini->value("Name").toString(), "Office");
        EXPECT_EQ(ini->value("ConnectType").toString(), "1");
        EXPECT_EQ(ini->value("Port").toString(), "Vemo/P210NW?serial=A1");
        EXPECT_EQ(ini->value("URI").toString(), "usb://Vemo/P210NW?serial=A1");
    }
    EXPECT_TRUE(QRegularExpression("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]$")
                    .match(QString::fromLatin1(readAll(kCfg + "/service.hb")))
                    .hasMatch());
    const QStringList logs = QDir(kRoot + "/log").entryList({"log_srv_*_0.log"});
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(readAll(kRoot + "/log/" + logs[0]).contains("Start service, enable log"));

    // A second instance ends at once.
    const pid_t second = startService();
    int status = -1;
    ASSERT_TRUE(testkit::waitFor([&] { return waitpid(second, &status, WNOHANG) == second; }, kLong));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // A queue leaves: the list shrinks and its status file goes.
    ASSERT_TRUE(testkit::waitFor([] { return exists(kCfg + "/Net.dat"); }, kLong));
    cups->removeAllQueues();
    cups->addQueue("Office", "usb://Vemo/P210NW?serial=A1", "Vemo P210NW");
    ASSERT_TRUE(testkit::waitFor([&] { return listValue("Main/Count") == "1"; }, kLong));
    EXPECT_EQ(listValue("printer_0/Name"), "Office");
    EXPECT_EQ(listValue("printer_1/Name"), "Office");  // left behind Count
    EXPECT_FALSE(exists(kCfg + "/Net.dat"));
}

TEST_F(Service, NetworkPrinterPolling)
{
    NetPrinter printer("127.0.0.21", 9300, 9100);
    ASSERT_TRUE(printer.start());
    printer.setReply(reply(0x02));
    cups->addQueue("Net", "socket://127.0.0.21:9100", "Vemo P410N");
    startMainService();

    // The first request finds the printer Off-line (the next one follows
    // 10 s later); Busy, it is asked about once a second, well before the
    // Off-line interval would come round. The status file is the reply.
    ASSERT_TRUE(testkit::waitFor([] { return readAll(kCfg + "/Net.dat") == bytes(reply(0x02)); }, kLong));
    ASSERT_TRUE(testkit::waitFor([&] { return printer.requestCount() >= 6; }, kLong));
    auto requests = printer.requests();
    const Bytes request(std::begin(PrinterRequest::kStatusRequest), std::end(PrinterRequest::kStatusRequest));
    EXPECT_EQ(requests[0].data, request);
    const auto first = std::chrono::duration_cast<std::chrono::milliseconds>(requests[1].at - requests[0].at);
    EXPECT_GE(first.count(), 8000);
    for (size_t i = 2; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].data, request);
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(requests[i].at - requests[i - 1].at);
        EXPECT_GE(gap.count(), 800) << i;
        EXPECT_LT(gap.count(), 9000) << i;
    }

    // Ready and idle: no more requests.
    printer.setReply(reply(0x00));
    ASSERT_TRUE(testkit::waitFor([] { return readAll(kCfg + "/Net.dat") == bytes(reply(0x00)); }, kLong));
    const size_t atReady = printer.requestCount();
    // Its printing test lists the queue about ten times a second.
    ASSERT_TRUE(cups->waitForRequests("CUPS-Get-Printers", 20));
    EXPECT_EQ(printer.requestCount(), atReady);

    // A job that prints makes it asked again.
    const std::string job = usbDir.file("job.txt");
    testkit::writeFile(job, "hello\n");
    run("lp", {"-d", "Net", "-o", "raw", QString::fromStdString(job)});
    ASSERT_TRUE(testkit::waitFor([&] { return printer.requestCount() > atReady + 1; }, kLong));

    // Off-line after six failures in a row: the status file goes; the next
    // reply brings it back.
    printer.setReply(reply(0x02));
    ASSERT_TRUE(testkit::waitFor([] { return readAll(kCfg + "/Net.dat") == bytes(reply(0x02)); }, kLong));
    printer.setMode(NetPrinter::Mode::Off);
    ASSERT_TRUE(testkit::waitFor([] { return !exists(kCfg + "/Net.dat"); }, kLong));
    printer.setMode(NetPrinter::Mode::Answer);
    EXPECT_TRUE(testkit::waitFor([] { return exists(kCfg + "/Net.dat"); }, kLong));
    run("cancel", {"-a", "-x"});
}

TEST_F(Service, UsbPrinterPollingAndJobCancel)
{
    StatusReplyContent content;
    content.status = 0x10;
    content.serial = "A1B2";
    const Bytes body = BuildUsbStatusReply(content);
    const std::string hub = "device vid=1d6b pid=0002 serial=0000:00:14.0\n";
    const std::string printerLine = "device vid=3544 pid=2005 serial=A1B2 reply=" + ToHex(body) + "\n";
    testkit::writeFile(usbDir.file("scenario"), hub + printerLine);
    cups->addQueue("Office", "usb://Vemo/P210NW?serial=A1", "Vemo P210NW");
    startMainService();

    QByteArray expected(7, '\0');
    expected += bytes(body);
    ASSERT_TRUE(testkit::waitFor([&] { return readAll(kCfg + "/Office.dat") == expected; }, kLong));
    const auto transfers = usbCalls("control_transfer");
    ASSERT_FALSE(transfers.empty());
    EXPECT_NE(transfers[0].find("serial=A1B2 type=0x00a1 request=0x0033 value=0 index=0 "
                                "length=1017 timeout=2000 claimed=1"),
              std::string::npos)
        << transfers[0];

    // A job that prints and is cancelled in CUPS: one cancel request.
    const std::string job = usbDir.file("job.txt");
    testkit::writeFile(job, "hello\n");
    const std::string id = run("lp", {"-d", "Office", "-o", "raw", QString::fromStdString(job)});
    ASSERT_TRUE(testkit::waitFor([] {
        return run("lpstat", {"-W", "all", "-l", "-o", "Office"}).find("job-printing") != std::string::npos;
    }, kLong));
    // The service looks at the jobs several times a second; let it see the
    // printing job a few times before it is cancelled.
    ASSERT_TRUE(cups->waitForRequests("Get-Jobs", 10));
    run("cancel", {"-a", "Office"});
    auto cancels = [&] {
        size_t n = 0;
        for (const std::string& t : usbCalls("control_transfer"))
            n += t.find("request=0x0034") != std::string::npos;
        return n;
    };
    ASSERT_TRUE(testkit::waitFor([&] { return cancels() >= 1; }, kLong)) << id;
    // More looks at the cancelled job send no second request.
    ASSERT_TRUE(cups->waitForRequests("Get-Jobs", 10));
    EXPECT_EQ(cancels(), 1u);

    // Unplugged (another product stays): the status file goes at once.
    testkit::writeFile(usbDir.file("scenario"), hub + "device vid=3544 pid=2006 serial=A1B2\n");
    EXPECT_TRUE(testkit::waitFor([] { return !exists(kCfg + "/Office.dat"); }, kLong));
    std::unique_ptr<QSettings> ini(list());
    EXPECT_EQ(ini->value("Main/Count").toString(), "1");
}

TEST_F(Service, HardLinkAtTheLogIsNotWrittenAndTheServiceServesOn)
{
    // The log folder is writable by every user; each line opens the log by
    // its name. A hard link to a root-owned file planted there loses lines.
    startMainService();
    QString log;
    ASSERT_TRUE(testkit::waitFor([&] {
        const QStringList logs = QDir(kRoot + "/log").entryList({"log_srv_*_0.log"});
        if (logs.size() != 1)
            return false;
        log = kRoot + "/log/" + logs[0];
        return readAll(log).contains("get printer list");
    }, kLong));
    const QString heartbeat = kCfg + "/service.hb";
    // Two device passes, each logging a line before its heartbeat.
    auto twoPasses = [&] {
        for (int i = 0; i < 2; ++i) {
            const QByteArray before = readAll(heartbeat);
            if (!testkit::waitFor([&] { return readAll(heartbeat) != before; }, kLong))
                return false;
        }
        return true;
    };

    ASSERT_EQ(rename(QFile::encodeName(log).constData(), QFile::encodeName(log + ".keep").constData()), 0);
    {
        testkit::PlantedFile plant(QFile::encodeName(log).toStdString(), testkit::Planted::HardLink,
                                   QFile::encodeName(kRoot + "/victim").toStdString());
        ASSERT_TRUE(plant.planted());
        ASSERT_TRUE(twoPasses());
        EXPECT_EQ(plant.touched(), "");
        EXPECT_EQ(waitpid(service, nullptr, WNOHANG), 0) << "the service ended";
    }
    // With the plant gone the log is written again.
    EXPECT_TRUE(testkit::waitFor([&] { return readAll(log).contains("get printer list"); }, kLong));
    EXPECT_EQ(waitpid(service, nullptr, WNOHANG), 0) << "the service ended";
}

// The README tells administrators how to add a queue the service follows:
// its lpadmin lines, run as they stand with the model table's PPD names,
// give queues that the service lists; the models it names are the service's.
TEST_F(Service, ReadmeQueueExamplesAreListed)
{
    const QString readme = QString::fromUtf8(readAll(QString::fromStdString(testkit::sourceDir()) + "/README.md"));
    for (int row = c_stModelRowsService.iFirst; row < c_stModelRowsService.iFirst + c_stModelRowsService.iCount; ++row)
        EXPECT_TRUE(readme.contains("`" + c_stModelInfoList[row].strModelName + "`"))
            << c_stModelInfoList[row].strModelName.toStdString();

    struct Queue {
        QString name;
        QString uri;
    };
    QList<Queue> queues;
    testkit::TempDir work("readme-queues");
    for (const QString& raw : readme.split('\n')) {
        const QString line = raw.trimmed();
        if (!line.startsWith("lpadmin "))
            continue;
        const QStringList words = line.split(' ', Qt::SkipEmptyParts).replaceInStrings("'", "");
        const QString queue = words.value(words.indexOf("-p") + 1);
        const QString uri = words.value(words.indexOf("-v") + 1);
        const QString ppdName = words.value(words.indexOf("-P") + 1);
        const stModelInfo* model = nullptr;
        for (const stModelInfo& row : c_stModelInfoList) {
            if (row.strPPDName == ppdName)
                model = &row;
        }
        ASSERT_NE(model, nullptr) << line.toStdString();
        testkit::writeFile(work.file(ppdName.toStdString()), ppd(model->strModelName).toStdString());
        run("sh", {"-c", "cd '" + QString::fromStdString(work.path()) + "' && " + line});
        queues.append({queue, uri});
    }
    ASSERT_EQ(queues.size(), 2);

    startMainService();
    ASSERT_TRUE(testkit::waitFor([&] { return listValue("Main/Count") == "2"; }, kLong));
    std::unique_ptr<QSettings> ini(list());
    QStringList listed;
    for (int i = 0; i < 2; ++i) {
        ini->beginGroup(QString("printer_%1").arg(i));
        const QString port = ini->value("Port").toString();
        listed << ini->value("Name").toString() + " " + ini->value("URI").toString() + " "
                      + ini->value("ConnectType").toString();
        // The status worker finds a USB printer by the model code in its
        // port, and asks a network printer at a dotted IPv4 address.
        int vid = 0;
        int pid = 0;
        if (ini->value("ConnectType").toString() == "1")
            EXPECT_TRUE(GetPrinterVidPid(port, vid, pid)) << port.toStdString();
        else
            EXPECT_TRUE(ParseDottedIPv4(port, nullptr)) << port.toStdString();
        ini->endGroup();
    }
    for (const Queue& queue : queues) {
        const QString type = queue.uri.startsWith("usb://") ? "1" : "2";
        EXPECT_TRUE(listed.contains(queue.name + " " + queue.uri + " " + type))
            << queue.name.toStdString() << " in " << listed.join(", ").toStdString();
    }
}

TEST(ServiceBinary, ImportsOnlyUsbFunctionsTheStandInProvides)
{
    const QString build = QString::fromStdString(testkit::buildDir());
    auto symbols = [](const QString& flag, const QString& file) {
        QSet<QString> out;
        for (const QString& line : QString::fromStdString(run("nm", {"-D", flag, file})).split('\n')) {
            const QString name = line.split(' ', Qt::SkipEmptyParts).value(line.contains(" U ") ? 1 : 2);
            if (name.startsWith("libusb_"))
                out.insert(name.section('@', 0, 0));
        }
        return out;
    };
    const QSet<QString> imported = symbols("--undefined-only", build + "/printwatch/printwatch");
    const QSet<QString> provided =
        symbols("--defined-only", build + "/platform-standins/fakeusb/libusb-1.0.so.0");
    EXPECT_GE(imported.size(), 10);
    for (const QString& name : imported)
        EXPECT_TRUE(provided.contains(name)) << name.toStdString();
}
