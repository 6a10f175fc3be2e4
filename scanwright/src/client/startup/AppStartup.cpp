/*
 * Handles what start-up needs before the window appears. already_running takes an fcntl write lock
 * on the whole instance file, writes the process id into it and keeps the descriptor in a
 * file-level variable that instanceLockDescriptor returns. GetAppFont picks the embedded font or
 * an installed fallback, and loadTranslations fills two translators only on Chinese locales. fcntl
 * record locks belong to the process, so the lock ends when the process exits or when any
 * descriptor of that file is closed.
 */
#include "startup/AppStartup.h"

#include "resources/UiResources.h"

#include "InstallLayout.h"
#include "SafeOpen.h"

#include <QDebug>
#include <QFontDatabase>
#include <QMessageBox>
#include <QStringList>
#include <QTranslator>

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const kInstanceLockPath = layout::kScanInstanceLockPath;

namespace {

// Set once by already_running; the lock lasts as long as the process.
int lockDescriptor = -1;

} // namespace

int already_running(const char* path)
{
    safeopen::UniqueFd fd = safeopen::openWrite(path, safeopen::Write::Keep, 0644, true);
    if (!fd) {
        syslog(LOG_ERR, "can't open %s: %m\n", path);
        std::exit(1);
    }
    // l_start 0 from SEEK_SET with l_len 0 covers the whole file, including any later growth.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    // F_SETLK does not wait; POSIX lets a held lock fail with either EACCES or EAGAIN, so both
    // mean another instance is running.
    if (fcntl(fd.get(), F_SETLK, &lock) < 0) {
        if (errno == EACCES || errno == EAGAIN) {
            syslog(LOG_ERR, "file: %s already locked", path);
            return 1;
        }
        syslog(LOG_ERR, "can't lock %s: %m\n", path);
        std::exit(1);
    }
    // The file is truncated only once the lock is held, so a second start that loses the race
    // never wipes the running instance's pid. The write includes the terminating NUL: pid 4321
    // writes 5 bytes.
    if (ftruncate(fd.get(), 0) == 0 && lseek(fd.get(), 0, SEEK_SET) == 0) {
        char text[32];
        const int length = std::snprintf(text, sizeof text, "%ld", static_cast<long>(getpid()));
        safeopen::writeAll(fd.get(), text, static_cast<size_t>(length) + 1);
    }
    // Releasing from UniqueFd keeps the descriptor open past this scope, since closing it would
    // drop the lock.
    lockDescriptor = fd.release();
    return 0;
}

int instanceLockDescriptor()
{
    return lockDescriptor;
}

void GetAppFont(QFont& font)
{
    // These are the families present before the embedded font is added, so the fallback search
    // below looks only at installed fonts.
    const QStringList families = QFontDatabase().families();
    qDebug() << families;

    // The embedded font, registered first of all application fonts; the
    // forms' "SimHei" maps to it.
    const QString embedded = uiresources::registerAppFont();
    if (!embedded.isEmpty()) {
        font = QFont(embedded);
        // A pixel size, not a point size, so the text fits the forms' fixed pixel layout.
        font.setPixelSize(uiresources::kFormPixelSize);
        return;
    }
    // Qt 5 reports fontconfig's own capitalisation ("WenQuanYi Bitmap Song"),
    // so the names are compared without regard to case.
    static const char* const fallbacks[] = {"Wenquanyi Bitmap Song", "Song Ti", "Ar Pl Uming Cn",
                                            "Ar Pl Ukai Cn"};
    // The outer loop runs over the fallbacks, so the list's order of preference wins over the
    // order of installed families.
    for (const char* name : fallbacks) {
        for (const QString& family : families) {
            if (family.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                font = QFont(family);
                font.setPixelSize(uiresources::kFormPixelSize);
                return;
            }
        }
    }
    // This is reached only when nothing matched; `font` is left unchanged.
    QMessageBox box(QMessageBox::NoIcon, QString(), "Error occured when showing Fonts!",
                    QMessageBox::Ok);
    box.exec();
}

bool isChineseLocale(const QLocale& locale)
{
    // A Taiwan or Hong Kong country matches whatever the language, e.g. an English Hong Kong
    // locale.
    return locale.language() == QLocale::Chinese || locale.country() == QLocale::Taiwan
           || locale.country() == QLocale::HongKong;
}

int loadTranslations(const QLocale& locale, QTranslator& uiTranslator, QTranslator& qtTranslator)
{
    if (!isChineseLocale(locale))
        return 0;
    qDebug() << "use chinese";
    int loaded = 0;
    // Each catalogue is counted on its own, so the result is 0, 1 or 2. A non-Chinese locale
    // returns 0 without touching either translator.
    if (uiTranslator.load(uiresources::kUiCatalog))
        ++loaded;
    if (qtTranslator.load(uiresources::kQtCatalog))
        ++loaded;
    return loaded;
}
