// scanwright_screenshots LANGUAGE OUTPUT_DIR
// Renders the main window's panes and the small dialogs with sample content,
// in English ("en") or with the Chinese catalogue ("zh"), into PNG files.
// Exits with 1 when a picture comes out blank.
#include "resources/UiResources.h"
#include "ui_ImgDetailWidget.h"
#include "ui_mainwindow.h"
#include "widgets/AddFunctionDialog.h"
#include "widgets/BgWidget.h"
#include "widgets/ImgDetailWidget.h"
#include "widgets/PaintingWidget.h"
#include "widgets/PreviewWidget.h"
#include "widgets/VemoCombobox.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHash>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QTranslator>

#include <cstdio>
#include <functional>

namespace {

// A sample scanned page: a white sheet with a heading and lines of text.
QImage samplePage(int number)
{
    QImage page(620, 877, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.fillRect(60, 60, 380, 36, QColor(40, 40, 40));
    painter.setPen(QPen(QColor(120, 120, 120), 8));
    for (int y = 140; y < 800; y += 32)
        painter.drawLine(60, y, y % 96 == 44 ? 420 : 560, y);
    painter.setPen(QPen(QColor(30, 110, 200), 10));
    painter.drawEllipse(QPoint(520, 78), 30 + number * 4, 30);
    return page;
}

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

class Shooter {
public:
    explicit Shooter(const QString& folder) : folder(folder) {}

    void shoot(QWidget* widget, const QString& name)
    {
        widget->show();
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

    bool failed = false;

private:
    QString folder;
};

void fill(QComboBox* combo, const QStringList& items)
{
    combo->clear();
    combo->addItems(items);
}

// What the window shows after it started: the main frame with a scanner.
void prepareWindow(QMainWindow& window, Ui_MainWindow& ui, VemoCombobox* presets)
{
    for (QWidget* hidden : {ui.wgt_advancedSettings, ui.widget_imageProcess, ui.cover_widget,
                            static_cast<QWidget*>(ui.changeBgColor_label), static_cast<QWidget*>(ui.gpx_bgFade),
                            ui.Quality_widget, static_cast<QWidget*>(ui.jiupianCheckBox),
                            static_cast<QWidget*>(ui.jiupian_label), static_cast<QWidget*>(ui.cbx_configure)})
        hidden->hide();
    ui.lbl_vemoLogo->setPixmap(QPixmap(":/new/resource/logo.png").scaled(50, 50, Qt::KeepAspectRatio,
                                                                         Qt::SmoothTransformation));

    presets->setParent(ui.config_widget);
    presets->setGeometry(ui.cbx_configure->geometry());
    presets->policy_insertItem(0, QObject::tr("Last configuration (default)"));
    presets->policy_insertItem(1, QObject::tr("Document"));
    presets->policy_insertItem(2, QObject::tr("Picture"));
    presets->policy_insertItem(3, QObject::tr("Custom"));
    presets->policy_add("invoice");

    fill(ui.cbx_scanners, {"VEMO T580 (USB)"});
    fill(ui.cbx_scanSource, {QObject::tr("Flatbed"), QObject::tr("ADF"), QObject::tr("Auto")});
    fill(ui.cbx_saveType, {"JPG", "PNG", "BMP", "TIF", "PDF", "OFD"});
    fill(ui.cbx_colorFormat, {QObject::tr("Color"), QObject::tr("Gray"), QObject::tr("Mono")});
    fill(ui.cbx_resolution, {"300", "150", "200", "600"});
    ui.ckb_colorOut->setChecked(true);

    fill(ui.cbx_as_paperType, {"A4", "A5", "B5", QObject::tr("Custom")});
    fill(ui.cbx_paperUnit, {"mm", "cm", "inch"});
    ui.spx_paperWidth->setRange(10, 216);
    ui.spx_paperWidth->setValue(210);
    ui.spx_paperHeight->setRange(10, 356);
    ui.spx_paperHeight->setValue(297);
    ui.txt_saveFlieName->setText("scan_%Y%m%d_%n");
    ui.txt_saveFilePath->setText(QDir::homePath());
    ui.sldr_gamma->setValue(10);
    ui.spx_gamma->setValue(1.0);
    window.move(0, 0);
}

void addThumbnails(QWidget* container, QGridLayout* layout, int columns, QSize size, int selected)
{
    std::vector<PreviewWidget*> thumbnails;
    for (int i = 0; i < 3; ++i) {
        auto* thumbnail = new PreviewWidget(container);
        thumbnail->addPicLabel(samplePage(i).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation), i);
        layout->addWidget(thumbnail, i / columns, i % columns);
        thumbnails.push_back(thumbnail);
    }
    for (PreviewWidget* thumbnail : thumbnails)
        thumbnail->someoneGotClicked(thumbnails[selected]);
}

int run(QApplication& app, const QString& folder)
{
    Shooter shooter(folder);
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    auto* presets = new VemoCombobox(&window);
    prepareWindow(window, ui, presets);
    app.setStyleSheet(uiresources::styleSheet());

    shooter.shoot(&window, "main_frame");

    ui.widget_mainFrame->hide();
    ui.wgt_advancedSettings->show();
    shooter.shoot(&window, "advanced_settings");

    ui.wgt_advancedSettings->hide();
    ui.widget_imageProcess->show();
    auto* strip = new QGridLayout(ui.scrollAreaWidgetContents);
    addThumbnails(ui.scrollAreaWidgetContents, strip, 2, {110, 156}, 0);
    shooter.shoot(&window, "result_page");

    ui.widget_imageProcess->hide();
    ui.widget_mainFrame->show();
    for (QWidget* button : {ui.pb_coverLeft, ui.pb_coverRight_1, ui.pb_coverBlock})
        button->hide();
    ui.pb_coverRight_2->setText(QCoreApplication::translate("MainWindow", "cancel"));
    ui.cover_text_center->setText(QCoreApplication::translate("MainWindow", "scanning..."));
    ui.pgb_scanProgress->setFormat(QCoreApplication::translate("MainWindow", "page ") + "1" +
                                   QCoreApplication::translate("MainWindow", ":") + "%p%");
    ui.pgb_scanProgress->setValue(40);
    ui.cover_widget->show();
    shooter.shoot(&window, "cover_scanning");

    // The question at the end of a feeder job, as the window asks it.
    ui.pgb_scanProgress->hide();
    ui.pb_coverRight_2->hide();
    ui.cover_text_center->setText(QCoreApplication::translate("MainWindow", "Scan finished,is continue scan?"));
    ui.cover_text_bottom->setText(QCoreApplication::translate("MainWindow", "Has been scaned ") + "2" +
                                  QCoreApplication::translate("MainWindow", " pages"));
    ui.pb_coverLeft->setText(QCoreApplication::translate("MainWindow", "continue scan"));
    ui.pb_coverLeft->setMinimumWidth(86);
    ui.pb_coverRight_1->setText(QCoreApplication::translate("MainWindow", "save"));
    ui.pb_coverRight_2->setText(QCoreApplication::translate("MainWindow", "finish"));
    for (QWidget* button : {ui.pb_coverLeft, ui.pb_coverRight_1, ui.pb_coverRight_2})
        button->show();
    shooter.shoot(&window, "cover_continue");
    window.hide();

    AddFunctionDialog crop(nullptr);
    crop.bgWidget->setBgImg(samplePage(0));
    crop.bgWidget->paintingWidget->rect = RectWithBorder({30, 40}, {230, 300});
    crop.bgWidget->xScale = 216.0 / 268;
    crop.bgWidget->yScale = 297.0 / 371;
    crop.bgWidget->changeSizeFlage(true);
    shooter.shoot(&crop, "crop_dialog");
    crop.hide();

    ImgDetailWidget viewer(nullptr);
    addThumbnails(viewer.ui->scrollAreaWidgetContents,
                  static_cast<QGridLayout*>(viewer.getListLayout()), 1, {100, 142}, 1);
    viewer.setBigImg(samplePage(1));
    shooter.shoot(&viewer, "detail_viewer");
    viewer.hide();

    QMessageBox question(QMessageBox::Question, QCoreApplication::translate("MainWindow", "tip"),
                         QCoreApplication::translate("MainWindow", "save before quit?"),
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    shooter.shoot(&question, "message_box");
    question.hide();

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
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[2]);
        return 2;
    }

    uiresources::init();
    const QString family = uiresources::registerAppFont();
    if (family.isEmpty()) {
        std::fprintf(stderr, "the embedded font did not load\n");
        return 1;
    }
    QFont font(family);
    font.setPixelSize(uiresources::kFormPixelSize);
    app.setFont(font);
    app.setWindowIcon(QIcon(uiresources::kAppIcon));

    QTranslator texts;
    QTranslator qtTexts;
    if (qstrcmp(argv[1], "zh") == 0) {
        if (!texts.load(uiresources::kUiCatalog) || !qtTexts.load(uiresources::kQtCatalog)) {
            std::fprintf(stderr, "the Chinese catalogues did not load\n");
            return 1;
        }
    }
    app.installTranslator(&texts);
    app.installTranslator(&qtTexts);
    return run(app, folder);
}
