#include "UtilProcess.h"

#include "SafeOpen.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace {

// Starts `program` (looked up in PATH) with `args`, standard output into
// `outFd`, standard error discarded, and waits for it.
int SpawnAndWait(const QString& program, const QStringList& args, int outFd)
{
    std::vector<QByteArray> storage;
    storage.push_back(program.toLocal8Bit());
    for (const QString& arg : args)
        storage.push_back(arg.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status)) {
        // posix_spawnp reports a failed exec as exit status 127.
        return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
    }
    return -1;
}

} // namespace

int RunProgramToFile(const QString& program, const QStringList& args, const QString& outputFile)
{
    // The capture folders may be writable by others. A stale capture of our
    // own is removed; anything else at the name (a link, a FIFO, another
    // user's file, a second name of a file elsewhere) is refused and the
    // program not started. The capture is then created exclusively, so
    // nothing planted meanwhile is written to.
    const std::string path = QFile::encodeName(outputFile).toStdString();
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink > 1
            || ::unlink(path.c_str()) != 0)
            return -1;
    }
    const safeopen::UniqueFd out = safeopen::openWrite(path, safeopen::Write::Exclusive, 0644);
    if (!out)
        return -1;
    return SpawnAndWait(program, args, out.get());
}

int RunProgram(const QString& program, const QStringList& args)
{
    const safeopen::UniqueFd devNull(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!devNull)
        return -1;
    return SpawnAndWait(program, args, devNull.get());
}

int CountProcessLines(const QByteArray& listing, const QString& name)
{
    const QString wanted = name.left(15);
    if (wanted.isEmpty())
        return 0;
    int count = 0;
    for (const QByteArray& raw : listing.split('\n')) {
        const QString line = QString::fromLatin1(raw);
        if (!line.contains(wanted))
            continue;
        const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
        if (parts.size() >= 4 && parts.at(3).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            ++count;
    }
    return count;
}

bool CheckIsRunning(const QString& captureFile, const QString& programName)
{
    QDir().mkpath(QFileInfo(captureFile).absolutePath());
    if (RunProgramToFile("ps", {"-A"}, captureFile) < 0) {
        QFile::remove(captureFile);
        return false;
    }
    QByteArray listing;
    if (!TakeCapture(captureFile, listing))
        return false;
    return CountProcessLines(listing, programName) > 1;
}

bool TakeCapture(const QString& captureFile, QByteArray& content)
{
    std::string text;
    const bool read = safeopen::readAll(QFile::encodeName(captureFile).toStdString(), text);
    QFile::remove(captureFile);
    content = read ? QByteArray(text.data(), int(text.size())) : QByteArray();
    return read;
}

QString CurrentProgramName()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return QString();
    return QFileInfo(QFile::decodeName(QByteArray(path, int(n)))).fileName();
}
