/*
 * Parses lpstat's long job listing: an untabbed line of at least four fields starts a job, its
 * first field taken as the id, and the tabbed Status and Alerts lines under it set that job's
 * state. Jobs found printing are collected, and cancellations of jobs that were printing at the
 * previous look are counted. QueueLineShowsPrinting looks for printing words in a single queue
 * line.
 */
#include "JobListing.h"

#include <QStringList>

namespace {

// The tests run in order, so an alert containing "none" gives 0 even when it also names
// job-printing. When the alert matches none of the named words, a Processing status seen earlier
// for the same job still lists it as printing.
void readAlert(const QString& line, bool processingSeen, stJobState& job,
               const QList<stJobState>& previous, JobListingResult& result)
{
    if (line.contains("none")) {
        job.iState = 0;
    } else if (line.contains("job-printing") || line.contains("processing-to-stop-point")) {
        job.iState = 1;
        result.listJobState.append(job);
    } else if (line.contains("job-canceled-by-user")) {
        job.iState = 3;
        // Counted once for each matching entry of previous that was printing, so a repeated id
        // counts more than once.
        for (const stJobState& old : previous) {
            if (old.strJobId == job.strJobId && old.iState == 1)
                ++result.iCancelRequests;
        }
    } else if (processingSeen) {
        job.iState = 1;
        result.listJobState.append(job);
    } else {
        job.iState = 2;
    }
}

} // namespace

JobListingResult ParseJobListing(const QString& listing, const QList<stJobState>& previous)
{
    JobListingResult result;
    stJobState job;
    job.strJobId.clear();
    job.iReserved = -1;
    bool processingSeen = false;

    for (const QString& raw : listing.split('\n')) {
        if (raw.startsWith('\t')) {
            const QString line = raw.trimmed();
            if (line.startsWith("Alerts:") || line.startsWith(QString::fromUtf8("警告")))
                readAlert(line, processingSeen, job, previous, result);
            else if ((line.startsWith("Status:") || line.startsWith(QString::fromUtf8("状态")))
                     && line.contains("Processing"))
                processingSeen = true;
            continue;
        }
        // A shorter untabbed line starts no job and leaves the current job and its Processing flag
        // as they were.
        const QStringList parts = raw.trimmed().split(' ', Qt::SkipEmptyParts);
        if (parts.size() >= 4) {
            job.strJobId = parts.first();
            job.iState = 4;
            job.iReserved = -1;
            processingSeen = false;
        }
    }
    return result;
}

bool QueueLineShowsPrinting(const QString& line)
{
    // Each word may appear anywhere in the line, compared without case.
    static const char* const kPrinting[] = {"printing", "正在打印", "正在连接", "processing"};
    for (const char* word : kPrinting) {
        if (line.contains(QString::fromUtf8(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}
