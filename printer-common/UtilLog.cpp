/*
 * Keeps one process-wide log guarded by a single mutex. SetLogTarget chooses folder and base name,
 * SetLogEnable turns logging on and names a new file from the current time, and WriteStringLog
 * formats one line, moves to the next numbered file when the current one has grown too large, and
 * appends the line.
 */
#include "UtilLog.h"

#include "InstallLayout.h"
#include "SafeOpen.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cstdarg>
#include <cstdio>

namespace {

bool s_bEnable = false;
int s_iLogIndex = 0;
QString s_strLogNameTmp;
QString s_strLogName;
QString s_strLogDir = VEMO_INSTALL_ROOT "/log";
QString s_strLogBase = "log_srv";
QMutex s_mutexLog;

} // namespace

void SetLogTarget(const QString& directory, const QString& baseName)
{
    QMutexLocker lock(&s_mutexLog);
    // A new target applies only at the next SetLogEnable(true), which builds the file name from
    // it.
    s_strLogDir = directory;
    s_strLogBase = baseName;
}

void SetLogEnable(bool on)
{
    QMutexLocker lock(&s_mutexLog);
    s_bEnable = on;
    if (!on) {
        // With logging off the name is empty, so CurrentLogFile reports no file.
        s_strLogName.clear();
        return;
    }
    s_iLogIndex = 0;
    QDir().mkpath(s_strLogDir);
    // The name is directory, base, the date and time and a trailing underscore, followed by the
    // index, so the first file ends in _0.log.
    s_strLogNameTmp = s_strLogDir + "/" + s_strLogBase
                      + QDateTime::currentDateTime().toString("_yyyyMMdd_hhmmss_");
    s_strLogName = s_strLogNameTmp + QString::number(s_iLogIndex) + ".log";
}

QString CurrentLogFile()
{
    QMutexLocker lock(&s_mutexLog);
    return s_strLogName;
}

void WriteStringLog(const char* file, int line, const char* function, QString format, ...)
{
    QMutexLocker lock(&s_mutexLog);
    if (!s_bEnable)
        return;

    char message[1024];
    const QByteArray fmt = format.toLocal8Bit();
    va_list args;
    va_start(args, format);
    // Messages longer than 1023 bytes are cut; vsnprintf always ends the buffer with a zero.
    std::vsnprintf(message, sizeof message, fmt.constData(), args);
    va_end(args);

    const QString text = QString("[%1] (%2@%3 %4) %5\n")
                             .arg(QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz"),
                                  QString::fromLocal8Bit(file ? file : ""),
                                  QString::number(line),
                                  QString::fromLocal8Bit(function ? function : ""),
                                  QString::fromLocal8Bit(message));

    // A file not yet written has size 0. Once the current file passes c_iLogRollSize, lines go to
    // a file whose index is one higher, as _0.log to _1.log; the old file is kept.
    if (QFileInfo(s_strLogName).size() > c_iLogRollSize) {
        ++s_iLogIndex;
        s_strLogName = s_strLogNameTmp + QString::number(s_iLogIndex) + ".log";
    }
    // The log folders are writable by others: a link, FIFO or another
    // user's file at the log's name loses the line.
    const safeopen::UniqueFd out = safeopen::openWrite(QFile::encodeName(s_strLogName).toStdString(),
                                                       safeopen::Write::Append, 0666);
    if (!out)
        return;
    const QByteArray bytes = text.toLocal8Bit();
    safeopen::writeAll(out.get(), bytes.constData(), static_cast<size_t>(bytes.size()));
}
