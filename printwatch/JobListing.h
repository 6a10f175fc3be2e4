// Reading `lpstat`'s listings of one queue: its long job listing, and the
// first line of its printer listing.
#pragma once

#include "PrinterInfo.h"

#include <QList>
#include <QString>

struct JobListingResult {
    // The jobs seen printing, in listing order.
    QList<stJobState> listJobState;
    // Cancel requests to send: one per job that was printing at the previous
    // look and is now cancelled by the user.
    int iCancelRequests = 0;
};

JobListingResult ParseJobListing(const QString& listing, const QList<stJobState>& previous);

// True when the first line of `lpstat -p <queue>` shows the queue printing.
bool QueueLineShowsPrinting(const QString& line);
