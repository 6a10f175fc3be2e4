// Job tracking: the long job listing, and the cancel request that follows a
// job cancelled in CUPS while it printed.
#include "JobListing.h"
#include "StatusReplyBuilder.h"
#include "watch_fixture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Header lines of the long job listing; each case expects the job id to be taken from the header
// line's first word, such as Office-1.
const char* const kHeader1 = "Office-1                root              1024   Mon 01 Jan 2024 10:00:00\n";
const char* const kHeader2 = "Office-2                root              2048   Mon 01 Jan 2024 10:01:00\n";

// Joins the given lines as they are, so each needs its own trailing newline; an empty list gives
// an empty listing.
QString listing(std::initializer_list<const char*> lines)
{
    QString text;
    for (const char* line : lines)
        text += QString::fromUtf8(line);
    return text;
}

// Writes each job as "id:state" in list order, so a whole result compares as one QStringList; job
// Office-1 in state 1 gives "Office-1:1".
QStringList ids(const QList<stJobState>& jobs)
{
    QStringList out;
    for (const stJobState& job : jobs)
        out << job.strJobId + ":" + QString::number(job.iState);
    return out;
}

// State 1 is the state the parser gives a job it sees printing, so this builds the earlier view of
// such a job.
stJobState printing(const char* id)
{
    stJobState job;
    job.strJobId = id;
    job.iState = 1;
    return job;
}

} // namespace

// An Alerts line decides alone for job-printing and processing-to-stop-point; any other alert
// counts only after a Processing status under the same header, and Chinese labels work like the
// English ones.
TEST(JobListing, JobsSeenPrinting)
{
    struct Case {
        const char* what;
        QString text;
        QStringList jobs;
    } cases[] = {
        {"printing", listing({kHeader1, "\tStatus: \n", "\tAlerts: job-printing\n", "\tqueued for Office\n"}),
         {"Office-1:1"}},
        {"stop point", listing({kHeader1, "\tAlerts: processing-to-stop-point\n"}), {"Office-1:1"}},
        {"none", listing({kHeader1, "\tAlerts: none\n"}), {}},
        {"other alert after Processing",
         listing({kHeader1, "\tStatus: Processing page 1\n", "\tAlerts: job-hold-until-specified\n"}),
         {"Office-1:1"}},
        {"other alert without Processing", listing({kHeader1, "\tAlerts: job-incoming\n"}), {}},
        {"Processing belongs to the job above",
         listing({kHeader1, "\tStatus: Processing\n", kHeader2, "\tAlerts: job-incoming\n"}), {}},
        {"Chinese labels", listing({kHeader1, "\t状态：Processing\n", "\t警告：job-queued\n"}),
         {"Office-1:1"}},
        {"two jobs", listing({kHeader1, "\tAlerts: job-printing\n", kHeader2, "\tAlerts: job-printing\n"}),
         {"Office-1:1", "Office-2:1"}},
        {"header without alerts", listing({kHeader1}), {}},
        {"alert label is case-sensitive", listing({kHeader1, "\talerts: job-printing\n"}), {}},
        {"short lines ignored", listing({"Office-1 root\n", "\tAlerts: job-printing\n"}), {":1"}},
        {"empty listing", QString(), {}},
    };
    // With no earlier jobs passed in, no listing can give a cancel request.
    for (const Case& c : cases) {
        const JobListingResult result = ParseJobListing(c.text, {});
        EXPECT_EQ(ids(result.listJobState), c.jobs) << c.what;
        EXPECT_EQ(result.iCancelRequests, 0) << c.what;
    }
}

TEST(JobListing, CancelledWhilePrinting)
{
    const QString cancelled = listing({kHeader1, "\tAlerts: job-canceled-by-user\n", kHeader2,
                                       "\tAlerts: job-canceled-by-user\n"});
    // Office-2 was earlier in state 2, not 1, so only Office-1's cancellation counts, which gives
    // one request.
    stJobState waiting = printing("Office-2");
    waiting.iState = 2;
    const JobListingResult result = ParseJobListing(cancelled, {printing("Office-1"), waiting});
    // Cancelled jobs are not listed as printing.
    EXPECT_TRUE(result.listJobState.isEmpty());
    EXPECT_EQ(result.iCancelRequests, 1);

    // A cancel request needs an earlier printing job with the same id.
    EXPECT_EQ(ParseJobListing(cancelled, {}).iCancelRequests, 0);
    EXPECT_EQ(ParseJobListing(cancelled, {printing("Office-9")}).iCancelRequests, 0);
}

TEST(JobTracking, CancelReachesTheUsbPrinterOnce)
{
    WatchDirs dirs;
    UsbStandIn usb;
    usb.setScenario("device vid=3544 pid=2005 serial=AB12 reply=00\n");
    RecordingWorker worker;
    worker.SetPaths(dirs.paths);
    QList<stPrinterManager> table;
    QMutex mutex;
    // The worker gets row index 0 and shares the printer table and its mutex.
    worker.Init(0, &table, &mutex);
    worker.stPrinter = MakeRow("Office", CONNECT_USB, "Vemo/P210NW?serial=AB12",
                               "usb://Vemo/P210NW?serial=AB12");

    dirs.setJobListing(listing({kHeader1, "\tAlerts: job-printing\n"}));
    // A printing job is tracked, and no USB request is sent while it prints.
    EXPECT_EQ(worker.CheckJobStatus(), 0);
    EXPECT_EQ(ids(worker.stPrinter.listJobState), QStringList({"Office-1:1"}));
    const QString user = QFileInfo(QDir::homePath()).fileName();
    // The job query runs as the user named by the last part of the home folder path.
    EXPECT_EQ(dirs.lpstatCalls().last(), "-u " + user + " -W all -l -o Office");
    EXPECT_FALSE(QFileInfo::exists(dirs.paths.cfgDir() + "/printjob_0.tmp"));
    EXPECT_TRUE(usb.calls("control_transfer").empty());

    dirs.setJobListing(listing({kHeader1, "\tAlerts: job-canceled-by-user\n"}));
    // The first check sends the cancel request and drops the job; the second check finds no
    // earlier printing job, so it sends none.
    worker.CheckJobStatus();
    worker.CheckJobStatus();
    const auto transfers = usb.calls("control_transfer");
    ASSERT_EQ(transfers.size(), 1u);
    // The cancel request goes as a class-type, device-to-host request 0x34 with a 2000 ms timeout.
    EXPECT_NE(transfers[0].find("type=0x00a1 request=0x0034 value=0 index=0 length=1017 timeout=2000"),
              std::string::npos)
        << transfers[0];
    EXPECT_TRUE(worker.stPrinter.listJobState.isEmpty());

    // A network printer has no cancel request.
    usb.clearCalls();
    // A port given as an address yields -1 and makes no USB call.
    EXPECT_EQ(worker.CancelPrinterJob("10.0.0.5"), -1);
    EXPECT_TRUE(usb.calls().empty());
}
