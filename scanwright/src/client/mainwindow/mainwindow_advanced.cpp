// The advanced settings page: paper type and size, the unit the sizes are
// shown in, the file-name rule, the save folder and the clean-up options.
// Sizes are kept in millimetres; the spin boxes show them in the chosen unit.
#include "mainwindow/mainwindow.h"

#include "mainwindow/folderprobe.h"
#include "mainwindow/papersize.h"
#include "mainwindow/scansettings.h"
#include "ui_mainwindow.h"
#include "widgets/BgWidget.h"
#include "widgets/PaintingWidget.h"

#include <QDebug>
#include <QFileDialog>
#include <QMessageBox>

namespace {

// The paper-unit combo's row is cast straight to the unit enum, and elsewhere vemo::unit_mm is
// used as a combo row, so the combo's rows have to stay in the enum's order.
vemo::vemo_paper_unit asUnit(int unit)
{
    return static_cast<vemo::vemo_paper_unit>(unit);
}

// What the spin box shows, written with a dot whatever the locale.
std::string spinText(const QDoubleSpinBox* box)
{
    // unit_convert takes text rather than a double, so the shown value goes through this instead
    // of the spin box's own text.
    return papersize::formatFixed(box->value(), box->decimals());
}

// A millimetre length in `unit`, as a number.
double fromMm(int mm, int unit)
{
    // The whole millimetre count is written as text for unit_convert, and the converted text is
    // read back into a double for a spin box.
    return papersize::readNumber(unit_convert(std::to_string(mm).c_str(), vemo::unit_mm, asUnit(unit)));
}

} // namespace

// Loads the page from profile.config, so it also serves Cancel by dropping any edits that have not
// been saved.
void MainWindow::initAdvancePage()
{
    const vemo::config& config = profile.config;
    fill_combox(ui->cbx_as_paperType, paperTypes);
    fill_combox(ui->cbx_paperUnit, paperUnits);

    // The custom row of the paper table is seeded before the paper type is selected, because the
    // paper-type handler reads its sizes from that table; the saved size is truncated to whole
    // millimetres.
    def_vemo_papers[paper_custom][0] = papersize::truncateToInt(papersize::readNumber(config.paper_width));
    def_vemo_papers[paper_custom][1] = papersize::truncateToInt(papersize::readNumber(config.paper_height));

    ui->cbx_as_paperType->setCurrentIndex(config.paper_type);
    ui->cbx_paperUnit->setCurrentIndex(config.paper_unit);

    const vemo::vemo_paper_unit unit = asUnit(config.paper_unit);
    // The spin boxes are written from config after both combos are set, so they end up holding the
    // saved size in the saved unit, whatever the combo handlers wrote first.
    ui->spx_paperWidth->setValue(
        papersize::readNumber(unit_convert(config.paper_width.c_str(), vemo::unit_mm, unit)));
    ui->spx_paperHeight->setValue(
        papersize::readNumber(unit_convert(config.paper_height.c_str(), vemo::unit_mm, unit)));

    ui->ckb_useMedianBlur->setChecked(config.use_erase_background);
    ui->ckb_useAutoRote->setChecked(config.use_detectOrientation);
    // The slider and its spin box get the same value; saveAdvanceSetting reads the slider.
    ui->sdr_bgFade->setValue(config.erase_background_value);
    ui->spx_bgFade->setValue(config.erase_background_value);

    ui->txt_saveFlieName->setText(toLocalQString(config.file_rule));
    ui->txt_saveFilePath->setText(toLocalQString(config.save_directory));

    // Records the unit the spin boxes now show; the unit handler converts from this value on the
    // next change.
    currentUnit = config.paper_unit;
}

// Re-applies the resolution rule for auto-rotate, copies the crop rectangle into the custom size
// while the painting pane is visible, then caps the height for the chosen source.
void MainWindow::on_pb_advancedSettings_clicked()
{
    on_cbx_resolution_currentIndexChanged(ui->cbx_resolution->currentIndex());
    if (!bgWidget->paintingWidget->isHidden())
        setParperSize();
    // A source row below 1, including -1 for an empty combo, counts as flatbed; any other row gets
    // the feeder length.
    const int maximum = ui->cbx_scanSource->currentIndex() < 1 ? scansettings::kFlatbedLengthMm
                                                                : scansettings::kFeederLengthMm;
    ui->spx_paperHeight->setRange(0, maximum);
    // The range is in millimetres; a height in cm or inch is checked as well.
    on_spx_paperHeight_valueChanged(ui->spx_paperHeight->value());
}

void MainWindow::on_cbx_as_paperType_currentIndexChanged(int index)
{
    // An index of -1 from a cleared combo, or any row past the table, leaves both sizes locked.
    if (index < 0 || index >= paper_rows) {
        ui->spx_paperWidth->setEnabled(false);
        ui->spx_paperHeight->setEnabled(false);
        return;
    }
    const int width = def_vemo_papers[index][0];
    const int height = def_vemo_papers[index][1];
    qDebug() << width << height;
    // The table holds whole millimetres, which are shown in the current unit; only the custom row
    // can be edited by hand.
    ui->spx_paperWidth->setValue(fromMm(width, currentUnit));
    ui->spx_paperHeight->setValue(fromMm(height, currentUnit));
    const bool custom = index == paper_custom;
    ui->spx_paperWidth->setEnabled(custom);
    ui->spx_paperHeight->setEnabled(custom);
}

// Turns the crop rectangle's pixel size into millimetres, and does so only for the custom paper
// type.
void MainWindow::setParperSize()
{
    if (ui->cbx_as_paperType->currentIndex() != paper_custom)
        return;
    const QRect& rect = bgWidget->paintingWidget->rect;
    // xScale and yScale stay at 0 until a scan source is chosen, and usableScale receives the
    // preview constants alongside them.
    const double xs = scansettings::usableScale(xScale, scansettings::kPreviewXScale);
    const double ys = scansettings::usableScale(yScale, scansettings::kFlatbedYScale);
    // The rectangle's edges are inclusive, so a rectangle from x 0 to 99 is 100 pixels wide before
    // scaling.
    const int width = scansettings::roundMm((rect.right() - rect.left() + 1) * xs);
    const int height = scansettings::roundMm((rect.bottom() - rect.top() + 1) * ys);
    ui->spx_paperWidth->setValue(fromMm(width, currentUnit));
    ui->spx_paperHeight->setValue(fromMm(height, currentUnit));
    qDebug() << "setParperSize width:" << width;
    qDebug() << "setParperSize height:" << height;
}

void MainWindow::on_cbx_paperUnit_currentIndexChanged(int unit)
{
    qDebug() << "FUNCTION:[MainWindow::on_cbx_paperUnit_currentIndexChanged].index=" << unit;
    qDebug() << "paperHeight:" << ui->spx_paperHeight->text();
    qDebug() << "paperWidth:" << ui->spx_paperWidth->text();
    // A -1 from a cleared combo, or re-selecting the shown unit, changes nothing.
    if (unit == -1 || unit == currentUnit)
        return;
    std::string width;
    std::string height;
    switch (ui->cbx_as_paperType->currentIndex()) {
    // A4 and B5 are converted from their exact millimetre sizes, so switching units back and forth
    // does not compound the rounding of the shown decimals; every other type converts what the
    // spin boxes show, from the previous unit.
    case paper_a4:
        width = unit_convert("210.00", vemo::unit_mm, asUnit(unit));
        height = unit_convert("297.00", vemo::unit_mm, asUnit(unit));
        break;
    case paper_b5:
        width = unit_convert("176.00", vemo::unit_mm, asUnit(unit));
        height = unit_convert("250.00", vemo::unit_mm, asUnit(unit));
        break;
    default:
        width = unit_convert(spinText(ui->spx_paperWidth).c_str(), asUnit(currentUnit), asUnit(unit));
        height = unit_convert(spinText(ui->spx_paperHeight).c_str(), asUnit(currentUnit), asUnit(unit));
        break;
    }
    ui->spx_paperWidth->setValue(papersize::readNumber(width));
    ui->spx_paperHeight->setValue(papersize::readNumber(height));
    // Updated last, because the default branch above still needs the unit the values were shown
    // in.
    currentUnit = unit;
}

namespace {

// Cuts a spin box back to its millimetre maximum, whatever unit it shows.
void keepBelowMaximum(QDoubleSpinBox* box, double value, int unit)
{
    // QString::number always writes a dot, and 'g' with 6 digits keeps the text short for
    // unit_convert.
    const QByteArray text = QString::number(value, 'g', 6).toLatin1();
    const double mm = papersize::readNumber(unit_convert(text.constData(), asUnit(unit), vemo::unit_mm));
    qDebug() << "d:" << mm;
    qDebug() << box->objectName() + "->maximum:" << box->maximum();
    // The box maximum is treated as millimetres, so a value in another unit is compared after
    // conversion, and a value that is too large is replaced by the maximum in the shown unit; the
    // setValue re-enters this check once with a value that passes.
    if (mm > box->maximum()) {
        const QByteArray maximum = QString::number(box->maximum(), 'g', 6).toLatin1();
        box->setValue(papersize::readNumber(unit_convert(maximum.constData(), vemo::unit_mm, asUnit(unit))));
    }
}

} // namespace

void MainWindow::on_spx_paperWidth_valueChanged(double value)
{
    qDebug() << "FUNCTION:[MainWindow::on_spx_paperWidth_valueChanged].width=" << value
             << " ui->cbx_paperUnit->currentIndex=" << ui->cbx_paperUnit->currentIndex();
    // The unit is taken from the combo rather than currentUnit, so values written by the unit
    // handler are checked in the unit they were converted to.
    keepBelowMaximum(ui->spx_paperWidth, value, ui->cbx_paperUnit->currentIndex());
}

void MainWindow::on_spx_paperHeight_valueChanged(double value)
{
    qDebug() << "FUNCTION:[MainWindow::on_spx_paperHeight_valueChanged].height=" << value;
    keepBelowMaximum(ui->spx_paperHeight, value, ui->cbx_paperUnit->currentIndex());
}

void MainWindow::on_btn_selectSaveFilePath_clicked()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("select folder"), toLocalQString(profile.config.save_directory),
                                          QFileDialog::ShowDirsOnly);
    // An empty result means the dialog was cancelled, and the field keeps its text.
    if (folder.isEmpty())
        return;
    // Only the text field changes here; profile.config takes the folder when saveAdvanceSetting
    // runs.
    if (folderprobe::canWrite(folder))
        ui->txt_saveFilePath->setText(folder);
    else
        QMessageBox::information(this, tr("path cant reach"), tr("path cant reach"), QMessageBox::Ok);
}

// Copies the page into profile.config in memory; unit and type rows outside 0 to 2 keep the
// previous config values.
void MainWindow::saveAdvanceSetting()
{
    vemo::config& config = profile.config;
    const int unit = ui->cbx_paperUnit->currentIndex();
    if (unit >= 0 && unit <= 2)
        config.paper_unit = unit;
    const int type = ui->cbx_as_paperType->currentIndex();
    if (type >= 0 && type <= 2)
        config.paper_type = type;
    qDebug() << "======================================";
    qDebug() << config.paper_type;

    const vemo::vemo_paper_unit shown = asUnit(config.paper_unit);
    // Sizes are stored in millimetres, converted from the unit held in config, which matches the
    // shown unit whenever the unit row was accepted above.
    config.paper_width = unit_convert(spinText(ui->spx_paperWidth).c_str(), shown, vemo::unit_mm);
    config.paper_height = unit_convert(spinText(ui->spx_paperHeight).c_str(), shown, vemo::unit_mm);

    config.use_erase_background = ui->ckb_useMedianBlur->isChecked();
    config.use_detectOrientation = ui->ckb_useAutoRote->isChecked();
    config.erase_background_value = ui->sdr_bgFade->value();

    config.file_rule = toLocalstdString(ui->txt_saveFlieName->text());
    config.save_directory = toLocalstdString(ui->txt_saveFilePath->text());

    // For the custom type, the stored size is also written into the paper table and the crop
    // rectangle, truncated to whole millimetres.
    if (config.paper_type == paper_custom) {
        const int width = papersize::truncateToInt(papersize::readNumber(config.paper_width));
        const int height = papersize::truncateToInt(papersize::readNumber(config.paper_height));
        qDebug() << "i Changed:" << width;
        qDebug() << "i Changed:" << height;
        def_vemo_papers[paper_custom][0] = width;
        def_vemo_papers[paper_custom][1] = height;
        placeCropRectangle(width, height);
    }
}

// The crop rectangle's right and bottom edges are inclusive, hence the -1: if previewPixels gives
// 100, then right = 0 + 100 - 1 = 99, which covers 100 pixels.
void MainWindow::placeCropRectangle(int widthMm, int heightMm)
{
    const double xs = scansettings::usableScale(xScale, scansettings::kPreviewXScale);
    const double ys = scansettings::usableScale(yScale, scansettings::kFlatbedYScale);
    RectWithBorder& rect = bgWidget->paintingWidget->rect;
    rect.setTopLeft(QPoint(0, 0));
    rect.setRight(rect.left() + scansettings::previewPixels(widthMm, xs) - 1);
    rect.setBottom(rect.top() + scansettings::previewPixels(heightMm, ys) - 1);
    rect.setCorner();
    // The pane's size label takes the millimetre size as it was given, not as it comes back from
    // pixels.
    bgWidget->widthMm = widthMm;
    bgWidget->heightMm = heightMm;
    bgWidget->changeSizeFlage(false);
    bgWidget->update();
}

void MainWindow::on_btn_asConfirm_clicked()
{
    // Saves first, then leaves the advanced page for the main frame.
    saveAdvanceSetting();
    ui->widget_mainFrame->show();
    ui->widget_imageProcess->hide();
    ui->wgt_advancedSettings->hide();
}

void MainWindow::on_btn_asCancel_clicked()
{
    // Reloads from the config that is saved; the advanced page stays open.
    initAdvancePage();
}

void MainWindow::on_btn_asDefault_clicked()
{
    ui->txt_saveFlieName->setText(defaultFileRule);
    // An empty default folder leaves the current path text as it is.
    const std::string folder = vemo::get_default_vemo_scan_doucments_directory();
    if (!folder.empty())
        ui->txt_saveFilePath->setText(toLocalQString(folder));
    ui->cbx_as_paperType->setCurrentIndex(paper_a4);
    ui->cbx_paperUnit->setCurrentIndex(vemo::unit_mm);
    ui->ckb_useMedianBlur->setChecked(false);
    ui->ckb_useAutoRote->setChecked(false);
    ui->spx_bgFade->setValue(1);
    // The defaults are saved at once, without waiting for Confirm.
    saveAdvanceSetting();
}
