// The main window's form on a plain QMainWindow: its objects, their places,
// the stacking of the panes and the connections the form makes itself.
#include "ui_mainwindow.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QSet>

#include <map>
#include <string>

namespace {

// Pairs an object name with the class name its meta-object reports.
struct Named {
    const char* name;
    const char* kind;
};

// Every object the form names, with its class.
const Named kCensus[] = {
    {"centralwidget", "QWidget"}, {"wgt_commonTitle", "QWidget"}, {"cbx_scanners", "QComboBox"},
    {"lbl_vemoLogo", "QLabel"}, {"widget_mainFrame", "QWidget"},
    {"verticalLayoutWidget", "QWidget"}, {"vlyt_mainSettings", "QVBoxLayout"},
    {"config_widget", "QWidget"}, {"lbl_configure", "QLabel"}, {"cbx_configure", "QComboBox"},
    {"ScanSource_widget", "QWidget"}, {"lbl_scanSource", "QLabel"},
    {"cbx_scanSource", "QComboBox"}, {"saveType_widget", "QWidget"}, {"lbl_saveType", "QLabel"},
    {"cbx_saveType", "QComboBox"}, {"ScanMode_widget", "QWidget"}, {"lbl_colorFormat", "QLabel"},
    {"cbx_colorFormat", "QComboBox"}, {"Resolution_widget", "QWidget"},
    {"lbl_resolution", "QLabel"}, {"cbx_resolution", "QComboBox"}, {"Quality_widget", "QWidget"},
    {"lbl_quality", "QLabel"}, {"cbx_quality", "QComboBox"}, {"horizontalLayoutWidget", "QWidget"},
    {"hlyt_bottomButtons", "QHBoxLayout"}, {"pb_scan", "QPushButton"},
    {"pb_advancedSettings", "QPushButton"}, {"pb_mainCancel", "QPushButton"},
    {"lbl_mainFrameName", "QLabel"}, {"mulitColorOut_widget", "QWidget"}, {"label_3", "QLabel"},
    {"ckb_colorOut", "QCheckBox"}, {"ckb_grayOut", "QCheckBox"}, {"ckb_monoOut", "QCheckBox"},
    {"wgt_advancedSettings", "QWidget"}, {"lbl_as_Name", "QLabel"},
    {"horizontalLayoutWidget_2", "QWidget"}, {"horizontalLayout", "QHBoxLayout"},
    {"gpx_as_paperSettings", "QGroupBox"}, {"verticalLayoutWidget_2", "QWidget"},
    {"vlyt_as_paperSettings", "QVBoxLayout"}, {"hlyt_as_paperType", "QHBoxLayout"},
    {"cbx_as_paperType", "QComboBox"}, {"hlyt_paperWidth", "QHBoxLayout"},
    {"lbl_paperWidth", "QLabel"}, {"spx_paperWidth", "QDoubleSpinBox"},
    {"hlyt_paperHeight", "QHBoxLayout"}, {"lbl_paperHeight", "QLabel"},
    {"spx_paperHeight", "QDoubleSpinBox"}, {"hlyt_paperUnit", "QHBoxLayout"},
    {"lbl_paperUnit", "QLabel"}, {"cbx_paperUnit", "QComboBox"}, {"gpx_bgFade", "QGroupBox"},
    {"verticalLayoutWidget_5", "QWidget"}, {"verticalLayout", "QVBoxLayout"},
    {"AutoRote_widget", "QWidget"}, {"ckb_useAutoRote", "QCheckBox"},
    {"MedianBlur_widget", "QWidget"}, {"ckb_useMedianBlur", "QCheckBox"},
    {"spx_bgFade", "QSpinBox"}, {"sdr_bgFade", "QSlider"}, {"verticalLayoutWidget_3", "QWidget"},
    {"vlyt_as_fileSettings", "QVBoxLayout"}, {"widget_12", "QWidget"},
    {"lbl_saveFileName", "QLabel"}, {"txt_saveFlieName", "QLineEdit"}, {"widget_13", "QWidget"},
    {"lbl_saveFilePath", "QLabel"}, {"txt_saveFilePath", "QLineEdit"},
    {"btn_selectSaveFilePath", "QPushButton"}, {"widget_16", "QWidget"},
    {"layoutWidget", "QWidget"}, {"hlyt_as_bottomButtons", "QHBoxLayout"},
    {"btn_asDefault", "QPushButton"}, {"widget_15", "QWidget"}, {"btn_asConfirm", "QPushButton"},
    {"btn_asCancel", "QPushButton"}, {"widget_imageProcess", "QWidget"},
    {"verticalLayoutWidget_4", "QWidget"}, {"verticalLayout_3", "QVBoxLayout"},
    {"horizontalLayout_5", "QHBoxLayout"}, {"changeBgColor_label", "QLabel"},
    {"changeBgColorCheck", "QCheckBox"}, {"horizontalLayout_4", "QHBoxLayout"},
    {"ElimBorder_label", "QLabel"}, {"ckb_ElimBorder", "QCheckBox"},
    {"horizontalLayout_3", "QHBoxLayout"}, {"jiupian_label", "QLabel"},
    {"jiupianCheckBox", "QCheckBox"}, {"jiupian_widget", "QWidget"}, {"label_21", "QLabel"},
    {"jiupianSlider", "QSlider"}, {"jiupianSpinBox", "QSpinBox"}, {"lightness_widget", "QWidget"},
    {"label_18", "QLabel"}, {"lightnessSlider", "QSlider"}, {"lightnessSpinBox", "QSpinBox"},
    {"constract_widget", "QWidget"}, {"label_19", "QLabel"}, {"constractSlider", "QSlider"},
    {"constractSpinBox", "QSpinBox"}, {"gamma_widget", "QWidget"}, {"label_20", "QLabel"},
    {"sldr_gamma", "QSlider"}, {"spx_gamma", "QDoubleSpinBox"},
    {"horizontalLayoutWidget_7", "QWidget"}, {"horizontalLayout_11", "QHBoxLayout"},
    {"btn_widget_imageprocess_save", "QPushButton"},
    {"btn_widget_imageprocess_saveAs", "QPushButton"},
    {"btn_widget_imageprocess_cancel", "QPushButton"},
    {"btn_widget_imageProcess_scan", "QPushButton"}, {"previewArea", "QScrollArea"},
    {"scrollAreaWidgetContents", "QWidget"}, {"wdgt_previewTool", "QWidget"},
    {"upperBtn", "QPushButton"}, {"downBtn", "QPushButton"}, {"pb_ocr", "QPushButton"},
    {"delete_current_page_btn", "QPushButton"}, {"turnRightBtn", "QPushButton"},
    {"turnLeftBtn", "QPushButton"}, {"pb_viewDetail", "QPushButton"},
    {"pb_changeBGAll", "QPushButton"}, {"pb_ElimBorder", "QPushButton"},
    {"cover_widget", "QWidget"}, {"cover_frame_center", "QFrame"}, {"gridLayout_2", "QGridLayout"},
    {"label_block_top", "QLabel"}, {"cover_text_top", "QLabel"}, {"cover_text_center", "QLabel"},
    {"pgb_scanProgress", "MyProgressBar"}, {"cover_text_bottom", "QLabel"},
    {"gridLayout", "QGridLayout"}, {"pb_coverLeft", "QPushButton"},
    {"pb_coverBlock", "QPushButton"}, {"pb_coverRight_1", "QPushButton"},
    {"pb_coverRight_2", "QPushButton"}, {"label_block_bottom", "QLabel"},
};

// Each test builds the form afresh on its own QMainWindow, so state changed by one test never
// reaches another. The texts checked are the form's source texts.
class MainWindowForm : public ::testing::Test {
protected:
    void SetUp() override { ui.setupUi(&window); }

    // find looks the object up by name anywhere below the window. When the object is missing it
    // records a failure without stopping, so callers must still handle nullptr.
    template <typename T = QWidget>
    T* find(const char* name)
    {
        T* found = window.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QMainWindow window;
    Ui_MainWindow ui;
};

TEST_F(MainWindowForm, NamesEveryObjectWithItsClass)
{
    std::map<std::string, std::string> expected;
    for (const Named& named : kCensus)
        expected[named.name] = named.kind;
    // The map keeps one entry per distinct name, so a size of 139 also proves that no name appears
    // twice in the census.
    ASSERT_EQ(expected.size(), 139u);

    std::map<std::string, std::string> actual;
    for (QObject* object : window.findChildren<QObject*>()) {
        const QString name = object->objectName();
        // Unnamed objects, Qt's internal "qt_" objects and "_layout" are skipped, so only the
        // names the form gives are compared.
        if (name.isEmpty() || name.startsWith("qt_") || name == "_layout")
            continue;
        // className reports the most derived class, so pgb_scanProgress shows up as MyProgressBar
        // rather than as a base class.
        actual[name.toStdString()] = object->metaObject()->className();
    }
    // Comparing whole maps catches census entries missing from the form, named objects missing
    // from the census, and every class mismatch.
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(window.objectName(), "MainWindow");
    EXPECT_EQ(window.centralWidget(), ui.centralwidget);
}

TEST_F(MainWindowForm, PlacesWindowPanesAndKeyWidgets)
{
    // Equal minimum and maximum sizes fix the window at 500 x 540.
    EXPECT_EQ(window.minimumSize(), QSize(500, 540));
    EXPECT_EQ(window.maximumSize(), QSize(500, 540));
    EXPECT_EQ(window.windowTitle(), "scanner");
    EXPECT_EQ(window.font().family(), "SimHei");
    EXPECT_FALSE(window.hasMouseTracking());
    EXPECT_EQ(window.toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_TRUE(window.isAnimated());

    // Each geometry is relative to the widget's parent. The three panes share the area below the
    // 70-pixel title. The cover starts at y -1 and is 541 high, so its last row is 539.
    const std::pair<const char*, QRect> places[] = {
        {"wgt_commonTitle", {0, 0, 500, 70}},
        {"widget_mainFrame", {0, 70, 500, 470}},
        {"wgt_advancedSettings", {0, 70, 500, 470}},
        {"widget_imageProcess", {0, 70, 500, 470}},
        {"cover_widget", {0, -1, 500, 541}},
        {"cbx_scanners", {268, 26, 215, 18}},
        {"lbl_vemoLogo", {15, 10, 50, 50}},
        {"verticalLayoutWidget", {10, 40, 221, 341}},
        {"horizontalLayoutWidget", {210, 410, 281, 41}},
        {"mulitColorOut_widget", {10, 380, 201, 91}},
        {"cbx_configure", {10, 30, 196, 18}},
        {"lbl_mainFrameName", {30, 20, 81, 19}},
        {"ckb_monoOut", {130, 50, 71, 26}},
        {"txt_saveFlieName", {20, 30, 391, 20}},
        {"btn_selectSaveFilePath", {370, 30, 62, 22}},
        {"verticalLayoutWidget_2", {20, 30, 211, 138}},
        {"sdr_bgFade", {30, 40, 120, 17}},
        {"spx_bgFade", {160, 40, 45, 18}},
        {"previewArea", {210, 5, 281, 391}},
        {"wdgt_previewTool", {210, 396, 281, 25}},
        {"pb_ocr", {70, 4, 29, 16}},
        {"pb_ElimBorder", {261, 4, 20, 16}},
        {"jiupianSpinBox", {153, 20, 40, 18}},
        {"btn_widget_imageProcess_scan", {10, 430, 84, 28}},
        {"cover_frame_center", {111, 150, 276, 161}},
    };
    // A missing name has already failed inside find; the if only skips the geometry check for it.
    for (const auto& [name, geometry] : places)
        if (QWidget* widget = find(name))
            EXPECT_EQ(widget->geometry(), geometry) << name;

    EXPECT_EQ(ui.cbx_scanners->minimumSize(), QSize(215, 18));
    EXPECT_EQ(ui.cbx_scanners->maximumSize(), QSize(215, 18));
    EXPECT_EQ(ui.cbx_as_paperType->maximumSize(), QSize(127, 18));
    EXPECT_EQ(ui.cbx_as_paperType->baseSize(), QSize(70, 20));
    // A maximum height of 0 gives widget_16 no vertical space in its layout.
    EXPECT_EQ(ui.widget_16->maximumHeight(), 0);
    EXPECT_EQ(ui.spx_gamma->maximumSize(), QSize(41, 18));
    EXPECT_EQ(ui.lbl_mainFrameName->font().family(), "WenQuanYi Zen Hei Sharp");
    EXPECT_EQ(ui.lbl_mainFrameName->font().weight(), 75);
    EXPECT_EQ(ui.lbl_vemoLogo->palette().color(QPalette::Inactive, QPalette::Window),
              QColor(46, 38, 36));
}

TEST_F(MainWindowForm, RaisesTitleOverCoverOverPanes)
{
    // Children are kept in stacking order, lowest first.
    QStringList order;
    // Only widget children are listed, so layouts drop out. The expected order puts
    // widget_mainFrame above the other two panes and wgt_commonTitle above the cover.
    for (QObject* child : ui.centralwidget->children())
        if (child->isWidgetType())
            order << child->objectName();
    EXPECT_EQ(order, QStringList({"widget_imageProcess", "wgt_advancedSettings", "widget_mainFrame",
                                  "cover_widget", "wgt_commonTitle"}));
}

TEST_F(MainWindowForm, SetsRangesAndStartStates)
{
    // At start the save path can't be edited, and the median-blur strength controls stay disabled
    // until their check box is clicked.
    EXPECT_FALSE(ui.txt_saveFilePath->isEnabled());
    EXPECT_FALSE(ui.spx_bgFade->isEnabled());
    EXPECT_FALSE(ui.sdr_bgFade->isEnabled());
    EXPECT_TRUE(ui.spx_bgFade->isReadOnly());
    EXPECT_EQ(ui.sdr_bgFade->value(), 3);
    // The slider reaches 50 while the spin box stops at 5; the linking test stays inside both
    // ranges by setting 4.
    EXPECT_EQ(ui.sdr_bgFade->maximum(), 50);
    EXPECT_EQ(ui.spx_bgFade->maximum(), 5);
    EXPECT_EQ(ui.jiupianSlider->minimum(), -45);
    EXPECT_EQ(ui.jiupianSpinBox->maximum(), 45);
    EXPECT_EQ(ui.lightnessSpinBox->minimum(), -100);
    EXPECT_EQ(ui.constractSlider->maximum(), 100);
    // CorrectToNearestValue snaps an out-of-range entry to the nearest bound, -45 or 45, instead
    // of going back to the previous value.
    EXPECT_EQ(ui.jiupianSpinBox->correctionMode(), QAbstractSpinBox::CorrectToNearestValue);
    EXPECT_EQ(ui.spx_gamma->decimals(), 1);
    EXPECT_DOUBLE_EQ(ui.spx_gamma->minimum(), 0.1);
    EXPECT_DOUBLE_EQ(ui.spx_gamma->maximum(), 5.0);
    EXPECT_DOUBLE_EQ(ui.spx_gamma->singleStep(), 0.1);
    EXPECT_EQ(ui.pgb_scanProgress->value(), 1);
    EXPECT_EQ(ui.upperBtn->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(ui.previewArea->widgetResizable());
    EXPECT_EQ(ui.previewArea->widget(), ui.scrollAreaWidgetContents);
    EXPECT_EQ(ui.gridLayout_2->verticalSpacing(), 0);
    EXPECT_EQ(ui.cbx_paperUnit->count(), 1);
    EXPECT_EQ(ui.pb_changeBGAll->toolTip(), "Change All Background Color To White");
    EXPECT_EQ(ui.lbl_configure->text(), "Config ");
    EXPECT_EQ(ui.lbl_paperWidth->text(), "Width ");
    // Texts are checked exactly as the form spells them, because translation looks them up by that
    // exact source text.
    EXPECT_EQ(ui.gpx_as_paperSettings->title(), "parpersize");
    EXPECT_EQ(ui.pb_coverBlock->text(), "PushButton");
    EXPECT_TRUE(ui.cover_text_top->text().isEmpty());
}

TEST_F(MainWindowForm, KeepsSliderAndSpinBoxPairsEqual)
{
    // The form itself links each pair in both directions. Both objects live in one thread, so
    // setting either side moves the other before the call returns.
    const std::pair<QSlider*, QSpinBox*> pairs[] = {
        {ui.lightnessSlider, ui.lightnessSpinBox},
        {ui.constractSlider, ui.constractSpinBox},
        {ui.jiupianSlider, ui.jiupianSpinBox},
    };
    for (const auto& [slider, spin] : pairs) {
        // -30 and 25 lie inside every pair's range; a value outside it would be clamped by the
        // receiving side and the check would fail.
        slider->setValue(-30);
        EXPECT_EQ(spin->value(), -30) << slider->objectName().toStdString();
        spin->setValue(25);
        EXPECT_EQ(slider->value(), 25) << slider->objectName().toStdString();
    }
    // Only the slider-to-spin-box direction is checked for this pair.
    ui.sdr_bgFade->setValue(4);
    EXPECT_EQ(ui.spx_bgFade->value(), 4);
}

TEST_F(MainWindowForm, CheckBoxesSwitchTheirControls)
{
    // jiupianCheckBox works inverted: checking it disables its slider and spin box, and unchecking
    // enables them again.
    ui.jiupianCheckBox->setChecked(true);
    EXPECT_FALSE(ui.jiupianSlider->isEnabled());
    EXPECT_FALSE(ui.jiupianSpinBox->isEnabled());
    ui.jiupianCheckBox->setChecked(false);
    EXPECT_TRUE(ui.jiupianSlider->isEnabled());
    EXPECT_TRUE(ui.jiupianSpinBox->isEnabled());

    // Unlike setChecked, click toggles the box from its unchecked start and emits clicked. Both
    // controls end up enabled, and the spin box stays read-only.
    ui.ckb_useMedianBlur->click();
    EXPECT_TRUE(ui.sdr_bgFade->isEnabled());
    EXPECT_TRUE(ui.spx_bgFade->isEnabled());
    EXPECT_TRUE(ui.spx_bgFade->isReadOnly());
}

TEST_F(MainWindowForm, ButtonsSwitchPanes)
{
    // The window must be shown, because isVisible is false for every widget of a hidden window.
    window.show();
    // Advanced settings start hidden, so the effect of the click is seen from a known state.
    ui.wgt_advancedSettings->hide();
    ui.pb_advancedSettings->click();
    EXPECT_FALSE(ui.widget_mainFrame->isVisible());
    EXPECT_TRUE(ui.wgt_advancedSettings->isVisible());

    ui.btn_asCancel->click();
    EXPECT_TRUE(ui.widget_mainFrame->isVisible());
    EXPECT_FALSE(ui.wgt_advancedSettings->isVisible());

    // The image-process pane is shown directly before its cancel button is tested.
    ui.widget_imageProcess->show();
    ui.btn_widget_imageprocess_cancel->click();
    EXPECT_TRUE(ui.widget_mainFrame->isVisible());
    EXPECT_FALSE(ui.widget_imageProcess->isVisible());
}

} // namespace
