// Running a program with an argument list (no shell), its standard output
// written to a file, and the single-instance test built on `ps`.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Starts `program` (looked up in PATH) with `args`, standard output into
// `outputFile`, standard error discarded, and waits for it. The file is
// created exclusively after removing a stale capture of our own; anything
// else at the name (a link, a FIFO, another user's file) is refused and the
// program not started. Returns its exit status, or -1 when it could not be
// started.
int RunProgramToFile(const QString& program, const QStringList& args, const QString& outputFile);
// The same with both outputs discarded.
int RunProgram(const QString& program, const QStringList& args);

// Reads a capture file (a regular file only, never through a link) into
// `content` and removes it; false when it could not be read.
bool TakeCapture(const QString& captureFile, QByteArray& content);

// Counts the lines of a `ps -A` listing whose fourth column equals `name`,
// ignoring case (the name is cut to 15 characters as ps shows it).
int CountProcessLines(const QByteArray& listing, const QString& name);

// True when another process of this program is running. The listing is
// captured in `captureFile` (its folder created when missing) and removed.
bool CheckIsRunning(const QString& captureFile, const QString& programName);
// The file name of this program's executable.
QString CurrentProgramName();
