// scanwright_screenshots LANGUAGE OUTPUT_DIR
// Starts the main window as the program does, in English ("en") or with the
// Chinese catalogues ("zh"), lets it list the scanner of the install root,
// then works it as a user would (advanced settings, Browse, a feeder scan into
// PDF, the result page and its dialogs) and writes what it shows into PNG
// files. Exits with 1 when a picture comes out blank or a state never shows.
//
// The window uses the fixed install root: run it only through
// scripts/screenshots.sh, which gives it a private one (testkit/sandbox.sh)
// with the simulated scanner.
#include "mainwindow/mainwindow.h"
#include "resources/UiResources.h"
#include "startup/AppStartup.h"
#include "ui_mainwindow.h"
#include "widgets/AddFunctionDialog.h"
#include "widgets/ImgDetailWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHash>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Bound on every wait for the window; a busy machine needs far less.
constexpr int kLimitMs = 120000;
// How long a state shows before its picture, so that it has laid itself out
// and a dialog has filled itself.
constexpr int kSettleMs = 500;

// True when the picture shows something besides one background colour.
bool hasContent(const QImage& picture)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    int dominant = 0;
    for (int count : counts)
        dominant = std::max(dominant, count);
    const int total = picture.width() * picture.height();
    return counts.size() >= 8 && total - dominant >= total / 100;
}

// Handles events until `done` holds; false when the bound passed first.
bool runUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kLimitMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}

class Shooter {
public:
    explicit Shooter(const QString& folder) : folder(folder) {}

    void shoot(QWidget* widget, const QString& name)
    {
        QCoreApplication::processEvents();
        const QImage picture = widget->grab().toImage();
        const QString path = folder + "/" + name + ".png";
        const bool saved = picture.save(path);
        const bool content = hasContent(picture);
        std::printf("%s %dx%d%s\n", qPrintable(path), picture.width(), picture.height(),
                    !saved ? " NOT SAVED" : !content ? " BLANK" : "");
        std::fflush(stdout);
        failed = failed || !saved || !content;
    }

    // Waits for `done`, lets the window settle (a new page lays itself out
    // over several rounds), then takes the picture; a wait that runs out fails.
    void shootWhen(QWidget* widget, const QString& name, const std::function<bool()>& done)
    {
        if (runUntil(done)) {
            settle();
            shoot(widget, name);
        } else {
            std::printf("%s/%s.png NEVER SHOWN\n", qPrintable(folder), qPrintable(name));
            failed = true;
        }
    }

    // Runs `open`, which shows a modal dialog of type T, photographs the
    // dialog once it has settled and ends it with `close`.
    template <typename T>
    void shootDialog(const QString& name, const std::function<void()>& open,
                     const std::function<void(T*)>& close)
    {
        T* shown = nullptr;
        QElapsedTimer since;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!shown) {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    auto* dialog = qobject_cast<T*>(widget);
                    if (dialog && dialog->isVisible()) {
                        shown = dialog;
                        since.start();
                    }
                }
            } else if (since.elapsed() >= kSettleMs) {
                poll.stop();
                shoot(shown, name);
                close(shown);
            }
        });
        poll.start(20);
        open();
        poll.stop();
        if (!shown) {
            std::printf("%s/%s.png NEVER SHOWN\n", qPrintable(folder), qPrintable(name));
            failed = true;
        }
    }

    bool failed = false;

private:
    static void settle()
    {
        QElapsedTimer clock;
        clock.start();
        runUntil([&] { return clock.elapsed() >= kSettleMs; });
    }

    QString folder;
};

void clickButton(QMessageBox* box, QMessageBox::StandardButton which)
{
    if (QAbstractButton* button = box->button(which))
        button->click();
    else
        box->reject();
}

int run(const QString& folder)
{
    Shooter shooter(folder);
    // As the program starts: the window shown, then the style sheet.
    MainWindow window;
    window.show();
    qApp->setStyleSheet(uiresources::styleSheet());
    Ui_MainWindow& ui = *window.ui;

    // The main frame once the scanner is listed.
    shooter.shootWhen(&window, "main_frame", [&] {
        return ui.cbx_scanners->count() > 0 && !window.discovering && ui.cover_widget->isHidden();
    });

    ui.pb_advancedSettings->click();
    shooter.shootWhen(&window, "advanced_settings", [&] { return !ui.wgt_advancedSettings->isHidden(); });
    shooter.shootDialog<QFileDialog>("folder_dialog", [&] { ui.btn_selectSaveFilePath->click(); },
                                     [](QFileDialog* dialog) { dialog->reject(); });
    ui.btn_asCancel->click();

    // A feeder job into PDF: the scanning panel, then the question whether
    // to go on, then the result page.
    ui.cbx_scanSource->setCurrentIndex(1);
    ui.cbx_saveType->setCurrentIndex(4);
    ui.cbx_resolution->setCurrentIndex(0);
    ui.pb_scan->click();
    shooter.shootWhen(&window, "cover_scanning", [&] {
        return !ui.cover_widget->isHidden() && !ui.pgb_scanProgress->isHidden()
               && ui.pgb_scanProgress->value() >= 25;
    });
    shooter.shootWhen(&window, "cover_continue", [&] {
        return !window.scanning && !ui.cover_widget->isHidden() && !ui.pb_coverRight_2->isHidden()
               && ui.pgb_scanProgress->isHidden();
    });
    ui.pb_coverRight_2->click(); // finish
    shooter.shootWhen(&window, "result_page", [&] { return !ui.widget_imageProcess->isHidden(); });

    shooter.shootDialog<QFileDialog>("save_dialog", [&] { ui.btn_widget_imageprocess_saveAs->click(); },
                                     [](QFileDialog* dialog) { dialog->reject(); });
    shooter.shootDialog<AddFunctionDialog>("crop_dialog", [&] { ui.ckb_ElimBorder->click(); },
                                           [](AddFunctionDialog* dialog) { dialog->reject(); });
    shooter.shootDialog<ImgDetailWidget>("detail_viewer", [&] { ui.pb_viewDetail->click(); },
                                         [](ImgDetailWidget* viewer) { viewer->reject(); });
    // Closing with pages listed asks whether to save first.
    shooter.shootDialog<QMessageBox>("message_box", [&] { window.close(); },
                                     [](QMessageBox* box) { clickButton(box, QMessageBox::No); });
    return shooter.failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3 || (qstrcmp(argv[1], "en") != 0 && qstrcmp(argv[1], "zh") != 0)) {
        std::fprintf(stderr, "usage: %s en|zh OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    if (!std::getenv("VEMO_SANDBOX_ROOT")) {
        std::fprintf(stderr, "%s: run it through scripts/screenshots.sh, which gives it a private install root\n",
                     argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[2]);
        return 2;
    }

    // The program's start-up, with the language asked for.
    uiresources::init();
    QFont font;
    GetAppFont(font);
    if (QFontDatabase::applicationFontFamilies(0).value(0) != font.family()) {
        std::fprintf(stderr, "the embedded font did not load\n");
        return 1;
    }
    QApplication::setFont(font);
    QApplication::setWindowIcon(QIcon(uiresources::kAppIcon));
    QTranslator uiTexts;
    QTranslator qtTexts;
    const QLocale locale(qstrcmp(argv[1], "zh") == 0 ? "zh_CN" : "en_US");
    if (isChineseLocale(locale) && loadTranslations(locale, uiTexts, qtTexts) != 2) {
        std::fprintf(stderr, "the Chinese catalogues did not load\n");
        return 1;
    }
    QApplication::installTranslator(&uiTexts);
    QApplication::installTranslator(&qtTexts);
    return run(folder);
}
