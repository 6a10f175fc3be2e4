// Scanner access driven against the simulated backend: option order, the
// page stream into raw page files, cancel, and every failure path.
#include "sdk/VemoScanSDK.h"

#include "testkit.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Queued signals need an application object; a core one loads no platform.
class QtApplication : public ::testing::Environment {
public:
    // QCoreApplication keeps references to argc and argv for its whole life, so both are members
    // of this environment rather than locals of SetUp; the application exists once, from before
    // the first test until after the last.
    void SetUp() override { app = std::make_unique<QCoreApplication>(argc, argv); }
    void TearDown() override { app.reset(); }

private:
    int argc = 1;
    // argv needs writable char pointers, so the program name lives in a 16-byte array;
    // "scanwright_sdk" takes 14 of them plus the terminator.
    char name[16] = "scanwright_sdk";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
};

::testing::Environment* const qtApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);

// Kernel thread id of the caller, comparable with the tid that calls() parses from each backend
// log line; the tests use it to tell calls made on the test thread from those made on the scan
// thread.
long threadId()
{
    return long(syscall(SYS_gettid));
}

// Coordinates are in millimetres and the resolution in dots per inch. At 254 dpi one millimetre is
// 10 pixels, so kSmallPage's 10 x 10 mm is 100 x 100 pixels, and at 3 bytes a pixel that is 30000
// bytes. colorMode and feeder default to the values kSmallPage scans with; option5Value and
// option6Value are fixed at 3 unless a test overwrites them.
tagSettingInfo settings(int x0, int y0, int x1, int y1, int dpi, uint8_t colorMode = 2,
                        uint8_t feeder = 1)
{
    tagSettingInfo info;
    info.xStart = x0;
    info.yStart = y0;
    info.xEnd = x1;
    info.yEnd = y1;
    info.resolution = dpi;
    info.colorMode = colorMode;
    info.feederEnabled = feeder;
    info.option5Value = 3;
    info.option6Value = 3;
    return info;
}

// 10 x 10 mm at 254 dpi: pages of 100 x 100 pixels, 30000 bytes.
const tagSettingInfo kSmallPage = settings(0, 0, 10, 10, 254);

// One line of the backend's call log.
struct Call {
    // Parsed by calls() from the digits after the first four characters of the log line.
    long tid = 0;
    std::string text; // entry point and arguments
};

// Records the four signals, delivered queued to the test's thread.
class JobRecorder : public QObject {
public:
    // Every connection is queued with the recorder as context, so the lambdas run only on the test
    // thread and only inside processEvents(); this keeps events free of locking and in emission
    // order.
    explicit JobRecorder(VemoScanSDK& sdk)
    {
        connect(&sdk, &VemoScanSDK::sigErrCallBack, this,
                [this](int code) { events.push_back("err " + std::to_string(code)); },
                Qt::QueuedConnection);
        connect(&sdk, &VemoScanSDK::sigPageCompleteBack, this,
                [this](const QString& name, int width, int height) {
                    events.push_back("page " + name.toStdString() + " " + std::to_string(width)
                                     + " " + std::to_string(height));
                },
                Qt::QueuedConnection);
        connect(&sdk, &VemoScanSDK::sigPageProgressBack, this,
                [this](int progress) { events.push_back("progress " + std::to_string(progress)); },
                Qt::QueuedConnection);
        connect(&sdk, &VemoScanSDK::sigJobCompleteBack, this,
                [this] { events.push_back("job"); }, Qt::QueuedConnection);
    }

    // True once "job" is the latest event, which relies on the job-end signal coming after all
    // others, as goodJobEvents() expects.
    bool jobDone() const { return !events.empty() && events.back() == "job"; }

    std::vector<std::string> events;
};

class SdkTest : public ::testing::Test {
protected:
    // Unsetting the two variables keeps a later test from loading this test's backend
    // configuration or log.
    void TearDown() override
    {
        stop();
        unsetenv("VEMO_SANE_STANDIN_CONFIG");
        unsetenv("VEMO_SANE_STANDIN_LOG");
    }

    // A fresh scanner access over a backend configured with `config`.
    void start(const std::string& config)
    {
        // Stopping first ends any running scan thread and closes the device before the environment
        // changes. Each round gets its own dump folder, call log and config file, e.g. the second
        // start() in a test uses sent2, calls2.log and standin2.conf, so checks never see an
        // earlier round's output.
        stop();
        ++round;
        dumpDir = dir.file("sent" + std::to_string(round));
        mkdir(dumpDir.c_str(), 0755);
        logPath = dir.file("calls" + std::to_string(round) + ".log");
        const std::string configPath = dir.file("standin" + std::to_string(round) + ".conf");
        // The dump_dir line is appended after the caller's config, so every round's backend writes
        // the pages it sends into this round's folder, where sent() reads them.
        ASSERT_TRUE(testkit::writeFile(configPath, config + "\ndump_dir = " + dumpDir + "\n"));
        setenv("VEMO_SANE_STANDIN_CONFIG", configPath.c_str(), 1);
        setenv("VEMO_SANE_STANDIN_LOG", logPath.c_str(), 1);
        // The variables are set before the access and its recorder are made, so the backend finds
        // them when InitContext loads it.
        sdk = std::make_unique<VemoScanSDK>();
        recorder = std::make_unique<JobRecorder>(*sdk);
    }

    void startAndOpen(const std::string& config)
    {
        // A failed ASSERT in this helper returns only from the helper, not from the test; gtest
        // still records the failure.
        start(config);
        ASSERT_EQ(sdk->InitContext(STANDIN_BACKEND), SANE_STATUS_GOOD);
        std::vector<SANE_Device> devices;
        ASSERT_EQ(sdk->GetAllDevice(devices), SANE_STATUS_GOOD);
        ASSERT_FALSE(devices.empty());
        ASSERT_EQ(sdk->OpenDev(devices[0]), SANE_STATUS_GOOD);
    }

    // Waits for the scan thread before CloseDev so the device is not closed under a running read;
    // the recorder is reset before the access it listens to.
    void stop()
    {
        if (sdk) {
            sdk->wait();
            sdk->CloseDev();
        }
        recorder.reset();
        sdk.reset();
    }

    // Runs the scan thread and waits until the job end has been delivered.
    void runJob()
    {
        // The wait loop must pump events itself: the recorder's signals are queued, so without
        // processEvents() jobDone() would never turn true and the wait would run out after 60
        // seconds.
        sdk->start();
        ASSERT_TRUE(testkit::waitFor(
            [this] {
                QCoreApplication::processEvents();
                return recorder->jobDone();
            },
            std::chrono::seconds(60)));
        // The job signal can arrive before the thread has returned, so the thread is awaited
        // separately; the last processEvents() delivers anything still queued.
        ASSERT_TRUE(sdk->wait(30000));
        QCoreApplication::processEvents();
    }

    // Runs the started job, checks its signals and a line of its log on
    // standard error ("PREFIX" in both stands for `pagePrefix`), and cancels.
    void expectJob(const std::vector<std::string>& events, const std::string& logLine,
                   const std::string& pagePrefix)
    {
        // Capture starts before the thread runs so lines the scan thread writes to standard error
        // are caught.
        testing::internal::CaptureStderr();
        runJob();
        const std::string log = testing::internal::GetCapturedStderr();
        // Replaces only the first "PREFIX" (6 characters) in a string, e.g. "page PREFIX_0.rgb 10
        // 10" becomes the page file path of the current prefix followed by " 10 10".
        const auto withPrefix = [&](std::string text) {
            const size_t at = text.find("PREFIX");
            return at == std::string::npos ? text : text.replace(at, 6, pagePrefix);
        };
        std::vector<std::string> expected;
        for (const std::string& event : events)
            expected.push_back(withPrefix(event));
        EXPECT_THAT(recorder->events, ElementsAreArray(expected));
        EXPECT_THAT(log, HasSubstr(withPrefix(logLine)));
        // Cancelling leaves the backend without a pending job before the next case calls
        // StartScan.
        sdk->CancelScan();
    }

    // Each log line is read as a thread id starting at its fifth character, then text from after
    // the first space; a line with no space gives npos + 1, which is 0, so its whole line becomes
    // the text.
    std::vector<Call> calls() const
    {
        std::vector<Call> result;
        std::istringstream lines(testkit::readFile(logPath));
        std::string line;
        while (std::getline(lines, line)) {
            Call call;
            const size_t space = line.find(' ');
            call.tid = std::atol(line.c_str() + 4);
            call.text = line.substr(space + 1);
            result.push_back(call);
        }
        return result;
    }

    // The calls of one entry point, without handle and info fields.
    std::vector<std::string> callsOf(const std::string& entry) const
    {
        std::vector<std::string> result;
        for (const Call& call : calls()) {
            // The entry name must be followed by a space, so "read" does not match a longer entry
            // name that begins with it.
            if (call.text.compare(0, entry.size() + 1, entry + " ") != 0)
                continue;
            std::string text = call.text;
            // The handle field is cut up to the next space; when no space follows, find returns
            // npos and the erase runs to the end of the line. The info field and all after it are
            // cut, leaving strings that compare equal across runs.
            const size_t handle = text.find(" handle=");
            if (handle != std::string::npos)
                text.erase(handle, text.find(' ', handle + 1) - handle);
            const size_t info = text.find(" info=");
            if (info != std::string::npos)
                text.erase(info);
            result.push_back(text);
        }
        return result;
    }

    // Keeps control_option calls with action=1, the form every setting expected by these tests
    // has.
    std::vector<std::string> optionsSet() const
    {
        std::vector<std::string> result;
        for (const std::string& call : callsOf("control_option"))
            if (call.find(" action=1 ") != std::string::npos)
                result.push_back(call);
        return result;
    }

    // The file the backend dumped for page `page` of job `job`, in the current round's folder.
    std::string sent(int job, int page) const
    {
        return testkit::readFile(dumpDir + "/job" + std::to_string(job) + "_page"
                                 + std::to_string(page) + ".rgb");
    }

    // The path prefix handed to StartScan; page N is written to prefix_N.rgb, the same name the
    // page signal carries.
    std::string prefix() const { return dir.file("vemoscane"); }
    std::string pageFile(int page) const { return prefix() + "_" + std::to_string(page) + ".rgb"; }

    testkit::TempDir dir{"vemo-sdk"};
    int round = 0;
    std::string dumpDir;
    std::string logPath;
    std::unique_ptr<VemoScanSDK> sdk;
    std::unique_ptr<JobRecorder> recorder;
};

// The signals of a good job: progress per block, each page after its last
// block, the job end last.
std::vector<std::string> goodJobEvents(const std::string& prefix, int pages,
                                       const std::vector<int>& progressPerPage, int width = 100,
                                       int height = 100)
{
    // Example: pages 2 with progress {33, 66, 100} gives progress 0, 33, 66, 100, page _0, 33, 66,
    // 100, page _1, then job. The single "progress 0" comes before the first page's blocks.
    std::vector<std::string> events{"progress 0"};
    for (int page = 0; page < pages; ++page) {
        for (int progress : progressPerPage)
            events.push_back("progress " + std::to_string(progress));
        events.push_back("page " + prefix + "_" + std::to_string(page) + ".rgb "
                         + std::to_string(width) + " " + std::to_string(height));
    }
    events.push_back("job");
    return events;
}

TEST_F(SdkTest, SetsTheOptionsInOrderThenStarts)
{
    struct Case {
        uint8_t colorMode;
        uint8_t feeder;
        const char* mode;
        const char* source;
    };
    // Colour mode 7 is outside the three listed modes and is expected to be sent as COLOR.
    const Case cases[] = {
        {0, 0, "BINARY", "Flatbed"},
        {1, 1, "GRAY", "Automatic Document Feeder"},
        {2, 2, "COLOR", "Auto Select"},
        {7, 0, "COLOR", "Flatbed"},
    };
    startAndOpen("feeder = 1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + std::string(" / ") + c.source);
        // Emptying the log makes each case see only the calls of its own StartScan.
        testkit::writeFile(logPath, "");
        tagSettingInfo info = settings(5, 6, 105, 150, 150, c.colorMode, c.feeder);
        info.option5Value = 2;
        info.option6Value = 4;
        ASSERT_EQ(sdk->StartScan(info, prefix()), SANE_STATUS_GOOD);
        // StartScan is expected to set ten options in this order. The area values 5, 6, 105 and
        // 150 arrive unchanged in options 8 to 11, and option5Value and option6Value arrive in
        // options 5 and 6.
        const std::vector<std::string> expected = {
            std::string("control_option option=3 action=1 value=\"") + c.mode + "\" -> 0",
            "control_option option=1000 action=1 value=null -> 0",
            std::string("control_option option=13 action=1 value=\"") + c.source + "\" -> 0",
            "control_option option=4 action=1 value=150 -> 0",
            "control_option option=5 action=1 value=2 -> 0",
            "control_option option=6 action=1 value=4 -> 0",
            "control_option option=8 action=1 value=5 -> 0",
            "control_option option=9 action=1 value=6 -> 0",
            "control_option option=10 action=1 value=105 -> 0",
            "control_option option=11 action=1 value=150 -> 0",
        };
        EXPECT_THAT(optionsSet(), ElementsAreArray(expected));
        const std::vector<Call> log = calls();
        ASSERT_FALSE(log.empty());
        // The start call must come last and succeed, after all option calls.
        EXPECT_THAT(log.back().text, HasSubstr("start "));
        EXPECT_THAT(log.back().text, HasSubstr("-> 0"));
        // The thread was not started: the job is still pending in the backend.
        EXPECT_FALSE(sdk->isRunning());
        // Without cancelling, the pending job would make the next case's StartScan answer busy, as
        // BackendRefusesBadValuesAndChangesDuringAJob shows.
        sdk->CancelScan();
    }
}

// Without an open device, StartScan answers SANE_STATUS_INVAL before any option or start call
// reaches the backend.
TEST_F(SdkTest, StartScanWithoutOpenDeviceCallsNothing)
{
    start("");
    ASSERT_EQ(sdk->InitContext(STANDIN_BACKEND), SANE_STATUS_GOOD);
    EXPECT_EQ(sdk->StartScan(kSmallPage, prefix()), SANE_STATUS_INVAL);
    EXPECT_FALSE(sdk->IsDevHasADF());
    EXPECT_TRUE(callsOf("control_option").empty());
    EXPECT_TRUE(callsOf("start").empty());
}

TEST_F(SdkTest, FeederJobWritesEveryPageAsSent)
{
    struct Case {
        const char* config;
        std::vector<int> progress; // per page
    };
    // Progress is the integer percentage of the page's 30000 bytes received so far. With 7000-byte
    // blocks: 7000 gives 23, 14000 gives 46, 21000 gives 70, 28000 gives 93, and the last block
    // reaches 100.
    const Case cases[] = {
        {"block_size = 10000", {33, 66, 100}},
        {"block_size = 10000\nempty_page_marker = 1", {33, 66, 100}},
        {"block_size = 7000", {23, 46, 70, 93, 100}},
        {"block_size = 1000000", {100}}, // a whole page in one block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        startAndOpen(std::string("feeder_pages = 3\nblock_delay_ms = 0\n") + c.config);
        ASSERT_EQ(sdk->StartScan(kSmallPage, prefix()), SANE_STATUS_GOOD);
        runJob();

        EXPECT_THAT(recorder->events, ElementsAreArray(goodJobEvents(prefix(), 3, c.progress)));
        for (int page = 0; page < 3; ++page) {
            const std::string written = testkit::readFile(pageFile(page));
            EXPECT_EQ(written.size(), 30000u) << page;
            EXPECT_TRUE(written == sent(0, page)) << "page " << page << " differs from what was sent";
        }
        EXPECT_FALSE(testkit::fileExists(pageFile(3)));
        // Distinct pages let a mixup between page files show up as a mismatch with sent().
        EXPECT_TRUE(sent(0, 0) != sent(0, 1)); // the pages are not copies of each other

        // Every read asks for 512 KiB and runs on the scan thread.
        int reads = 0;
        for (const Call& call : calls()) {
            if (call.text.compare(0, 5, "read ") != 0)
                continue;
            ++reads;
            EXPECT_THAT(call.text, HasSubstr("max_length=524288"));
            EXPECT_NE(call.tid, threadId());
        }
        EXPECT_GE(reads, 4);
        // The page files are removed so the next case's check that no fourth page exists cannot
        // see this case's files.
        for (int page = 0; page < 3; ++page)
            std::remove(pageFile(page).c_str());
    }
}

TEST_F(SdkTest, DataBeforeTheFirstPageIsDropped)
{
    // With 10000-byte blocks, the 25000 leading bytes arrive as 10000, 10000 and 5000, which is
    // why both 10000 and 5000 are expected among the dropped-data lines.
    startAndOpen("feeder_pages = 2\nblock_delay_ms = 0\nblock_size = 10000\nleading_bytes = 25000");
    ASSERT_EQ(sdk->StartScan(kSmallPage, prefix()), SANE_STATUS_GOOD);
    testing::internal::CaptureStderr();
    runJob();
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_THAT(recorder->events, ElementsAreArray(goodJobEvents(prefix(), 2, {33, 66, 100})));
    EXPECT_THAT(log, HasSubstr("[ScanSDK] data before the first page dropped:10000\n"));
    EXPECT_THAT(log, HasSubstr("[ScanSDK] data before the first page dropped:5000\n"));
    EXPECT_TRUE(testkit::readFile(pageFile(0)) == sent(0, 0));
    EXPECT_TRUE(testkit::readFile(pageFile(1)) == sent(0, 1));
    // The final status line names the last page file written.
    EXPECT_THAT(log, HasSubstr("[ScanSDK] result:End of file reached " + pageFile(1) + "\n"));
}

TEST_F(SdkTest, PageFileIsCompleteWhenSignalled)
{
    startAndOpen("feeder_pages = 3\nblock_delay_ms = 0\nblock_size = 10000");
    std::mutex mutex;
    std::vector<qint64> sizes;
    // Direct: the size is taken on the scan thread at the moment of the signal.
    QObject::connect(sdk.get(), &VemoScanSDK::sigPageCompleteBack, sdk.get(),
                     [&](const QString& name, int, int) {
                         std::lock_guard<std::mutex> lock(mutex);
                         sizes.push_back(QFileInfo(name).size());
                     },
                     Qt::DirectConnection);
    ASSERT_EQ(sdk->StartScan(kSmallPage, prefix()), SANE_STATUS_GOOD);
    runJob();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_THAT(sizes, ElementsAreArray(std::vector<qint64>{30000, 30000, 30000}));
}

TEST_F(SdkTest, CancelDuringAJobEndsItWithCancelled)
{
    // 1000 small slow blocks: the cancel lands long before the end.
    startAndOpen("feeder_pages = 3\nblock_delay_ms = 20\nblock_size = 90");
    bool cancelled = false;
    // Queued to the recorder, so CancelScan runs on the test thread inside processEvents(); the
    // flag makes the cancel happen only once, at the first progress above 0.
    QObject::connect(sdk.get(), &VemoScanSDK::sigPageProgressBack, recorder.get(),
                     [&](int progress) {
                         if (progress > 0 && !cancelled) {
                             cancelled = true;
                             sdk->CancelScan();
                         }
                     },
                     Qt::QueuedConnection);
    ASSERT_EQ(sdk->StartScan(kSmallPage, prefix()), SANE_STATUS_GOOD);
    runJob();

    ASSERT_TRUE(cancelled);
    const std::vector<std::string>& events = recorder->events;
    // Exactly one error, 2, is reported; the test's name calls it cancelled.
    EXPECT_THAT(events, ::testing::Contains("err 2"));
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.compare(0, 4, "err ") == 0; }),
              1);
    EXPECT_EQ(events.back(), "job");
    EXPECT_THAT(events, Not(::testing::Contains(HasSubstr("_2.rgb"))));

    long cancelTid = 0;
    long readTid = 0;
    for (const Call& call : calls()) {
        if (call.text.compare(0, 7, "cancel ") == 0)
            cancelTid = call.tid;
        if (call.text.compare(0, 5, "read ") == 0)
            readTid = call.tid;
    }
    // Cancel reaches the backend from the test thread while reads come from the scan thread; the
    // last read ends with status 2 and no data.
    EXPECT_EQ(cancelTid, threadId());
    EXPECT_NE(readTid, cancelTid);
    EXPECT_THAT(callsOf("read").back(), HasSubstr("-> 2 length=0"));

    // The backend takes the next job.
    EXPECT_EQ(sdk->StartScan(kSmallPage, prefix()), SANE_STATUS_GOOD);
    sdk->CancelScan();
}

TEST_F(SdkTest, BackendMissing)
{
    start("");
    testing::internal::CaptureStderr();
    // With no library to load, InitContext answers SANE_STATUS_IO_ERROR and prints "dlopen err".
    EXPECT_EQ(sdk->InitContext(dir.file("no-such-backend.so")), SANE_STATUS_IO_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "dlopen err\n");

    std::vector<SANE_Device> devices;
    EXPECT_EQ(sdk->GetAllDevice(devices), SANE_STATUS_IO_ERROR);
    EXPECT_TRUE(devices.empty());
    SANE_Device device{"vemo-t580:usb:0001", "VEMO", "T580", "scanner"};
    EXPECT_EQ(sdk->OpenDev(device), SANE_STATUS_IO_ERROR);
    EXPECT_FALSE(sdk->IsDevHasADF());
    EXPECT_EQ(sdk->StartScan(kSmallPage, prefix()), SANE_STATUS_INVAL);
    sdk->CancelScan();
    sdk->CloseDev();
    // Stopping before the check lets wait and CloseDev run too, so the missing log proves that no
    // call at all reached a backend.
    stop();
    EXPECT_FALSE(testkit::fileExists(logPath)); // nothing reached any backend
}

TEST_F(SdkTest, EntryPointMissing)
{
    const char* const names[13] = {
        "sane_vemo_t580_init", "sane_vemo_t580_get_devices", "sane_vemo_t580_open",
        "sane_vemo_t580_get_option_descriptor", "sane_vemo_t580_control_option",
        "sane_vemo_t580_get_parameters", "sane_vemo_t580_start", "sane_vemo_t580_read",
        "sane_vemo_t580_set_io_mode", "sane_vemo_t580_get_select_fd", "sane_vemo_t580_cancel",
        "sane_vemo_t580_close", "sane_vemo_t580_exit"};
    // The number in lacks-N.so picks the entry name the error must mention, so the array's order
    // is tied to those library names. Each missing entry fails InitContext with
    // SANE_STATUS_IO_ERROR, and listing fails afterwards too.
    for (int entry = 0; entry < 13; ++entry) {
        SCOPED_TRACE(names[entry]);
        start("");
        testing::internal::CaptureStderr();
        const std::string library = std::string(MISSING_ENTRY_DIR) + "/lacks-" + std::to_string(entry) + ".so";
        EXPECT_EQ(sdk->InitContext(library), SANE_STATUS_IO_ERROR);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_THAT(log, ::testing::StartsWith("dlsym:"));
        EXPECT_THAT(log, HasSubstr(names[entry]));
        std::vector<SANE_Device> devices;
        EXPECT_EQ(sdk->GetAllDevice(devices), SANE_STATUS_IO_ERROR);
    }
}

TEST_F(SdkTest, ReadThatThrowsIsReportedAsCancelledAndTheJobGoesOn)
{
    start("");
    ASSERT_EQ(sdk->InitContext(THROWING_BACKEND), SANE_STATUS_GOOD);
    std::vector<SANE_Device> devices;
    ASSERT_EQ(sdk->GetAllDevice(devices), SANE_STATUS_GOOD);
    ASSERT_EQ(sdk->OpenDev(devices.at(0)), SANE_STATUS_GOOD);
    ASSERT_EQ(sdk->StartScan(kSmallPage, prefix()), SANE_STATUS_GOOD);
    runJob();
    // The thrown read surfaces as error 2; the job still ends with its job signal.
    EXPECT_THAT(recorder->events, ElementsAreArray({"progress 0", "err 2", "job"}));
    // The scan thread has ended and gave the lock back when the read threw.
    ASSERT_TRUE(g_mutex.tryLock());
    g_mutex.unlock();
}

TEST_F(SdkTest, InjectedFailuresAreReported)
{
    enum Stage { Init, List, Open, Start, Job };
    struct Case {
        const char* config;
        Stage stage;
        int status;
        int optionsSet;                  // Start: option calls made
        std::vector<std::string> events; // Job: the signals
        std::string log;                 // Job: a line on standard error
    };
    // A failing option call is itself logged, so optionsSet counts its position in the order:
    // option 13 is third, giving 3. With fail.read_after = 5, five reads succeed: three complete
    // page 0 and two take page 1 to 66 before error 9. A get_parameters failure ends the job
    // before any progress signal.
    const Case cases[] = {
        {"fail.init = 10", Init, 10, 0, {}, ""},
        {"fail.get_devices = 9", List, 9, 0, {}, ""},
        {"fail.open = 11", Open, 11, 0, {}, ""},
        {"fail.control_option.3 = 4", Start, 4, 1, {}, ""},
        {"fail.control_option.1000 = 9", Start, 9, 2, {}, ""},
        {"fail.control_option.13 = 4", Start, 4, 3, {}, ""},
        {"fail.control_option.4 = 4", Start, 4, 4, {}, ""},
        {"fail.control_option.5 = 3", Start, 3, 5, {}, ""},
        {"fail.control_option.6 = 9", Start, 9, 6, {}, ""},
        {"fail.control_option.8 = 4", Start, 4, 7, {}, ""},
        {"fail.control_option.9 = 4", Start, 4, 8, {}, ""},
        {"fail.control_option.10 = 11", Start, 11, 9, {}, ""},
        {"fail.control_option.11 = 4", Start, 4, 10, {}, ""},
        {"fail.start = 7", Start, 7, 10, {}, ""},
        {"fail.start = 6", Start, 6, 10, {}, ""},
        {"fail.get_parameters = 9", Job, 0, 10, {"err 9", "job"},
         "[ScanSDK] sane_start err:Error during device I/O 0\n"},
        {"fail.read = 6", Job, 0, 10, {"progress 0", "err 6", "job"},
         "[ScanSDK] result:Document feeder jammed \n"},
        {"fail.read = 9\nfail.read_after = 5", Job, 0, 10,
         {"progress 0", "progress 33", "progress 66", "progress 100", "page PREFIX_0.rgb 100 100",
          "progress 33", "progress 66", "err 9", "job"},
         "[ScanSDK] result:Error during device I/O PREFIX_1.rgb\n"},
        {"fail.control_option.1001 = 9", Job, 0, 10, {"progress 0", "err 9", "job"},
         "[ScanSDK] result:Error during device I/O \n"},
        // End of data before any page began.
        {"fail.read = 5", Job, 0, 10, {"progress 0", "job"}, "[ScanSDK] result:End of file reached \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        start(std::string("block_delay_ms = 0\nblock_size = 10000\n") + c.config);
        const SANE_Status init = sdk->InitContext(STANDIN_BACKEND);
        if (c.stage == Init) {
            EXPECT_EQ(init, c.status);
            continue;
        }
        ASSERT_EQ(init, SANE_STATUS_GOOD);
        // The sentinel checks that GetAllDevice appends: on success the backend's device is at
        // index 1, and on failure the list keeps its single entry.
        SANE_Device sentinel{"sentinel", "", "", ""};
        std::vector<SANE_Device> devices{sentinel};
        const SANE_Status listed = sdk->GetAllDevice(devices);
        if (c.stage == List) {
            EXPECT_EQ(listed, c.status);
            EXPECT_EQ(devices.size(), 1u);
            continue;
        }
        ASSERT_EQ(listed, SANE_STATUS_GOOD);
        ASSERT_EQ(devices.size(), 2u);
        const SANE_Status opened = sdk->OpenDev(devices[1]);
        if (c.stage == Open) {
            EXPECT_EQ(opened, c.status);
            EXPECT_FALSE(sdk->IsDevHasADF());
            continue;
        }
        ASSERT_EQ(opened, SANE_STATUS_GOOD);
        const SANE_Status started = sdk->StartScan(kSmallPage, prefix());
        // Counted before the stage branch, so Start and Job cases both check how many options
        // StartScan set.
        EXPECT_EQ(optionsSet().size(), size_t(c.optionsSet));
        if (c.stage == Start) {
            EXPECT_EQ(started, c.status);
            // The start call is made only after all options succeed, so only the fail.start cases
            // expect one.
            const bool startCalled = std::string(c.config).compare(0, 10, "fail.start") == 0;
            EXPECT_EQ(callsOf("start").size(), startCalled ? 1u : 0u);
            continue;
        }
        ASSERT_EQ(started, SANE_STATUS_GOOD);
        expectJob(c.events, c.log, prefix());
    }
}

// Any page size the backend answers is taken, with progress 0 where it is 0
// or larger than the data; only a negative one, which is no size, ends the
// job before any read.
TEST_F(SdkTest, PageSizeOfTheBackendIsTakenUnlessNegative)
{
    struct Case {
        int width;
        int height;
        bool accepted;
    };
    // A page reported as 10206 x 100 should hold 3061800 bytes, so the 30000 that arrive stay
    // under 1% and progress stays 0. The 2147483647 case checks that the largest int is passed on
    // as reported.
    const Case cases[] = {
        {0, 100, true},       {100, 0, true},          {0, 0, true},
        {10206, 100, true},   {100, 16820, true},      {2147483647, 2147483647, true},
        {-1, 100, false},     {100, -1, false},        {-7, -9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        startAndOpen("feeder_pages = 1\nblock_delay_ms = 0\nblock_size = 10000\n"
                     "parameters.pixels_per_line = "
                     + std::to_string(c.width) + "\nparameters.lines = " + std::to_string(c.height));
        ASSERT_EQ(sdk->StartScan(kSmallPage, prefix()), SANE_STATUS_GOOD);
        runJob();
        if (c.accepted) {
            EXPECT_THAT(recorder->events,
                        ElementsAreArray(goodJobEvents(prefix(), 1, {0, 0, 0}, c.width, c.height)));
            EXPECT_TRUE(testkit::readFile(pageFile(0)) == sent(0, 0));
            // Whatever size the backend reports, the data it sends is kSmallPage's 30000 bytes,
            // and the file holds exactly those.
            EXPECT_EQ(testkit::readFile(pageFile(0)).size(), 30000u);
            std::remove(pageFile(0).c_str());
        } else {
            // A negative size is refused with error 9 before any read, and no page file is
            // created.
            EXPECT_THAT(recorder->events, ElementsAreArray({"err 9", "job"}));
            EXPECT_TRUE(callsOf("read").empty());
            EXPECT_FALSE(testkit::fileExists(pageFile(0)));
        }
        sdk->CancelScan();
    }
}

TEST_F(SdkTest, PageFileThatCannotBeCreatedOrWritten)
{
    // 1 x 1 mm at 254 dpi: a 300-byte page that stays in the stream's buffer
    // until the file is closed.
    const tagSettingInfo tinyPage = settings(0, 0, 1, 1, 254);
    struct Case {
        const char* what;
        std::string prefix;
        int fullPage; // this page's file is a link to a full disk, or -1
        tagSettingInfo area;
        std::vector<std::string> events;
        const char* log;
    };
    // The first two cases fail when the page file is created, with error 11; the 1100-character
    // name is longer than a single file name may be. The last two link one page file to /dev/full,
    // where writes fail for lack of space, so the error appears only when the buffered rows are
    // flushed.
    const Case cases[] = {
        {"missing folder", dir.file("no-such-folder/vemoscane"), -1, kSmallPage,
         {"progress 0", "err 11", "job"}, "[ScanSDK] file create err:"},
        {"name too long", dir.file(std::string(1100, 'x')), -1, kSmallPage,
         {"progress 0", "err 11", "job"}, "[ScanSDK] file create err:"},
        // The page is not reported when its buffered rows cannot be stored.
        {"flush at the next page fails", prefix(), 0, tinyPage,
         {"progress 0", "progress 100", "err 11", "job"}, "[ScanSDK] fwrite err:PREFIX_0.rgb\n"},
        {"flush at the job end fails", prefix(), 1, tinyPage,
         {"progress 0", "progress 100", "page PREFIX_0.rgb 10 10", "progress 100", "err 11", "job"},
         "[ScanSDK] fwrite err:PREFIX_1.rgb\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAndOpen("feeder_pages = 2\nblock_delay_ms = 0\nblock_size = 10000");
        // Built for every case but used only when fullPage is 0 or more; symlink needs the link
        // path not to exist yet.
        const std::string full = c.prefix + "_" + std::to_string(c.fullPage) + ".rgb";
        if (c.fullPage >= 0)
            ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
        ASSERT_EQ(sdk->StartScan(c.area, c.prefix), SANE_STATUS_GOOD);
        expectJob(c.events, c.log, c.prefix);
        // Removing the page files also removes the symbolic link, so the next case can create it
        // again.
        for (int page = 0; page < 2; ++page)
            std::remove((c.prefix + "_" + std::to_string(page) + ".rgb").c_str());
    }
}

TEST_F(SdkTest, ListsDevicesAndAnswersFeederPresence)
{
    struct Case {
        const char* config;
        std::vector<std::string> names;
        bool feeder;
    };
    // Feeder presence is asked only after opening; before opening and after CloseDev it is false.
    const Case cases[] = {
        {"devices = none", {}, false},
        {"device = a-1;VEMO;T580;scanner\ndevice = b-2;VEMO;T581;scanner\nfeeder = 0",
         {"a-1 T580", "b-2 T581"}, false},
        {"", {"vemo-t580:usb:0001 T580"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        start(c.config);
        ASSERT_EQ(sdk->InitContext(STANDIN_BACKEND), SANE_STATUS_GOOD);
        std::vector<SANE_Device> devices;
        ASSERT_EQ(sdk->GetAllDevice(devices), SANE_STATUS_GOOD);
        std::vector<std::string> names;
        for (const SANE_Device& device : devices)
            names.push_back(std::string(device.name) + " " + device.model);
        EXPECT_EQ(names, c.names);
        EXPECT_FALSE(sdk->IsDevHasADF()); // no open device yet
        if (devices.empty())
            continue;
        ASSERT_EQ(sdk->OpenDev(devices[0]), SANE_STATUS_GOOD);
        EXPECT_EQ(sdk->IsDevHasADF(), c.feeder);
        sdk->CloseDev();
        EXPECT_FALSE(sdk->IsDevHasADF());
    }

    // Names the backend does not know, or none at all.
    start("");
    ASSERT_EQ(sdk->InitContext(STANDIN_BACKEND), SANE_STATUS_GOOD);
    testing::internal::CaptureStdout();
    // A device with no name is refused as "devname inval"; an unknown name reaches the backend's
    // open, which answers SANE_STATUS_INVAL.
    SANE_Device unnamed{nullptr, "VEMO", "T580", "scanner"};
    EXPECT_EQ(sdk->OpenDev(unnamed), SANE_STATUS_INVAL);
    SANE_Device unknown{"vemo-t580:usb:9999", "VEMO", "T580", "scanner"};
    EXPECT_EQ(sdk->OpenDev(unknown), SANE_STATUS_INVAL);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("[ScanSDK] devname inval\n"));
    EXPECT_THAT(out, HasSubstr("[ScanSDK] open dev:vemo-t580:usb:9999\n"
                               "[ScanSDK] open result:Invalid argument\n"));
    // Both opens failed, so no device is open and StartScan answers SANE_STATUS_INVAL.
    EXPECT_EQ(sdk->StartScan(kSmallPage, prefix()), SANE_STATUS_INVAL);
}

TEST_F(SdkTest, OperationsWriteTheirLinesToStandardOutput)
{
    start("feeder_pages = 1\nblock_delay_ms = 0");
    testing::internal::CaptureStdout();
    ASSERT_EQ(sdk->InitContext(STANDIN_BACKEND), SANE_STATUS_GOOD);
    std::vector<SANE_Device> devices;
    ASSERT_EQ(sdk->GetAllDevice(devices), SANE_STATUS_GOOD);
    ASSERT_EQ(sdk->OpenDev(devices.at(0)), SANE_STATUS_GOOD);
    EXPECT_TRUE(sdk->IsDevHasADF());
    ASSERT_EQ(sdk->StartScan(kSmallPage, prefix()), SANE_STATUS_GOOD);
    runJob();
    sdk->CancelScan();
    sdk->CloseDev();
    // The access is destroyed before the capture ends so that its destructor's line is caught.
    recorder.reset();
    sdk.reset();
    std::istringstream out(testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    // Only lines with the "[ScanSDK] " prefix are compared, so other output does not break the
    // order check. The run and parameters lines come from the scan thread.
    for (std::string line; std::getline(out, line);)
        if (line.compare(0, 10, "[ScanSDK] ") == 0)
            lines.push_back(line);
    EXPECT_THAT(lines, ElementsAreArray({
                           "[ScanSDK] -----InitContext-----",
                           "[ScanSDK] -----GetAllDevice-----",
                           "[ScanSDK] -----OpenDev-----",
                           "[ScanSDK] open dev:vemo-t580:usb:0001",
                           "[ScanSDK] open result:Success",
                           "[ScanSDK] -----StartScan-----",
                           "[ScanSDK] -----run-----",
                           "[ScanSDK] parameters width:100,height:100",
                           "[ScanSDK] -----CancelScan-----",
                           "[ScanSDK] -----CloseDev-----",
                           "[ScanSDK] -----~VemoScanSDK-----",
                       }));
    std::remove(pageFile(0).c_str());
}

TEST_F(SdkTest, BackendRefusesBadValuesAndChangesDuringAJob)
{
    struct Case {
        tagSettingInfo info;
        const char* config;
        int status;
    };
    const Case cases[] = {
        {settings(0, 0, 10, 10, 1201), "", SANE_STATUS_INVAL},   // resolution
        {settings(0, 0, 217, 10, 300), "", SANE_STATUS_INVAL},   // wider than the bed
        {settings(0, 0, 10, 357, 300), "", SANE_STATUS_INVAL},   // longer than the feeder
        {settings(0, 0, 10, 300, 300, 2, 0), "", SANE_STATUS_INVAL}, // longer than the bed
        {settings(20, 0, 10, 10, 300), "", SANE_STATUS_INVAL},   // empty area
        {settings(0, 0, 10, 10, 300, 2, 1), "feeder = 0", SANE_STATUS_INVAL},
        {settings(0, 0, 10, 10, 300, 2, 1), "feeder_pages = 0", SANE_STATUS_NO_DOCS},
    };
    for (const Case& c : cases) {
        // The case's index, from pointer difference, names the failing case.
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        startAndOpen(c.config);
        EXPECT_EQ(sdk->StartScan(c.info, prefix()), c.status);
    }

    startAndOpen("");
    ASSERT_EQ(sdk->StartScan(kSmallPage, prefix()), SANE_STATUS_GOOD);
    // While a started job is still pending, a second StartScan is refused as busy; after
    // CancelScan the next one is accepted.
    EXPECT_EQ(sdk->StartScan(kSmallPage, prefix()), SANE_STATUS_DEVICE_BUSY);
    sdk->CancelScan();
    EXPECT_EQ(sdk->StartScan(kSmallPage, prefix()), SANE_STATUS_GOOD);
    sdk->CancelScan();
}

TEST_F(SdkTest, GeneratedPagesFollowTheColourMode)
{
    // The middle of an A4 sheet at 50 dpi: text, photo and paper.
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(QColor(200, 0, 0));
    const std::string imagePath = dir.file("red.png");
    // The red PNG is used only by the "images" case, where the backend is configured with its
    // path.
    ASSERT_TRUE(red.save(QString::fromStdString(imagePath)));
    struct Case {
        uint8_t colorMode;
        const char* config;
    };
    const Case cases[] = {{0, ""}, {1, ""}, {2, ""}, {2, "skew_degrees = 2.5"}, {2, "images = IMAGE"}};
    for (const Case& c : cases) {
        std::string config = c.config;
        if (config == "images = IMAGE")
            config = "images = " + imagePath;
        SCOPED_TRACE(std::to_string(c.colorMode) + " " + config);
        startAndOpen("block_delay_ms = 0\nfeeder_pages = 1\n" + config);
        ASSERT_EQ(sdk->StartScan(settings(0, 0, 216, 300, 50, c.colorMode, 1), prefix()),
                  SANE_STATUS_GOOD);
        runJob();
        const std::string page = testkit::readFile(pageFile(0));
        // 216 mm at 50 dpi is 425.2 pixels and 300 mm is 590.6, truncated to 425 x 590; at 3 bytes
        // a pixel that is 752250 bytes.
        ASSERT_EQ(page.size(), size_t(425 * 590 * 3));
        size_t black = 0, white = 0, gray = 0, reddish = 0;
        for (size_t i = 0; i < page.size(); i += 3) {
            const int r = uint8_t(page[i]), g = uint8_t(page[i + 1]), b = uint8_t(page[i + 2]);
            black += r == 0 && g == 0 && b == 0;
            white += r == 255 && g == 255 && b == 255;
            // Black and white pixels also count as gray, so binary pages are all gray too; only
            // the mode-specific checks below tell the cases apart.
            gray += r == g && g == b;
            reddish += r > 150 && g < 60 && b < 60;
        }
        const size_t pixels = page.size() / 3;
        // Binary must be pure black and white with more than 1% black; gray mode must have equal
        // channels everywhere; a page from the red image must be more than 80% red; the generated
        // colour page must be less than half gray and show more than 100 red pixels.
        if (c.colorMode == 0) {
            EXPECT_EQ(black + white, pixels);
            EXPECT_GT(black, pixels / 100);
            EXPECT_GT(white, pixels / 2);
        } else if (c.colorMode == 1) {
            EXPECT_EQ(gray, pixels);
        } else if (config.compare(0, 6, "images") == 0) {
            EXPECT_GT(reddish, pixels * 8 / 10);
        } else {
            EXPECT_LT(gray, pixels / 2);
            EXPECT_GT(reddish, 100u); // the red colour patch
        }
        std::remove(pageFile(0).c_str());
    }
}

TEST(CreateBmpFile, WritesTopDownHeadersThatQtReads)
{
    testkit::TempDir dir("vemo-bmp");
    const std::string path = dir.file("page.bmp");
    // For 2 x 3 pixels at 3 bytes each, the 18 pixel bytes follow a 54-byte header, so the file
    // size in the header is 72.
    FILE* file = createBMPFile(path.c_str(), 2, 3);
    ASSERT_NE(file, nullptr);
    const unsigned char rows[18] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 1, 2, 3, 9, 9, 9, 200, 100, 50};
    ASSERT_EQ(std::fwrite(rows, 1, sizeof rows, file), sizeof rows);
    std::fclose(file);

    const std::string bytes = testkit::readFile(path);
    ASSERT_EQ(bytes.size(), 54u + 18u);
    // The height is stored as -3 (0xfffffffd), which marks rows as stored top row first; the bit
    // count is 24 and the image size 18.
    const unsigned char header[54] = {
        'B', 'M', 72, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,          // file header
        40, 0, 0, 0, 2, 0, 0, 0, 0xfd, 0xff, 0xff, 0xff, 1, 0, 24, 0, // size, width, -height
        0, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes.substr(0, 54), std::string(reinterpret_cast<const char*>(header), 54));

    // Rows of 2 pixels are 6 bytes here, so Qt (which pads rows to 4 bytes)
    // is only asked for the first pixel of the first row.
    const QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(2, 3));
    // The first pixel's bytes 0, 0, 255 are blue, green, red, so it reads as pure red.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0)); // BGR order, top row first

    // When the file cannot be created, createBMPFile returns nullptr.
    EXPECT_EQ(createBMPFile(dir.file("missing/page.bmp").c_str(), 2, 3), nullptr);
}

} // namespace
