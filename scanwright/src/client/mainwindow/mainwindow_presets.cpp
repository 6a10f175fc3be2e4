// Presets and scan settings: the preset combo's rows, adding and deleting
// presets, and how the settings controls constrain one another.
#include "mainwindow/mainwindow.h"

#include "mainwindow/presetrules.h"
#include "mainwindow/scansettings.h"
#include "ui_mainwindow.h"
#include "widgets/BgWidget.h"
#include "widgets/VemoCombBoxItem.h"
#include "widgets/VemoCombobox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>

// Rows are inserted at their own index, so the combo ends up in the order of `texts`.
void fill_combox(QComboBox* box, std::vector<std::string> texts)
{
    box->clear();
    for (int i = 0; i < static_cast<int>(texts.size()); ++i)
        box->insertItem(i, MainWindow::toLocalQString(texts[static_cast<size_t>(i)]));
}

vemo::scanner_ptr MainWindow::currentScannerEntry()
{
    // Null when the profile has no entry for the selected name, or when the combo is empty.
    return profile.get_scanner(toLocalstdString(ui->cbx_scanners->currentText()).c_str());
}

void MainWindow::on_combo_policy_indexChanged(int row)
{
    qDebug() << "into on_policycombo_indexChanged,currentIndex:" << row;
    // Row 2 switches the combo to add mode; while that lasts, further signals for row 2 are
    // ignored.
    if (addingPolicy && row == 2) {
        qDebug() << "return";
        return;
    }
    if (row < 0)
        return;
    // The Scan label and a read-only combo are restored before any lookup, so leaving add mode
    // happens even if the scanner is missing.
    ui->pb_scan->setText(tr("Scan"));
    policyCombo->setEditable(false);
    const vemo::scanner_ptr scanner = currentScannerEntry();
    if (!scanner)
        return;

    vemo::policy_ptr preset;
    // Rows: 0 and 1 are built-in presets, 2 starts adding, 3 is the scanner's last setting or the
    // default, and 4 and up are saved presets looked up by name.
    switch (row) {
    case 0:
        preset = vemo::scanner::get_def_policy(vemo::policy_default);
        break;
    case 1:
        preset = vemo::scanner::get_def_policy(vemo::policy_document);
        break;
    case 2:
        // In add mode the Scan button saves the name typed into the now editable combo, through
        // addPolicy.
        ui->pb_scan->setText(tr("Save"));
        policyCombo->setEditable(true);
        addingPolicy = true;
        return;
    case 3:
        preset = scanner->last ? scanner->last : vemo::scanner::get_def_policy(vemo::policy_default);
        break;
    default:
        preset = scanner->get_policy(toLocalstdString(policyCombo->itemText(row)).c_str());
        break;
    }
    addingPolicy = false;
    setPolicy(preset);
}

void MainWindow::setPolicy(vemo::policy_ptr preset)
{
    // A null preset, for example a name that is missing from the profile, leaves the controls as
    // they are.
    if (!preset)
        return;
    // Without an ADF only the first source is offered, so a preset stored with a feeder category
    // finds no matching row.
    if (hasADF) {
        fill_combox(ui->cbx_scanSource, scanSources);
    } else {
        ui->cbx_scanSource->clear();
        ui->cbx_scanSource->insertItem(0, toLocalQString(scanSources.front()));
    }
    fill_combox(ui->cbx_saveType, saveTypes);
    fill_combox(ui->cbx_quality, qualities);

    ui->cbx_scanSource->setCurrentIndex(preset->category);
    ui->cbx_saveType->setCurrentIndex(preset->image);
    ui->cbx_quality->setCurrentIndex(preset->quality);

    fill_combox(ui->cbx_colorFormat, colorFormats);
    ui->cbx_colorFormat->setCurrentIndex(preset->color);

    ui->ckb_colorOut->setChecked(preset->muilt_out_stream_color);
    ui->ckb_grayOut->setChecked(preset->muilt_out_stream_gray);
    ui->ckb_monoOut->setChecked(preset->muilt_out_stream_mono);
    // The box for the preset's own color is always checked, whatever its stored stream flag says;
    // a gray preset whose gray flag is false still shows gray checked.
    switch (preset->color) {
    case vemo::color_color:
        ui->ckb_colorOut->setChecked(true);
        break;
    case vemo::color_gray:
        ui->ckb_grayOut->setChecked(true);
        break;
    case vemo::color_mono:
        ui->ckb_monoOut->setChecked(true);
        break;
    default:
        break;
    }

    ui->cbx_resolution->setCurrentIndex(presetrules::resolutionIndex(preset->dpi));
}

// An empty name takes the combo's current text; every other field is read from the controls, with
// the dpi looked up from the resolution row.
void MainWindow::toPolicy(vemo::policy_ptr preset, QString name)
{
    if (!preset)
        return;
    preset->name = toLocalstdString(name.isEmpty() ? policyCombo->currentText() : name);
    qDebug() << "ptr->name:" << policyCombo->currentText();
    qDebug() << toLocalQString(preset->name);
    preset->dpi = presetrules::resolutionAt(ui->cbx_resolution->currentIndex());
    preset->color = ui->cbx_colorFormat->currentIndex();
    preset->quality = ui->cbx_quality->currentIndex();
    preset->category = ui->cbx_scanSource->currentIndex();
    preset->image = ui->cbx_saveType->currentIndex();
    preset->muilt_out_stream_color = ui->ckb_colorOut->isChecked();
    preset->muilt_out_stream_gray = ui->ckb_grayOut->isChecked();
    preset->muilt_out_stream_mono = ui->ckb_monoOut->isChecked();
}

vemo::policy_ptr MainWindow::getLastPolicy()
{
    // Null when no scanner is selected, when the profile has no entry for it, or when it has no
    // last setting.
    if (ui->cbx_scanners->currentIndex() < 0)
        return nullptr;
    const vemo::scanner_ptr scanner = currentScannerEntry();
    return scanner ? scanner->last : nullptr;
}

void MainWindow::addPolicy()
{
    qDebug() << "addingPolicy is true do addingPolicy";
    QString name = policyCombo->currentText().trimmed();
    switch (presetrules::checkName(name)) {
    case presetrules::NameProblem::Empty:
        QMessageBox::warning(this, errorTitle, tr("policy name is empty!"), QMessageBox::Ok);
        return;
    case presetrules::NameProblem::TooLong:
        QMessageBox::warning(this, errorTitle, tr("too long to save policy name,max lenght is 10"),
                             QMessageBox::Ok);
        return;
    case presetrules::NameProblem::None:
        break;
    }

    // Looked up by the trimmed name, unlike currentScannerEntry.
    const vemo::scanner_ptr scanner =
        profile.get_scanner(toLocalstdString(ui->cbx_scanners->currentText().trimmed()).c_str());
    if (!scanner)
        return;
    QStringList savedNames;
    for (const vemo::policy_ptr& saved : scanner->policys) {
        if (saved)
            savedNames << toLocalQString(saved->name);
    }

    const QStringList fixedRows = {QCoreApplication::translate("QObject", "Picture"),
                                   QCoreApplication::translate("QObject", "Document"),
                                   QCoreApplication::translate("QObject", "Last configuration (default)"),
                                   QCoreApplication::translate("QObject", "add policy")};
    // The name is first moved away from the fixed row labels, then away from the saved names, and
    // whatever still clashes is refused.
    name = presetrules::avoidFixedRowNames(name, fixedRows);
    name = recursivePolicyList(name, savedNames, name, 0);
    if (scanner->get_policy(toLocalstdString(name).c_str())) {
        QMessageBox::warning(this, errorTitle, tr("invalid policy name! Policy is already exists"),
                             QMessageBox::Ok);
        return;
    }

    auto preset = std::make_shared<vemo::policy>();
    toPolicy(preset, name);
    const size_t before = scanner->policys.size();
    qDebug() << "i:" << before;
    scanner->policys.push_back(preset);
    if (scanner->policys.size() > before) {
        qDebug() << "add succsess";
        policyCombo->policy_add(name);
        policyCombo->setEditable(false);
        // Going back to row 0 loads the Picture preset and leaves add mode.
        policyCombo->setCurrentIndex(0);
    }
    ui->pb_scan->setText(tr("Scan"));
    addingPolicy = false;
}

void MainWindow::removePolicy(VemoCombBoxItem* row)
{
    if (!row)
        return;
    const int index = row->getIndex();
    qDebug() << "enter removePolicy(index:" + QString::number(index) + ")";
    // Rows 0 to 2 are fixed and cannot be removed.
    if (index <= 2)
        return;
    const vemo::scanner_ptr scanner = currentScannerEntry();
    if (!scanner) {
        QMessageBox::warning(this, "err", "invalid scanner", QMessageBox::Ok);
        return;
    }
    // The combo row is removed only when the profile actually held and dropped the preset.
    if (scanner->remove_policy(toLocalstdString(row->getName()).c_str())) {
        policyCombo->removeItem(row);
        qDebug() << "item been removerd chenge index to 0";
        policyCombo->setCurrentIndex(0);
    }
    qDebug() << "removePolicy finish";
}

void MainWindow::on_cbx_scanSource_currentIndexChanged(int index)
{
    // Row 0 is flatbed; any other row, including -1 from a cleared combo, gets the feeder
    // resolutions and Y scale.
    if (index == 0) {
        fill_combox(ui->cbx_resolution, flatbedResolutions);
        yScale = scansettings::kFlatbedYScale;
    } else {
        fill_combox(ui->cbx_resolution, feederResolutions);
        yScale = scansettings::kFeederYScale;
    }
    xScale = scansettings::kPreviewXScale;
    // bgWidget receives the same scales that setParperSize and placeCropRectangle use for
    // millimetres.
    bgWidget->xScale = xScale;
    bgWidget->yScale = yScale;
}

void MainWindow::on_cbx_resolution_currentIndexChanged(int index)
{
    // Auto-rotate is offered only from resolution row 2 upward; lower rows, or none, also uncheck
    // it.
    if (index > 1) {
        ui->ckb_useAutoRote->setEnabled(true);
    } else {
        ui->ckb_useAutoRote->setEnabled(false);
        ui->ckb_useAutoRote->setChecked(false);
    }
}

void MainWindow::on_cbx_colorFormat_currentIndexChanged(int index)
{
    struct OutBox {
        bool enabled;
        bool checked;
    };
    OutBox color, gray, mono;
    // The chosen format's box is checked and locked; only formats further down the list stay
    // optional, so color allows gray and mono, gray allows mono, and mono allows nothing.
    switch (index) {
    case vemo::color_color:
        color = {false, true};
        gray = {true, false};
        mono = {true, false};
        break;
    case vemo::color_gray:
        color = {false, false};
        gray = {false, true};
        mono = {true, false};
        break;
    case vemo::color_mono:
        color = {false, false};
        gray = {false, false};
        mono = {false, true};
        break;
    // An unknown index, -1 included, leaves the boxes unchanged.
    default:
        return;
    }
    ui->ckb_colorOut->setEnabled(color.enabled);
    ui->ckb_colorOut->setChecked(color.checked);
    ui->ckb_grayOut->setEnabled(gray.enabled);
    ui->ckb_grayOut->setChecked(gray.checked);
    ui->ckb_monoOut->setEnabled(mono.enabled);
    ui->ckb_monoOut->setChecked(mono.checked);
}

void MainWindow::on_cbx_saveType_currentIndexChanged(int index)
{
    // PNG, BMP or no selection resets quality to row 0 and locks it.
    if (index == -1 || index == vemo::image_png || index == vemo::image_bmp) {
        ui->cbx_quality->setCurrentIndex(0);
        ui->cbx_quality->setEnabled(false);
    } else {
        ui->cbx_quality->setEnabled(true);
    }
}
