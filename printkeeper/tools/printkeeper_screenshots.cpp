// Renders the maintenance tool's pages into PNG files:
//
//   printkeeper_screenshots OUT_DIR
//
// Run inside testkit/sandbox.sh: it writes a printer list of two printers
// into the install root first. Fails when a picture comes out blank.
#include "AlignmentForm.h"
#include "NetForm.h"
#include "Widget.h"

#include "UtilAppFont.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QStackedWidget>

#include <cstdio>

namespace {

// Handles pending events first, so the page just switched to is drawn. It then compares every
// fourth pixel in both directions with the top-left one, and an image with no differing sample
// counts as blank and is not saved. On success it prints the path; otherwise it names the path on
// stderr and returns false.
bool save(QWidget& window, const QString& path)
{
    QApplication::processEvents();
    const QImage image = window.grab().toImage();
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 4) {
        for (int x = 0; x < image.width() && !varied; x += 4)
            varied = image.pixel(x, y) != image.pixel(0, 0);
    }
    if (!varied || !image.save(path)) {
        std::fprintf(stderr, "blank or unsaved: %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetToolAppFont();
    // A missing OUT_DIR exits with 2, apart from the 1 that a blank or unsaved picture gives.
    if (argc < 2) {
        std::fprintf(stderr, "usage: printkeeper_screenshots OUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // The two-printer list is written before the window is built, so the pages start from it. If
    // the file cannot be opened, the run goes on with whatever list is there.
    QFile list(BaseForm::PrinterListPath());
    if (list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        list.write("[Main]\nCount=2\n"
                   "[printer_0]\nName=Vemo_P210NW_Office\nModel=Vemo P210NW\nConnectType=1\n"
                   "Port=Vemo/P210NW?serial=AB12\nURI=usb://Vemo/P210NW?serial=AB12\n"
                   "[printer_1]\nName=Vemo_P410N_Lobby\nModel=Vemo P410N\nConnectType=2\n"
                   "Port=192.168.1.20\nURI=socket://192.168.1.20\n");
        list.close();
    }

    Widget window;
    window.show();
    bool ok = save(window, out + "/printkeeper_home.png");

    window.SlotChangeForm(Widget::PageNet);
    auto* net = qobject_cast<NetForm*>(window.Pages()->currentWidget());
    // Each save comes before "&& ok", so every picture is still taken after an earlier one has
    // failed.
    ok = save(window, out + "/printkeeper_net.png") && ok;
    stIPInfo info;
    info.iMode = 1;
    info.strIP = "192.168.1.20";
    info.strMask = "255.255.255.0";
    info.strGateway = "192.168.1.1";
    info.strDNS1 = "192.168.1.1";
    info.strDNS2 = "8.8.8.8";
    info.strWINS1 = "0.0.0.0";
    info.strWINS2 = "0.0.0.0";
    // The network page is filled with fixed addresses before the picture named net_static is
    // taken.
    net->SetSheetInfo(info);
    ok = save(window, out + "/printkeeper_net_static.png") && ok;

    window.SlotChangeForm(Widget::PageClean);
    ok = save(window, out + "/printkeeper_clean.png") && ok;

    window.SlotChangeForm(Widget::PageAlignment);
    ok = save(window, out + "/printkeeper_alignment_print.png") && ok;
    // The alignment page is shot as first shown and again after SetAlignmentEnable(true).
    qobject_cast<AlignmentForm*>(window.Pages()->currentWidget())->SetAlignmentEnable(true);
    ok = save(window, out + "/printkeeper_alignment_results.png") && ok;
    return ok ? 0 : 1;
}
