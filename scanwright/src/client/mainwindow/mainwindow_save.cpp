// Save by the file-name rule, save as, the check of the save folder and the
// result messages.
#include "mainwindow/mainwindow.h"

#include "mainwindow/folderprobe.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

// Whether the folder holds an entry that a save under `stem` would write or
// replace: the stem itself, or the stem followed by an extension, a colour
// variant or a page number. `allowed` (a file name) is left out.
bool stemInUse(const QDir& folder, const QString& stem, const QString& allowed)
{
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry == allowed)
            continue;
        if (entry == stem || entry.startsWith(stem + '.') || entry.startsWith(stem + '_'))
            return true;
    }
    return false;
}

// `path` (a base name, or a file name with `extension`) changed when needed
// so that the save replaces no existing file but `allowed`: "(1)", "(2)", ...
// goes after the stem.
QString freeSaveName(const QString& path, const QString& extension, const QString& allowed = QString())
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    const QString name = info.fileName();
    const bool hasExtension = name.endsWith(extension, Qt::CaseInsensitive) && name.size() > extension.size();
    const QString stem = hasExtension ? name.left(name.size() - extension.size()) : name;
    const QString tail = hasExtension ? name.right(extension.size()) : QString();
    if (!stemInUse(folder, stem, allowed))
        return path;
    for (int n = 1;; ++n) {
        const QString candidate = stem + QString("(%1)").arg(n);
        if (!stemInUse(folder, candidate, QString()))
            return folder.filePath(candidate + tail);
    }
}

// The chosen file name without the colour-variant marks; the folder part is
// kept as it is.
QString withoutColourMarks(const QString& path)
{
    static const QRegularExpression marks("_(color|gray|mono|color_d*|gray_d*|mono_d*)");
    const int slash = path.lastIndexOf('/');
    QString name = path.mid(slash + 1);
    name.remove(marks);
    return path.left(slash + 1) + name;
}

} // namespace

QString MainWindow::expandFileRule(const QString& rule, const QDateTime& now)
{
    QString expanded = rule;
    return expanded.replace("%datetime%", now.toString("yy-MM-dd-HH-mm-ss"));
}

QDateTime MainWindow::saveTime() const
{
    return fixedSaveTime.isValid() ? fixedSaveTime : QDateTime::currentDateTime();
}

void MainWindow::chmodDirTo777(QString path)
{
    // Created with the normal permissions; the folder is never opened to
    // every user.
    if (!path.isEmpty() && !QDir(path).exists())
        QDir().mkpath(path);
}

bool MainWindow::verifySaveDir()
{
    const QString folder = ui->txt_saveFilePath->text();
    // Only an absolute folder is a save folder; an empty or relative one
    // would land wherever the program happens to run.
    const bool usable = QDir::isAbsolutePath(folder);
    if (usable)
        chmodDirTo777(folder);
    if (usable && folderprobe::canWrite(folder))
        return true;

    ui->txt_saveFilePath->setText(toLocalQString(vemo::get_default_vemo_scan_doucments_directory()));
    saveAdvanceSetting();
    QMessageBox::information(this, tr("path cant reach"), tr("path cant reach,reset save path"), QMessageBox::Ok);
    return false;
}

bool MainWindow::saveAndReturn(const QString& path, const QString& recordedFile, const QString& time)
{
    setCursor(Qt::WaitCursor);
    const bool written = imageprocess.save(path);
    lastOperation = genData(recordedFile, time, written ? saveSuccessText : saveFailText);
    if (written)
        showSaveFinishDialog();
    else
        showSaveUnsuccsessDialog();
    setCursor(Qt::ArrowCursor);
    // A failed save keeps the pages and the result page: the scan is not lost.
    if (!written)
        return false;
    initUIData();
    ui->widget_mainFrame->show();
    ui->widget_imageProcess->hide();
    return true;
}

void MainWindow::on_btn_widget_imageprocess_save_clicked()
{
    if (!verifySaveDir()) {
        const QString folder =
            QFileDialog::getExistingDirectory(this, tr("select folder"), toLocalQString(profile.config.save_directory),
                                              QFileDialog::ShowDirsOnly);
        if (!folder.isEmpty()) {
            if (QDir::isAbsolutePath(folder) && folderprobe::canWrite(folder))
                ui->txt_saveFilePath->setText(folder);
            else
                QMessageBox::information(this, tr("path cant reach"), tr("path cant reach"), QMessageBox::Ok);
        }
        saveAdvanceSetting();
        return;
    }
    const QString time = expandFileRule("%datetime%", saveTime());
    const QString extension = "." + ui->cbx_saveType->currentText().toLower();
    const QString rule = expandFileRule(ui->txt_saveFlieName->text(), saveTime());
    // A save by the rule never replaces a file (two saves within one second).
    const QString base = freeSaveName(ui->txt_saveFilePath->text() + "/" + rule, extension);
    saveAndReturn(base, base + extension, time);
}

void MainWindow::on_btn_widget_imageprocess_saveAs_clicked()
{
    saveSucceeded = false;
    const QString time = expandFileRule("%datetime%", saveTime());
    const QString extension = "." + ui->cbx_saveType->currentText().toLower();
    const QString offered =
        ui->txt_saveFilePath->text() + "/" + expandFileRule(ui->txt_saveFlieName->text(), saveTime()) + extension;
    const QString chosen = QFileDialog::getSaveFileName(this, tr("save as"), offered);
    QString path = withoutColourMarks(chosen);
    setCursor(Qt::WaitCursor);
    if (path.isEmpty()) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    // The dialog asked before the chosen file itself is replaced; nothing
    // else that exists is replaced.
    const QString confirmed = path == chosen ? QFileInfo(chosen).fileName() : QString();
    path = freeSaveName(path, extension, confirmed);
    saveSucceeded = saveAndReturn(path, path, time);
}

void MainWindow::showSaveFinishDialog()
{
    QMessageBox::information(this, tr("Save Finish"), tr("save Finished"), QMessageBox::Ok);
}

void MainWindow::showSaveUnsuccsessDialog()
{
    QMessageBox::warning(this, errorTitle, tr("save unFinished"), QMessageBox::Ok);
}
