// The tray assistant's workers against status and list files written by the
// test: change detection, Off-line after failed reads, cancel on entering
// Canceling job, and files that must not be read.
#include "TrdDeviceManage.h"
#include "TrdGetPrinterStatus.h"
#include "UtilStatusIdParser.h"
#include "beacon_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using printbeacon::TrdDeviceManage;
using printbeacon::TrdGetPrinterStatus;

namespace {

// A status worker whose waits return at once.
class QuickWorker : public TrdGetPrinterStatus {
protected:
    // The waits do nothing, so the test can drive RunCycle directly, one cycle per call, without
    // the worker's pauses.
    void Sleep(int) override {}
};

// One table row under a mutex, shared with the worker as the window shares its table; the worker
// reads the status file named after row 0's queue.
class StatusWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stPrinterManager row;
        row.stInfo.strName = "P1";
        row.stInfo.iConnectType = CONNECT_NET;
        row.stInfo.strPort = "127.0.0.2";
        row.stInfo.strURI = "socket://127.0.0.2:9100";
        table.append(row);
        // The worker looks under the test's private root, so the files that dirs writes are the
        // ones it reads; Init binds it to index 0 of the table.
        worker.SetPaths(dirs.paths);
        worker.Init(0, &table, &mutex);
    }

    // Runs one cycle and reports whether it signalled a change.
    bool cycle()
    {
        // A new spy for each cycle, so the count covers this cycle only.
        QSignalSpy spy(&worker, &TrdGetPrinterStatus::SgnUpdatePrinterStatus);
        // RunCycle's result is expected to be false in every cycle here; a change shows only as
        // the signal.
        EXPECT_FALSE(worker.RunCycle());
        // Each signal carries the worker's index, which is 0 in this fixture.
        for (const QList<QVariant>& args : spy)
            EXPECT_EQ(args.at(0).toInt(), 0);
        return spy.count() > 0;
    }
    // The cycles run on the test's thread, so the row is read here without the mutex.
    const stPrinterState& state() const { return table.at(0).stState; }

    BeaconDirs dirs;
    QList<stPrinterManager> table;
    QMutex mutex;
    QuickWorker worker;
};

} // namespace

TEST_F(StatusWorkerTest, SignalsOnlyChangesThatTheWindowShows)
{
    dirs.writeStatus("P1", Reply(0x00, 70, 60, 50, 55));
    EXPECT_TRUE(cycle());
    EXPECT_EQ(state().enCurrentStatus, PRINTER_STATUS_READY);
    EXPECT_EQ(state().dwBlackInkRemainer, 55u);
    EXPECT_EQ(state().strPrinterSerialNumber, "SN0001");

    // Nothing changed since the last read, so the file is not read again and nothing is signalled.
    EXPECT_FALSE(cycle());  // file unchanged: not read again

    // The changes add up on one content: each case keeps the earlier ones, and the checks after
    // the loop see the sum of all of them.
    struct Case {
        const char* what;
        std::function<void(StatusReplyContent&)> change;
        bool signalled;
    } cases[] = {
        {"same content, new time", [](StatusReplyContent&) {}, false},
        {"black 55 to 54", [](StatusReplyContent& c) { c.inks(54, 70, 60, 50); }, true},
        {"waste toner alone", [](StatusReplyContent& c) { c.supplies.push_back({0x1001, {7}}); }, false},
        {"firmware alone", [](StatusReplyContent& c) { c.firmware = "2.0.0"; }, false},
        {"remaining toner", [](StatusReplyContent& c) { c.supplies.push_back({0x1000, {9}}); }, true},
        {"a warning", [](StatusReplyContent& c) { c.warnings = {0x6160}; }, true},
        {"an error", [](StatusReplyContent& c) { c.errors = {0x6110}; }, true},
        {"printing", [](StatusReplyContent& c) { c.status = 0x10; }, true},
    };
    StatusReplyContent content = Reply(0x00, 70, 60, 50, 55);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each rewrite gives the file a new modification time, so the file is read every time;
        // whether a signal follows depends on whether the content changed in a way the window
        // shows. The waste toner and firmware cases show stored values that are not signalled.
        c.change(content);
        dirs.writeStatus("P1", content);
        EXPECT_EQ(cycle(), c.signalled);
    }
    EXPECT_EQ(state().dwBlackInkRemainer, 54u);
    // The firmware is stored although its change alone was not signalled.
    EXPECT_EQ(state().strFWVersion, "2.0.0");
    EXPECT_EQ(state().listError, QList<enErrorStatus>{GetErrorStatusEnum(0x6110)});
}

TEST_F(StatusWorkerTest, OfflineAfterElevenFailedReads)
{
    // The starting reply has a warning, so the switch to Off-line can be seen to clear it.
    dirs.writeStatus("P1", [] {
        StatusReplyContent c = Reply(0x00);
        c.warnings = {0x6160};
        return c;
    }());
    ASSERT_TRUE(cycle());
    dirs.removeStatus("P1");
    // Failures 1 to 10 only count: Ready stays and nothing is signalled.
    for (int i = 1; i <= 10; ++i) {
        EXPECT_FALSE(cycle());
        EXPECT_EQ(state().iFailCount, i);
        EXPECT_EQ(state().enCurrentStatus, PRINTER_STATUS_READY);
    }
    // The 11th failure sets Off-line, clears the warnings, resets the count to 0 and signals.
    EXPECT_TRUE(cycle());
    EXPECT_EQ(state().enCurrentStatus, PRINTER_STATUS_OFFLINE);
    EXPECT_TRUE(state().listWarning.isEmpty());
    EXPECT_EQ(state().iFailCount, 0);

    // While Off-line the file is looked for every cycle and read once back.
    EXPECT_FALSE(cycle());
    dirs.writeStatus("P1", Reply(0x10));
    EXPECT_TRUE(cycle());
    EXPECT_EQ(state().enCurrentStatus, PRINTER_STATUS_PRINTING);
}

TEST_F(StatusWorkerTest, UndecodableFileCountsOnceWhileUnchanged)
{
    dirs.writeStatus("P1", Reply(0x00));
    ASSERT_TRUE(cycle());
    dirs.writeStatusBytes("P1", QByteArray(20, '\x01'));
    // The undecodable file keeps its time, so it is read once: 15 cycles count one failure, far
    // below the 11 that would set Off-line.
    for (int i = 0; i < 15; ++i)
        EXPECT_FALSE(cycle());
    EXPECT_EQ(state().iFailCount, 1);
    EXPECT_EQ(state().enCurrentStatus, PRINTER_STATUS_READY);
}

TEST_F(StatusWorkerTest, ReadsTheFirst2048BytesOfALongFile)
{
    const Bytes reply = BuildUdpStatusReply(Reply(0x11, 1, 2, 3, 4));
    QByteArray bytes(reinterpret_cast<const char*>(reply.data()), int(reply.size()));
    // Only the first 2048 bytes are read, so the trailing 0xff bytes never reach the parser and
    // the reply still decodes.
    bytes.append(QByteArray(5000, '\xff'));
    dirs.writeStatusBytes("P1", bytes);
    EXPECT_TRUE(cycle());
    EXPECT_EQ(state().enCurrentStatus, PRINTER_STATUS_SCANNING);
    EXPECT_EQ(state().dwYellowInkRemainer, 3u);

    // Supply items past the first 2048 bytes are not there for the parser.
    StatusReplyContent content = Reply(0x00);
    for (int i = 0; i < 200; ++i)
        content.supplies.push_back({0x4043, Bytes(12, 1)});  // 3000 bytes of items
    dirs.writeStatus("P1", content);
    // The supply items push the reply past 2048 bytes, so the cut-off reply fails to decode: one
    // failure, no signal.
    EXPECT_FALSE(cycle());
    EXPECT_EQ(state().iFailCount, 1);
}

TEST_F(StatusWorkerTest, RefusesLinksAndSpecialFiles)
{
    const std::string real = dirs.root().toStdString() + "/elsewhere.dat";
    const Bytes reply = BuildUdpStatusReply(Reply(0x00));
    testkit::writeFile(real, std::string(reply.begin(), reply.end()));
    const std::string status = dirs.paths.statusFile("P1").toStdString();

    ASSERT_EQ(::symlink(real.c_str(), status.c_str()), 0);
    // A link is refused even though its target holds a valid reply.
    EXPECT_EQ(worker.GetPrinterStatusFile("P1", true), -1);
    ::unlink(status.c_str());

    // A FIFO would block a plain open for reading.
    ASSERT_EQ(::mkfifo(status.c_str(), 0666), 0);
    EXPECT_EQ(worker.GetPrinterStatusFile("P1", true), -1);
    ::unlink(status.c_str());

    // A missing file also gives -1.
    EXPECT_EQ(worker.GetPrinterStatusFile("P1", true), -1);  // missing
    dirs.writeStatus("P1", Reply(0x00));
    EXPECT_EQ(worker.GetPrinterStatusFile("P1", false), 0);
    // With false, a second call on the unchanged file gives 1; with true, the same file gives 0
    // again.
    EXPECT_EQ(worker.GetPrinterStatusFile("P1", false), 1);
    EXPECT_EQ(worker.GetPrinterStatusFile("P1", true), 0);
}

TEST_F(StatusWorkerTest, CancelsOnceOnEnteringCancelingJob)
{
    dirs.writeStatus("P1", Reply(0x10));
    ASSERT_TRUE(cycle());
    dirs.writeStatus("P1", Reply(0x03));
    EXPECT_TRUE(cycle());
    EXPECT_EQ(dirs.cancelCalls(), QStringList{"P1"});

    // Staying in it starts nothing; an ink change there is still signalled.
    dirs.writeStatus("P1", Reply(0x03, 1, 1, 1, 1));
    // A second Canceling job reply is not an entry: the ink change is signalled, but no new cancel
    // runs.
    EXPECT_TRUE(cycle());
    EXPECT_EQ(dirs.cancelCalls().size(), 1);

    dirs.writeStatus("P1", Reply(0x00));
    EXPECT_TRUE(cycle());
    dirs.writeStatus("P1", Reply(0x03));
    EXPECT_TRUE(cycle());
    // Leaving for Ready and entering again counts as a new entry and cancels a second time.
    EXPECT_EQ(dirs.cancelCalls(), (QStringList{"P1", "P1"}));
}

TEST_F(StatusWorkerTest, NeverPassesAQueueNameThatReadsAsAnOption)
{
    table[0].stInfo.strName = "-a";
    dirs.writeStatus("-a", Reply(0x03));
    EXPECT_TRUE(cycle());
    EXPECT_EQ(state().enCurrentStatus, PRINTER_STATUS_CANCELING_JOB);
    // The state is still taken as Canceling job, but a name that starts with '-' is never passed
    // to cancel.
    EXPECT_TRUE(dirs.cancelCalls().isEmpty());
}

TEST_F(StatusWorkerTest, FollowsTheRowAtItsIndex)
{
    dirs.writeStatus("P1", Reply(0x00));
    dirs.writeStatus("P2", Reply(0x10));

    // Another printer at the index: the worker reads that printer's file.
    table[0].stInfo.strName = "P2";
    EXPECT_TRUE(cycle());
    EXPECT_EQ(state().enCurrentStatus, PRINTER_STATUS_PRINTING);

    // An index beyond the table idles.
    worker.Init(3, &table, &mutex);
    // Index 3 is beyond the one-row table: no read, no signal, and the table does not grow.
    EXPECT_FALSE(cycle());
    EXPECT_EQ(table.size(), 1);
}

// The device worker against printer list files.
class DeviceWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.SetPaths(dirs.paths);
        manager.Init(&table, &mutex);
    }

    BeaconDirs dirs;
    QList<stPrinterManager> table;
    QMutex mutex;
    TrdDeviceManage manager;
};

TEST_F(DeviceWorkerTest, ReplacesTheTableWhenNamesOrPortsChange)
{
    // Counts the list signals over the whole test, checked at its end against the passes that
    // reported a change.
    QSignalSpy spy(&manager, &TrdDeviceManage::SgnUpdatePrinterList);

    // No list file and an empty table are equal, so nothing changes.
    EXPECT_FALSE(manager.RunPass());  // no list file, empty table: unchanged

    QList<ListedPrinter> printers = {
        {"P1", CONNECT_USB, "Vemo/P210NW?serial=A1", "usb://Vemo/P210NW?serial=A1"},
        {"办公室", CONNECT_NET, "127.0.0.2", "socket://127.0.0.2:9100"},
    };
    dirs.writeList(printers);
    EXPECT_TRUE(manager.RunPass());
    ASSERT_EQ(table.size(), 2);
    EXPECT_EQ(table[1].stInfo.strName, "办公室");
    EXPECT_EQ(table[1].stInfo.iConnectType, CONNECT_NET);
    EXPECT_EQ(table[0].stInfo.strPort, "Vemo/P210NW?serial=A1");
    // Here the type comes from the USB port: the part before '?' with the slash turned into a
    // space.
    EXPECT_EQ(table[0].stInfo.enType, "Vemo P210NW");
    // Rows from a new list start Off-line.
    EXPECT_EQ(table[0].stState.enCurrentStatus, PRINTER_STATUS_OFFLINE);

    // A state set by hand survives a pass over the same list, which shows that the table is not
    // rebuilt.
    table[0].stState.enCurrentStatus = PRINTER_STATUS_READY;
    EXPECT_FALSE(manager.RunPass());

    // Only names and ports are compared, so a new URI alone keeps the table and the Ready state.
    printers[1].uri = "socket://127.0.0.2:9101";  // a new URI alone
    dirs.writeList(printers);
    EXPECT_FALSE(manager.RunPass());
    EXPECT_EQ(table[0].stState.enCurrentStatus, PRINTER_STATUS_READY);

    printers[1].port = "127.0.0.3";
    dirs.writeList(printers);
    // A changed port rebuilds the table: states go back to Off-line and the stored URI becomes the
    // new one.
    EXPECT_TRUE(manager.RunPass());
    EXPECT_EQ(table[0].stState.enCurrentStatus, PRINTER_STATUS_OFFLINE);
    EXPECT_EQ(table[1].stInfo.strURI, "socket://127.0.0.2:9101");

    dirs.removeList();
    EXPECT_TRUE(manager.RunPass());
    EXPECT_TRUE(table.isEmpty());
    // Three signals, one for each pass that returned true.
    EXPECT_EQ(spy.count(), 3);
}

TEST_F(DeviceWorkerTest, ACountBeyondTheFileIsBounded)
{
    // The count is far larger than the one section present, and only the sections that exist are
    // returned.
    testkit::writeFile(dirs.paths.printerListFile().toStdString(),
                       "[Main]\nCount=2000000000\n[printer_0]\nName=P1\nPort=x\n");
    const QList<stPrinterInfo> list = manager.GetPrinterInfo(false);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].strName, "P1");

    testkit::writeFile(dirs.paths.printerListFile().toStdString(), "[Main]\nCount=abc\n");
    // A count that is not a number gives an empty list.
    EXPECT_TRUE(manager.GetPrinterInfo(false).isEmpty());
}

TEST_F(DeviceWorkerTest, AFifoAtTheListNameDoesNotStopTheLoop)
{
    dirs.writeList({{"P1", CONNECT_USB, "Vemo/P210NW?serial=A1", "usb://Vemo/P210NW?serial=A1"}});
    EXPECT_TRUE(manager.RunPass());
    ASSERT_EQ(table.size(), 1);

    // A FIFO in place of the list reads as no list; once the list is back,
    // the next pass follows it again.
    dirs.removeList();
    testkit::PlantedFile fifo(dirs.paths.printerListFile().toStdString(), testkit::Planted::Fifo, "");
    ASSERT_TRUE(fifo.planted());
    bool changed = false;
    // runBounded fails if the pass never returns; a FIFO reads as no list, so the table empties
    // and the pass reports a change.
    EXPECT_TRUE(fifo.runBounded([&] { changed = manager.RunPass(); })) << "blocked on a FIFO";
    EXPECT_TRUE(changed);
    EXPECT_TRUE(table.isEmpty());
    fifo.remove();
    dirs.writeList({{"P1", CONNECT_USB, "Vemo/P210NW?serial=A1", "usb://Vemo/P210NW?serial=A1"}});
    EXPECT_TRUE(manager.RunPass());
    EXPECT_EQ(table.size(), 1);
}
