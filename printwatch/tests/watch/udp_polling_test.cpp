// Status polling of a network printer against the simulated printer on its
// own loopback address; the worker's waits are recorded, not slept.
#include "NetPrinter.h"
#include "PrinterRequest.h"
#include "SafeOpen.h"
#include "UtilStatusIdParser.h"
#include "watch_fixture.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

Bytes reply(unsigned char status, std::vector<uint16_t> errors = {})
{
    StatusReplyContent content;
    content.status = status;
    content.errors = std::move(errors);
    content.inks(80, 60, 40, 20);
    return BuildUdpStatusReply(content);
}

class UdpPolling : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(printer.start());
        printer.setReply(reply(0x02));
        worker.SetPaths(dirs.paths);
        worker.SetReceiveTimeout(1000);
        table.append(MakeRow("Net", CONNECT_NET, "127.0.0.31", "socket://127.0.0.31:9100"));
        worker.Init(0, &table, &mutex);
    }

    stPrinterManager row()
    {
        QMutexLocker lock(&mutex);
        return table.at(0);
    }
    // Runs one cycle; returns the total wait and the number of requests it sent.
    std::pair<int, size_t> cycle()
    {
        worker.sleeps.clear();
        const size_t before = printer.requestCount();
        EXPECT_FALSE(worker.RunCycle());
        return {worker.slept(), printer.requestCount() - before};
    }
    QString statusFile() const { return dirs.paths.statusFile("Net"); }

    WatchDirs dirs;
    NetPrinter printer{"127.0.0.31"};
    QList<stPrinterManager> table;
    QMutex mutex;
    RecordingWorker worker;
};

} // namespace

TEST_F(UdpPolling, RequestReplyAndIntervalsByState)
{
    // A fresh row is Off-line: asked, then ten job checks a second apart.
    EXPECT_EQ(cycle(), std::make_pair(10000, size_t(1)));
    const auto requests = printer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].data, Bytes(std::begin(PrinterRequest::kStatusRequest),
                                      std::end(PrinterRequest::kStatusRequest)));
    EXPECT_EQ(ReadBytes(statusFile()), ToQBytes(reply(0x02)));
    EXPECT_EQ(row().stState.enCurrentStatus, PRINTER_STATUS_BUSY);
    EXPECT_EQ(row().stState.dwBlackInkRemainer, 80u);
    EXPECT_EQ(row().stState.strPrinterSerialNumber, "SN0001");
    EXPECT_EQ(dirs.lpstatCalls().size(), 10);

    // Busy: every second, the job checks 100 ms apart.
    EXPECT_EQ(cycle(), std::make_pair(1000, size_t(1)));
    EXPECT_EQ(worker.sleeps, std::vector<int>(10, 100));

    // Ready and idle: not asked; lpstat -p is read every 100 ms.
    printer.setReply(reply(0x00));
    cycle();
    ASSERT_EQ(row().stState.enCurrentStatus, PRINTER_STATUS_READY);
    dirs.setPrinterLine("printer Net is idle.  enabled since Mon 01 Jan 2024\n");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cycle(), std::make_pair(100, size_t(0)));
    EXPECT_EQ(dirs.lpstatCalls().last(), "-p Net");

    // Ready while the queue prints: asked every second again.
    for (const char* line : {"printer Net now printing Net-7.  enabled since Mon 01 Jan 2024",
                             "打印机 Net 正在打印 Net-7。", "printer Net is PROCESSING"}) {
        dirs.setPrinterLine(QString::fromUtf8(line) + "\n");
        EXPECT_EQ(cycle(), std::make_pair(1000, size_t(1))) << line;
    }
    // Only the first line of the listing counts.
    dirs.setPrinterLine("printer Net is idle.\n\tnow printing\n");
    EXPECT_EQ(cycle(), std::make_pair(100, size_t(0)));
    EXPECT_FALSE(QFileInfo::exists(dirs.paths.cfgDir() + "/printer_0.tmp"));
}

TEST_F(UdpPolling, OfflineAfterSixFailuresInARow)
{
    printer.setReply(reply(0x02, {0x6151}));
    cycle();
    ASSERT_EQ(row().stState.listError, QList<enErrorStatus>({enErrorStatus(32)}));

    printer.setMode(NetPrinter::Mode::Off);
    for (int failure = 1; failure <= 5; ++failure) {
        EXPECT_EQ(cycle().first, 1000) << failure;
        EXPECT_EQ(row().stState.iFailCount, failure);
        EXPECT_EQ(row().stState.enCurrentStatus, PRINTER_STATUS_BUSY);
        EXPECT_TRUE(QFileInfo::exists(statusFile()));
    }
    cycle();
    EXPECT_FALSE(QFileInfo::exists(statusFile()));
    EXPECT_EQ(row().stState.enCurrentStatus, PRINTER_STATUS_OFFLINE);
    EXPECT_TRUE(row().stState.listError.isEmpty());
    EXPECT_EQ(row().stState.iFailCount, 0);

    // Off-line: asked every 10 s; the next good reply restores the state.
    EXPECT_EQ(cycle().first, 10000);
    printer.setMode(NetPrinter::Mode::Answer);
    EXPECT_EQ(cycle().second, 1u);
    EXPECT_EQ(row().stState.enCurrentStatus, PRINTER_STATUS_BUSY);
    EXPECT_EQ(ReadBytes(statusFile()), ToQBytes(reply(0x02, {0x6151})));
}

TEST_F(UdpPolling, StatusFileWrittenOnlyWhenTheReplyChanges)
{
    // The first reply creates the file; the stored copy starts empty, so the
    // second rewrites it once.
    cycle();
    cycle();
    struct stat first;
    ASSERT_EQ(stat(statusFile().toLocal8Bit().constData(), &first), 0);
    cycle();  // same reply
    struct stat same;
    ASSERT_EQ(stat(statusFile().toLocal8Bit().constData(), &same), 0);
    EXPECT_EQ(same.st_ino, first.st_ino);
    EXPECT_EQ(same.st_mtim.tv_nsec, first.st_mtim.tv_nsec);

    // A changed reply replaces the file as a whole (a new file renamed in).
    printer.setReply(reply(0x10));
    cycle();
    struct stat changed;
    ASSERT_EQ(stat(statusFile().toLocal8Bit().constData(), &changed), 0);
    EXPECT_NE(changed.st_ino, first.st_ino);
    EXPECT_EQ(ReadBytes(statusFile()), ToQBytes(reply(0x10)));
    EXPECT_FALSE(QFileInfo::exists(statusFile() + ".tmp"));

    // Removed by hand: written again although the reply did not change.
    QFile::remove(statusFile());
    cycle();
    EXPECT_EQ(ReadBytes(statusFile()), ToQBytes(reply(0x10)));

    // A reply that does not decode is stored but leaves the state alone.
    Bytes broken = reply(0x00);
    broken.resize(20);
    printer.setReply(broken);
    cycle();
    EXPECT_EQ(ReadBytes(statusFile()), ToQBytes(broken));
    EXPECT_EQ(row().stState.enCurrentStatus, PRINTER_STATUS_PRINTING);
    EXPECT_EQ(row().stState.iFailCount, 1);
}

TEST_F(UdpPolling, RepliesFromOtherSendersAreIgnored)
{
    printer.setMode(NetPrinter::Mode::Silent);
    const Bytes forged = reply(0x23);
    std::atomic<int> sent{0};
    std::thread forger([&] {
        if (!testkit::waitFor([&] { return printer.requestCount() > 0; }))
            return;
        const std::string from = printer.requests()[0].from;
        const std::string host = from.substr(0, from.find(':'));
        const int port = std::stoi(from.substr(from.find(':') + 1));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, host.c_str(), &to.sin_addr);
        // Another host, and the printer's host from another port.
        for (auto source : {std::make_pair("127.0.0.99", 9300), std::make_pair("127.0.0.31", 9301)}) {
            const safeopen::UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
            sockaddr_in self{};
            self.sin_family = AF_INET;
            self.sin_port = htons(source.second);
            inet_pton(AF_INET, source.first, &self.sin_addr);
            if (fd && bind(fd.get(), reinterpret_cast<sockaddr*>(&self), sizeof self) == 0
                && sendto(fd.get(), forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&to),
                          sizeof to)
                       == static_cast<ssize_t>(forged.size()))
                ++sent;
        }
    });
    stPrinterManager copy = row();
    worker.stPrinter = copy;
    EXPECT_EQ(worker.GetPrinterStatusUDP("127.0.0.31"), -5);
    forger.join();
    ASSERT_EQ(sent, 2) << "the forged replies were not sent";
    EXPECT_FALSE(QFileInfo::exists(statusFile()));
    EXPECT_EQ(worker.stPrinter.stState.enCurrentStatus, PRINTER_STATUS_OFFLINE);
}

TEST_F(UdpPolling, HostMustBeADottedIPv4Address)
{
    NetPrinter local("127.0.0.1");
    ASSERT_TRUE(local.start());
    local.setReply(reply(0x02));
    worker.stPrinter = row();
    for (const char* host : {"", "localhost", "127.1", "0x7f.0.0.1", "127.0.0.1 ", " 127.0.0.1",
                             "127.0.0.1:9300", "127.0.0.1/8", "127.0.0.256", "::1"}) {
        EXPECT_EQ(worker.GetPrinterStatusUDP(host), -1) << host;
    }
    EXPECT_EQ(local.requestCount(), 0u);
    EXPECT_EQ(worker.GetPrinterStatusUDP("127.0.0.1"), 0);
    EXPECT_EQ(local.requestCount(), 1u);
}

TEST_F(UdpPolling, ResultsOfAReplacedRowAreDropped)
{
    // While the worker waits, the device loop puts another queue at its index.
    worker.onSleep = [&] {
        QMutexLocker lock(&mutex);
        if (table[0].stInfo.strName == "Net")
            table[0] = MakeRow("Other", CONNECT_NET, "127.0.0.32", "socket://127.0.0.32:9100");
    };
    cycle();
    EXPECT_EQ(row().stInfo.strName, "Other");
    EXPECT_EQ(row().stState.enCurrentStatus, PRINTER_STATUS_OFFLINE);

    // An index beyond the table: the worker only waits.
    {
        QMutexLocker lock(&mutex);
        table.clear();
    }
    worker.onSleep = nullptr;
    EXPECT_EQ(cycle(), std::make_pair(1000, size_t(0)));
}

TEST_F(UdpPolling, RowsNotYetEnabledAreNotAsked)
{
    {
        QMutexLocker lock(&mutex);
        table[0].bQueryEnable = false;
    }
    EXPECT_EQ(cycle(), std::make_pair(10000, size_t(0)));
    EXPECT_FALSE(row().bQueryEnable);
}
