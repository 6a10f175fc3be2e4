// scanwright: the scanning application. One instance runs per machine; it
// shows the main window, which finds the scanners and drives the scans.
#include "mainwindow/mainwindow.h"
#include "resources/UiResources.h"
#include "startup/AppStartup.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv)
{
    if (already_running(kInstanceLockPath) == 1)
        return 0;

    QApplication app(argc, argv);
    uiresources::init();

    QFont font;
    GetAppFont(font);
    QApplication::setFont(font);
    QApplication::setWindowIcon(QIcon(uiresources::kAppIcon));

    QTranslator uiTranslator;
    QTranslator qtTranslator;
    loadTranslations(QLocale::system(), uiTranslator, qtTranslator);
    QApplication::installTranslator(&uiTranslator);
    QApplication::installTranslator(&qtTranslator);

    MainWindow window;
    window.show();
    app.setStyleSheet(uiresources::styleSheet());
    return app.exec();
}
