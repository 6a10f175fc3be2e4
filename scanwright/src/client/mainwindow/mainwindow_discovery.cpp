// Scanner discovery: the timer thread watches the printer list's
// modification time; the listing and everything it changes run on the GUI
// thread.
#include "mainwindow/mainwindow.h"

#include "SafeOpen.h"
#include "ui_mainwindow.h"
#include "widgets/VemoCombobox.h"

#include <QDebug>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

void MainWindow::startDiscovery()
{
    // The timer has no parent so that it can be moved to the thread; stopDiscovery deletes it once
    // the thread has stopped.
    timerThread = new QThread(this);
    deviceTimer = new QTimer;
    deviceTimer->moveToThread(timerThread);
    // An interval of 0 makes the first check run as soon as the thread starts; onTimer then slows
    // it to 5 s.
    deviceTimer->setInterval(0);
    connect(timerThread, &QThread::started, deviceTimer, QOverload<>::of(&QTimer::start));
    // The time-out runs on the timer thread itself.
    connect(deviceTimer, &QTimer::timeout, this, &MainWindow::onTimer, Qt::DirectConnection);
    // Stopped on its own thread as that thread ends.
    connect(timerThread, &QThread::finished, deviceTimer, &QTimer::stop, Qt::DirectConnection);
    // These signals are emitted by runListing on the GUI thread, so their slots run at once and in
    // the order of the emits.
    connect(this, &MainWindow::sigStartFindDev, this, &MainWindow::onStartFindDev);
    connect(this, &MainWindow::sigStopFindDev, this, &MainWindow::onStopFindDev);
    connect(this, &MainWindow::sigGetDevices, this, &MainWindow::setTipForCombox);
    timerThread->start(QThread::InheritPriority);
}

// A no-op when discovery never started or has already been stopped; the thread must finish before
// the timer that lives on it is deleted.
void MainWindow::stopDiscovery()
{
    if (!timerThread)
        return;
    timerThread->quit();
    timerThread->wait();
    delete deviceTimer;
    deviceTimer = nullptr;
    delete timerThread;
    timerThread = nullptr;
}

void MainWindow::onTimer()
{
    // Each tick sets the interval again, but only the first tick, at interval 0, changes it.
    deviceTimer->setInterval(5000);
    checkPrinterList();
}

bool MainWindow::checkPrinterList()
{
    safeopen::UniqueFd list = safeopen::openRead(kPrinterListPath);
    // An unreadable list or a failed stat leaves printerListTime as it was, so a later tick tries
    // again.
    if (!list)
        return false;
    struct stat st {};
    if (fstat(list.get(), &st) != 0)
        return false;
    const int64_t time = st.st_mtime;
    // The check uses whole seconds of the modification time; a scan under way skips the tick
    // without storing the time, so the change is still pending after the scan.
    if (time == printerListTime || scanning)
        return false;
    bool idle = false;
    // Only one listing can be queued at a time; runListing clears the flag on every path.
    if (!discovering.compare_exchange_strong(idle, true))
        return false;
    printerListTime = time;
    QMetaObject::invokeMethod(this, [this] { runListing(); }, Qt::QueuedConnection);
    return true;
}

void MainWindow::runListing()
{
    // A scan may have started on this thread after the timer's check: list
    // once it has ended.
    if (scanning) {
        // Zeroing the stored time makes the next tick see a change, so the listing runs after the
        // scan has ended.
        printerListTime = 0;
        discovering = false;
        return;
    }
    emit sigStartFindDev();
    onGetDevices();
    emit sigStopFindDev();
    discovering = false;
}

void MainWindow::onStartFindDev()
{
    if (ui->cover_widget->isHidden()) {
        genWaitingDialog();
        ui->cover_widget->show();
    }
}

void MainWindow::onGetDevices()
{
    qDebug() << "last use scanner is " << lastScannerName;
    vDevices.clear();
    pScanSDK->GetAllDevice(vDevices);
    qDebug() << "vDevices.size:" << vDevices.size();
    // With no devices found, the scanner combo keeps its old entries.
    if (vDevices.empty()) {
        emit noScanneravilable();
        return;
    }
    ui->cbx_scanners->clear();
    int lastIndex = -1;
    QStringList names;
    bool existed = false;
    for (size_t i = 0; i < vDevices.size(); ++i) {
        const char* rawName = vDevices[i].name ? vDevices[i].name : "";
        const QString name = toLocalQString(rawName);
        // If two devices share the remembered name, the later index is the one kept.
        if (name == lastScannerName) {
            lastIndex = static_cast<int>(i);
            qDebug() << "last use scanner index is" << lastIndex << " localFromLocal8Bit " << name;
        }
        // A device not yet in the profile gets a new entry there.
        if (!profile.get_scanner(rawName)) {
            profile.add_scanner(rawName, existed);
            qDebug() << "no scanner add new scanner name:" << name;
        }
        names << name;
    }
    ui->cbx_scanners->addItems(names);
    // Goes to setTipForCombox, which chooses the current row.
    emit sigGetDevices(lastIndex);
}

void MainWindow::onStopFindDev()
{
    // The cover is hidden only while it shows the discovery text, so other dialogs on the cover
    // stay up; onGetDevices may already have emitted the no-scanner signal for the same empty
    // list.
    if (!ui->cover_widget->isHidden() && ui->cover_text_center->text() == tr("Find Dev......"))
        ui->cover_widget->hide();
    if (vDevices.empty())
        emit noScanneravilable();
}

void MainWindow::setTipForCombox(int lastIndex)
{
    qDebug() << "setTipForCombox";
    QComboBox* combo = ui->cbx_scanners;
    // Parented to the combo, which deletes it when the next model replaces it.
    auto* model = new QStandardItemModel(combo);
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        auto* item = new QStandardItem(text);
        item->setToolTip(text);
        model->appendRow(item);
        qDebug() << text;
    }
    combo->setModel(model);

    // The remembered scanner is gone: the first time, a warning is shown and the name is
    // forgotten; once the no-scanner message has been shown, the first row is simply selected.
    if (!lastScannerName.isEmpty() && lastIndex == -1) {
        if (!noScannerShown) {
            const QString oldName = lastScannerName;
            lastScannerName.clear();
            QMessageBox::warning(this, tr("warning"),
                                 tr("scanner list was changed could not find a scanner with name：")
                                     + oldName + tr(",please do it again."),
                                 QMessageBox::Ok);
            // Scanned pages stay listed until the user saves or drops them.
            if (!hasUnsavedPages())
                ui->btn_widget_imageprocess_cancel->click();
            else if (combo->currentIndex() < 0 && combo->count() > 0)
                combo->setCurrentIndex(0);
            return;
        }
        combo->setCurrentIndex(0);
        return;
    }
    // The remembered scanner is selected if it is there, otherwise the first row.
    combo->setCurrentIndex(lastIndex == -1 ? 0 : lastIndex);
}

void MainWindow::noAvilableScanner()
{
    // The message is shown at most once per run, through noScannerShown.
    if (noScannerShown)
        return;
    noScannerShown = true;
    QMessageBox::information(this, tr("no avilable scanner"), tr("please try again later"),
                             QMessageBox::Ok);
    // Unsaved pages keep the window open; closing it asks about them.
    if (hasUnsavedPages())
        return;
    QCoreApplication::exit(0);
}

void MainWindow::on_cbx_scanners_currentIndexChanged(int index)
{
    // Guards against a combo row with no matching entry in vDevices, for example -1 while the
    // combo is cleared.
    if (index < 0 || index >= static_cast<int>(vDevices.size()))
        return;
    pScanSDK->CloseDev();
    pScanSDK->OpenDev(vDevices[static_cast<size_t>(index)]);
    // ADF support is read from the newly opened device; OCR support comes from imageprocess and
    // does not depend on the device.
    hasADF = pScanSDK->IsDevHasADF();
    QString version;
    const bool ocr = imageprocess.getOCREnable(version);
    ui->pb_ocr->setEnabled(ocr);
    qDebug() << "is dev support adf:" << (hasADF ? "true" : "false");
    qDebug() << "is dev support ocr:" << (ocr ? "true" : "false");
}

void MainWindow::on_cbx_scanners_currentIndexChanged(const QString& name)
{
    if (ui->cbx_scanners->currentIndex() < 0)
        return;
    const vemo::scanner_ptr scanner = profile.get_scanner(toLocalstdString(name).c_str());
    if (!scanner)
        return;
    // Rebuilds the preset list from four fixed rows taken from policyRows, which must have at
    // least four entries, followed by the scanner's saved presets by name.
    policyCombo->clear();
    for (int row = 0; row < 4; ++row)
        policyCombo->policy_insertItem(row, toLocalQString(policyRows[static_cast<size_t>(row)]));
    for (const vemo::policy_ptr& preset : scanner->policys) {
        if (preset)
            policyCombo->policy_add(toLocalQString(preset->name));
    }
    // Row 3 holds the last configuration; row 0 is used when the scanner has none.
    policyCombo->setCurrentIndex(scanner->last ? 3 : 0);
}
