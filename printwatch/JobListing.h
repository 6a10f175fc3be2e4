// Reading the long job listing of `lpstat` for one queue.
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
