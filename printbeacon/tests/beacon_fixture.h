// Shared pieces of the tray assistant's tests: a private install root with
// the printer list and status files the service would write, and a stand-in
// for CUPS's cancel that records its arguments.
#pragma once

#include "BeaconPaths.h"
#include "PrinterInfo.h"
#include "StatusReplyBuilder.h"
#include "testkit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct ListedPrinter {
    QString name;
    int connectType;
    QString port;
    QString uri;
};

class BeaconDirs {
public:
    BeaconDirs();
    BeaconPaths paths;
    QString root() const { return QString::fromStdString(dir.path()); }

    // Writes the printer list file as the service does.
    void writeList(const QList<ListedPrinter>& printers);
    void removeList();
    // Writes a queue's status file: the reply as received over the network.
    void writeStatus(const QString& queue, const StatusReplyContent& content);
    void writeStatusBytes(const QString& queue, const QByteArray& bytes);
    void removeStatus(const QString& queue);
    // Moves a status file's modification time by `seconds`.
    void touchStatus(const QString& queue, int seconds);

    // The arguments of each run of the cancel stand-in, one line per run.
    QStringList cancelCalls() const;

private:
    testkit::TempDir dir;
};

StatusReplyContent Reply(unsigned char status, unsigned char cyan = 0, unsigned char magenta = 0,
                         unsigned char yellow = 0, unsigned char black = 0);
