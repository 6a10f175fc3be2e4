/*
 * Builds a throwaway install tree for the tests and writes the files the workers read: the printer
 * list, and one status reply per queue. Each file is written under a temporary name and then
 * renamed into place. The cancel program is a shell script that appends its arguments to
 * cancel.log, and cancelCalls reads that log back line by line.
 */
#include "beacon_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>
#include <utime.h>

BeaconDirs::BeaconDirs() : dir("printbeacon-test")
{
    paths.installRoot = root() + "/root";
    QDir().mkpath(paths.cfgDir());
    QDir().mkpath(paths.toolDir());
    paths.cancelProgram = root() + "/cancel";
    paths.homeDir = root() + "/home";
    paths.programDir = root() + "/bin";
    QDir().mkpath(paths.homeDir);
    QDir().mkpath(paths.programDir);
    // Each call appends its arguments as one line, so cancelling queue q adds the line q.
    const QString script = "#!/bin/sh\necho \"$*\" >> '" + root() + "/cancel.log'\n";
    testkit::writeFile(paths.cancelProgram.toStdString(), script.toStdString());
    ::chmod(paths.cancelProgram.toLocal8Bit().constData(), 0755);
}

void BeaconDirs::writeList(const QList<ListedPrinter>& printers)
{
    // Written whole under another name and renamed, like the service's list.
    const QString tmp = paths.printerListFile() + ".new.ini";
    // Removes any leftover temporary file, so QSettings starts from an empty file rather than
    // merging old groups.
    QFile::remove(tmp);
    {
        QSettings settings(tmp, QSettings::IniFormat);
        settings.setIniCodec("utf-8");
        settings.setValue("Main/Count", QString::number(printers.size()));
        // Groups are numbered from printer_0, matching Main/Count.
        for (int i = 0; i < printers.size(); ++i) {
            settings.beginGroup(QString::asprintf("printer_%d", i));
            settings.setValue("Name", printers[i].name);
            settings.setValue("Model", "Vemo P210NW");
            settings.setValue("ConnectType", QString::number(printers[i].connectType));
            settings.setValue("Port", printers[i].port);
            settings.setValue("URI", printers[i].uri);
            settings.endGroup();
        }
    }
    ::rename(tmp.toLocal8Bit().constData(), paths.printerListFile().toLocal8Bit().constData());
}

void BeaconDirs::removeList()
{
    QFile::remove(paths.printerListFile());
}

void BeaconDirs::writeStatus(const QString& queue, const StatusReplyContent& content)
{
    const Bytes reply = BuildUdpStatusReply(content);
    writeStatusBytes(queue, QByteArray(reinterpret_cast<const char*>(reply.data()), int(reply.size())));
}

void BeaconDirs::writeStatusBytes(const QString& queue, const QByteArray& bytes)
{
    const QString path = paths.statusFile(queue);
    const QString tmp = path + ".tmp";
    testkit::writeFile(tmp.toStdString(), bytes.toStdString());
    ::rename(tmp.toLocal8Bit().constData(), path.toLocal8Bit().constData());
    // Each write gets a time of its own, as the service's writes a second
    // apart do.
    static int step = 0;
    // The step grows across all queues and calls, so the nth write's time moves n seconds past its
    // real mtime. For example, a third write ends at its real time plus 3 s, which is always later
    // than the write before it.
    touchStatus(queue, ++step);
}

void BeaconDirs::removeStatus(const QString& queue)
{
    QFile::remove(paths.statusFile(queue));
}

void BeaconDirs::touchStatus(const QString& queue, int seconds)
{
    const QByteArray path = paths.statusFile(queue).toLocal8Bit();
    struct stat st {};
    // A missing status file is left as it is.
    if (::stat(path.constData(), &st) != 0)
        return;
    struct utimbuf times {};
    times.actime = st.st_atime;
    times.modtime = st.st_mtime + seconds;
    ::utime(path.constData(), &times);
}

QStringList BeaconDirs::cancelCalls() const
{
    QFile log(root() + "/cancel.log");
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // A missing log means no cancel has run yet, which gives an empty list.
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

StatusReplyContent Reply(unsigned char status, unsigned char cyan, unsigned char magenta,
                         unsigned char yellow, unsigned char black)
{
    StatusReplyContent content;
    content.status = status;
    // inks is called with black first, then cyan, magenta and yellow, which differs from this
    // function's parameter order.
    content.inks(black, cyan, magenta, yellow);
    return content;
}
