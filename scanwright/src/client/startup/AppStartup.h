// Start-up of scanwright: the single-instance lock, the application font and
// the Chinese catalogues.
#pragma once

#include <QFont>
#include <QLocale>

class QTranslator;

// The lock that lets one instance run per machine.
extern const char* const kInstanceLockPath;

// 0 when this process now holds the lock on `path` and has written its pid
// there; 1 when another process holds it. Any other failure is logged to the
// system log and ends the process with status 1. The descriptor stays open for
// the life of the process.
int already_running(const char* path);

// The descriptor that holds the instance lock, or -1 before already_running
// has taken it. Closing any other descriptor of the lock file would drop the
// lock, so whoever touches that file goes through this one.
int instanceLockDescriptor();

// Sets `font` to the embedded CJK font, else to the first installed fallback
// family, at the size the forms are laid out for; shows a message and leaves
// `font` as it is when there is none.
void GetAppFont(QFont& font);

// Chinese language, or a Taiwanese or Hong Kong locale.
bool isChineseLocale(const QLocale& locale);

// On a Chinese locale loads the window's catalogue into `uiTranslator` and
// Qt's own into `qtTranslator`; returns how many of the two loaded.
int loadTranslations(const QLocale& locale, QTranslator& uiTranslator, QTranslator& qtTranslator);
