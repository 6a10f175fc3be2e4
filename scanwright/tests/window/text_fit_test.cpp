// Every text of the window's forms fits the room its widget gives it, in
// English and in Chinese, with the application font and style sheet that
// start-up sets: the main window in each of its panes and cover panels, the
// crop dialog and the page viewer. With those texts, the panes keep their
// widgets inside the window, in line and apart. Run once more on a desktop of
// 144 dots per inch (QT_FONT_DPI): the window's fonts are in pixels, so that
// the desktop's resolution changes nothing.
#include "mainwindow/mainwindow.h"
#include "resources/UiResources.h"
#include "startup/AppStartup.h"
#include "text_fit.h"
#include "ui_mainwindow.h"
#include "widgets/AddFunctionDialog.h"
#include "widgets/ImgDetailWidget.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTranslator>

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Widgets of the form with a text that the window never shows.
const QSet<QString> kNeverShown = {
    "gpx_bgFade", "ckb_useAutoRote", "ckb_useMedianBlur", // the hidden processing group
    "lbl_quality", "cbx_quality",                          // the hidden quality setting
    "jiupian_label",                                       // the hidden deskew switch
    "cbx_configure",                                       // the preset combo takes its place
    "pb_coverBlock",                                       // no cover panel uses it
};

// The named widgets of `form` that hold a text.
QSet<QString> namedTexts(const QWidget& form)
{
    QSet<QString> names;
    for (const QWidget* widget : form.findChildren<QWidget*>()) {
        if (widget->objectName().isEmpty())
            continue;
        bool hasText = false;
        if (auto* label = qobject_cast<const QLabel*>(widget))
            hasText = !label->text().isEmpty();
        else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            hasText = !button->text().isEmpty();
        else if (auto* box = qobject_cast<const QGroupBox*>(widget))
            hasText = !box->title().isEmpty();
        else if (auto* combo = qobject_cast<const QComboBox*>(widget))
            hasText = combo->count() > 0;
        if (hasText)
            names.insert(widget->objectName());
    }
    return names;
}

TEST(Desktop, HasTheResolutionAskedFor)
{
    EXPECT_TRUE(testkit::screenHasAskedFontDpi()) << "asked for " << testkit::askedFontDpi() << " dpi";
}

class TextFitTest : public windowtest::WindowTest,
                    public ::testing::WithParamInterface<const char*> {
protected:
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();
        // As start-up does.
        QFont font;
        GetAppFont(font);
        QApplication::setFont(font);
    }

    void SetUp() override
    {
        WindowTest::SetUp();
        // A printer list, so that the window lists the simulated scanner.
        ASSERT_TRUE(testkit::writeFile(windowtest::kRoot + "/cfg/printerlist.ini", "[Main]\n"));
        loadTranslations(QLocale(GetParam()), uiTexts, qtTexts);
        QApplication::installTranslator(&uiTexts);
        QApplication::installTranslator(&qtTexts);
    }

    void TearDown() override
    {
        QApplication::removeTranslator(&uiTexts);
        QApplication::removeTranslator(&qtTexts);
        qApp->setStyleSheet(QString());
        std::filesystem::remove(windowtest::kRoot + "/cfg/printerlist.ini");
    }

    // The main window with the simulated scanner listed, shown with the
    // program's style sheet.
    std::unique_ptr<MainWindow> shownWindow()
    {
        auto window = makeWindow();
        listScanner(*window);
        window->show();
        qApp->setStyleSheet(uiresources::styleSheet());
        return window;
    }

    // Measures the texts of `window` as it shows now.
    void measure(QWidget& window, const QString& state)
    {
        const testkit::TextFitReport report = testkit::measureShownTexts(&window);
        EXPECT_TRUE(report.misfits.empty())
            << GetParam() << (testkit::askedFontDpi() > 0 ? ", " + std::to_string(testkit::askedFontDpi()) + " dpi" : "") << ", "
            << state.toStdString() << ":\n"
            << testkit::describeMisfits(form, report.misfits).toStdString();
        for (const QString& name : report.measured)
            measured.insert(name);
    }

    QTranslator uiTexts;
    QTranslator qtTexts;
    QString form;
    QSet<QString> measured;
};

TEST_P(TextFitTest, EveryTextOfTheMainWindowFits)
{
    auto window = shownWindow();
    Ui_MainWindow& ui = *window->ui;
    form = "mainwindow.ui";
    measure(*window, "main frame");

    ui.widget_mainFrame->hide();
    ui.wgt_advancedSettings->show();
    measure(*window, "advanced page");

    // The result page with the tools it shows at times.
    ui.wgt_advancedSettings->hide();
    ui.widget_imageProcess->show();
    for (QWidget* tool : {static_cast<QWidget*>(ui.changeBgColor_label),
                          static_cast<QWidget*>(ui.changeBgColorCheck), static_cast<QWidget*>(ui.pb_ocr),
                          static_cast<QWidget*>(ui.pb_changeBGAll), static_cast<QWidget*>(ui.pb_ElimBorder)})
        tool->show();
    measure(*window, "result page");
    // The switch rows' labels start where the slider rows' labels do, clear
    // of the window's left edge.
    const int sliderLabels = ui.label_18->mapTo(window.get(), QPoint()).x();
    EXPECT_GT(sliderLabels, 0);
    EXPECT_EQ(ui.ElimBorder_label->mapTo(window.get(), QPoint()).x(), sliderLabels);
    EXPECT_EQ(ui.changeBgColor_label->mapTo(window.get(), QPoint()).x(), sliderLabels);

    const std::vector<std::pair<const char*, std::function<void()>>> covers = {
        {"scanning panel", [&] { window->genScaningDialog(); }},
        {"waiting panel", [&] { window->genWaitingDialog(); }},
        {"dealing panel", [&] { window->genDealingDialog(); }},
        {"continue-scan panel", [&] { window->genKeepScaningDialog(); }},
    };
    for (const auto& cover : covers) {
        cover.second();
        ui.cover_widget->show();
        measure(*window, cover.first);
    }
    window->initCoverWidget();

    // Every text of the form was measured in one of the states above.
    for (const QString& name : namedTexts(*window)) {
        if (!kNeverShown.contains(name))
            EXPECT_TRUE(measured.contains(name)) << name.toStdString() << " was not measured";
    }
}

// Where `widget` lies in `window`.
QRect placeIn(const QWidget& window, const QWidget& widget)
{
    return QRect(widget.mapTo(&window, QPoint()), widget.size());
}

TEST_P(TextFitTest, PanesKeepTheirWidgetsInsideInLineAndApart)
{
    auto window = shownWindow();
    Ui_MainWindow& ui = *window->ui;

    // The paper-size box lies inside the window; its rows start in one
    // column, and the fields beside the labels in another.
    ui.pb_advancedSettings->click();
    QApplication::processEvents();
    EXPECT_TRUE(window->rect().contains(placeIn(*window, *ui.gpx_as_paperSettings)))
        << placeIn(*window, *ui.gpx_as_paperSettings).right();
    const int labels = placeIn(*window, *ui.lbl_paperWidth).x();
    const int fields = placeIn(*window, *ui.spx_paperWidth).x();
    const QWidget* const rows[] = {ui.cbx_as_paperType, ui.lbl_paperHeight, ui.lbl_paperUnit};
    for (const QWidget* row : rows)
        EXPECT_EQ(placeIn(*window, *row).x(), labels) << row->objectName().toStdString();
    const QWidget* const rowFields[] = {ui.spx_paperHeight, ui.cbx_paperUnit};
    for (const QWidget* field : rowFields)
        EXPECT_EQ(placeIn(*window, *field).x(), fields) << field->objectName().toStdString();
    ui.btn_asCancel->click();

    // The continue-scan panel's three buttons stand apart.
    window->genKeepScaningDialog();
    QApplication::processEvents();
    const QRect buttons[] = {placeIn(*window, *ui.pb_coverLeft), placeIn(*window, *ui.pb_coverRight_1),
                             placeIn(*window, *ui.pb_coverRight_2)};
    for (int i = 1; i < 3; ++i)
        EXPECT_GE(buttons[i].left() - buttons[i - 1].right() - 1, 6) << "gap before button " << i;
}

TEST_P(TextFitTest, EveryTextOfTheDialogsFits)
{
    qApp->setStyleSheet(uiresources::styleSheet());
    AddFunctionDialog crop;
    crop.show();
    form = "AddFunctionDialog.ui";
    measure(crop, "crop dialog");
    crop.hide();

    ImgDetailWidget viewer;
    viewer.show();
    form = "ImgDetailWidget.ui";
    measure(viewer, "page viewer");
    EXPECT_FALSE(measured.isEmpty());
}

// Qt's own file dialogs as Browse and Save other open them: each button
// keeps some room between its edges and its icon and text.
TEST_P(TextFitTest, FileDialogButtonsKeepRoomAroundTheirTexts)
{
    qApp->setStyleSheet(uiresources::styleSheet());
    const QString folder = QString::fromStdString(dir.path());
    QFileDialog browse(nullptr, "select folder", folder);
    browse.setFileMode(QFileDialog::Directory);
    browse.setOption(QFileDialog::ShowDirsOnly);
    QFileDialog saveAs(nullptr, "save as", folder + "/vemo.pdf");
    saveAs.setAcceptMode(QFileDialog::AcceptSave);

    int buttons = 0;
    for (QFileDialog* dialog : {&browse, &saveAs}) {
        dialog->show();
        QApplication::processEvents();
        const auto* box = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons()) {
            ++buttons;
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            const QRect contents =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const int needed = button->fontMetrics().horizontalAdvance(QString(button->text()).remove('&'))
                               + (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
            const QString what = dialog->windowTitle() + " " + button->text();
            EXPECT_GE(contents.left() - button->rect().left(), 4) << what.toStdString();
            EXPECT_GE(button->rect().right() - contents.right(), 4) << what.toStdString();
            EXPECT_GE(contents.top() - button->rect().top(), 2) << what.toStdString();
            EXPECT_GE(button->rect().bottom() - contents.bottom(), 2) << what.toStdString();
            EXPECT_GE(contents.width(), needed) << what.toStdString();
        }
        dialog->hide();
    }
    EXPECT_EQ(buttons, 4);
}

INSTANTIATE_TEST_SUITE_P(Languages, TextFitTest, ::testing::Values("en_US", "zh_CN"));

} // namespace
