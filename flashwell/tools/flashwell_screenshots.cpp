// Renders the firmware updater's window into a PNG file:
//
//   flashwell_screenshots OUT_DIR
//
// Run inside testkit/sandbox.sh: it writes a printer list and one status
// file into the install root first. Fails when the picture comes out blank.
#include "Widget.h"
#include "ui_Widget.h"

#include "UtilAppFont.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <cstdio>

// The usage check comes after QApplication is built, because QApplication takes its own recognised
// options out of argv and lowers argc, so argc here counts only what is left.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetToolAppFont();
    if (argc < 2) {
        std::fprintf(stderr, "usage: flashwell_screenshots OUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // The printer list and status file go into Widget::ConfigDir() before the Widget is built.
    // When a file cannot be opened, that step is skipped without a message.
    QFile list(Widget::ConfigDir() + "printerlist.ini");
    if (list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        list.write("[Main]\nCount=3\n"
                   "[printer_0]\nName=Vemo_P410N_Office\nModel=Vemo P410N\nConnectType=1\n"
                   "Port=Vemo/P410N?serial=AB12\nURI=usb://Vemo/P410N?serial=AB12\n"
                   "[printer_1]\nName=Vemo_P410N_Lobby\nModel=Vemo P410N\nConnectType=2\n"
                   "Port=192.168.1.20\nURI=socket://192.168.1.20\n"
                   "[printer_2]\nName=Vemo_P410N_Desk\nModel=Vemo P410N\nConnectType=1\n"
                   "Port=Vemo/P410N?serial=CD34\nURI=usb://Vemo/P410N?serial=CD34\n");
        list.close();
    }
    QFile status(Widget::ConfigDir() + "Vemo_P410N_Office.dat");
    // Opening with WriteOnly creates an empty file, or truncates one that is already there.
    if (status.open(QIODevice::WriteOnly))
        status.close();

    Widget window;
    window.show();
    // Form() gives direct access to the generated form, so the row and the path are set on its
    // widgets before the grab.
    window.Form()->tablePrinterList->selectRow(0);
    window.Form()->lineFilePath->setText("/home/user/firmware/P410N_V1.2.3.fls");
    // This runs the queued show and layout events, so that grab() renders the settled window.
    QApplication::processEvents();
    const QImage image = window.grab().toImage();
    const QString path = out + "/flashwell.png";
    // The exit codes are 2 for usage, 1 for an empty picture or a failed save, and 0 with the path
    // printed on stdout.
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "blank or unsaved: %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%s\n", qPrintable(path));
    return 0;
}
