/*
 * Holds the resource paths of the icon, font, catalogues and style sheet, and three start-up
 * helpers that use them. init registers the embedded resource bundle, registerAppFont installs the
 * bundled font and maps "SimHei" to it, and styleSheet reads the sheet's text. The paths point
 * into that bundle, so they resolve only once it is registered.
 */
#include "resources/UiResources.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void initScanwrightResources()
{
    Q_INIT_RESOURCE(scanwright);
}

namespace uiresources {

const char* const kAppIcon = ":/new/resource/Vemo_Scan_Logo.ico";
const char* const kAppFont = ":/setting/resource/wqy-zenhei.ttc";
const char* const kUiCatalog = ":/setting/ui.qm";
const char* const kQtCatalog = ":/setting/qt_zh_CN.qm";
const char* const kStyleSheet = ":/setting/scanwright.qss";

void init()
{
    // A function-local static is initialised once, even with concurrent callers; the comma
    // expression runs the registration and yields true.
    static const bool registered = (initScanwrightResources(), true);
    (void)registered;
}

QString registerAppFont()
{
    const int id = QFontDatabase::addApplicationFont(kAppFont);
    // addApplicationFont returns -1 when the font cannot be loaded.
    if (id < 0)
        return QString();
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return QString();
    // Forms that ask for "SimHei" are drawn with the embedded family from here on.
    QFont::insertSubstitution("SimHei", families.first());
    return families.first();
}

QString styleSheet()
{
    QFile file(kStyleSheet);
    // A missing or unreadable sheet yields an empty string.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace uiresources
