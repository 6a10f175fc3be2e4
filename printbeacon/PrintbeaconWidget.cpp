#include "PrintbeaconWidget.h"

#include "AppSetting.h"
#include "RowTexts.h"
#include "TrdDeviceManage.h"
#include "TrdGetPrinterStatus.h"
#include "UtilLanguageCtrl.h"
#include "UtilLog.h"
#include "WindowFrame.h"
#include "ui_PrintbeaconWidget.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>

using printbeacon::TrdDeviceManage;
using printbeacon::TrdGetPrinterStatus;

namespace {

const char* const kTitle = "岚栖喷墨打印机助手";
constexpr int kBalloonMs = 3000;

} // namespace

PrintbeaconWidget::PrintbeaconWidget(QWidget* parent, const BeaconPaths& paths)
    : QWidget(parent),
      ui(new Ui::PrintbeaconWidget),
      pPrinterTable(new SharedPrinterTable),
      m_paths(paths)
{
    Q_INIT_RESOURCE(printbeacon);
    if (objectName().isEmpty())
        setObjectName("PrintbeaconWidget");
    ui->setupUi(this);
    setWindowIcon(QIcon(":/Icon/Resource/Vemo.png"));
    FixWindowFrame(this);
    setWindowTitle(QString::fromUtf8(kTitle));

    pAppSetting = new AppSetting(nullptr, m_paths);

    iStatusWorkerCount = 0;
    InitLog();
    InitLanguage();
    InitDeviceTable();
    InitTrayIcon();
    InitThread();
}

PrintbeaconWidget::~PrintbeaconWidget()
{
    // Normally the tray menu's exit has set the quit flags already; setting
    // them again makes sure no loop outlives the window.
    emit SgnThreadQuit();

    bool allStopped = StopThread(pDeviceThread);
    if (!pDeviceThread->isRunning()) {
        delete pDeviceManage;
        delete pDeviceThread;
    }
    for (int i = 0; i < listStatusThread.size(); ++i) {
        QThread* thread = listStatusThread[i];
        allStopped = StopThread(thread) && allStopped;
        if (!thread->isRunning()) {
            delete listStatusWorker[i];
            delete thread;
        }
    }
    if (allStopped)
        delete pPrinterTable;
    delete ui;
    // The settings window goes with the tray window, at the end of the program.
    delete pAppSetting;
}

bool PrintbeaconWidget::StopThread(QThread* thread)
{
    thread->quit();
    return thread->wait(kThreadWaitMs);
}

void PrintbeaconWidget::InitLog()
{
    SetLogEnable(false);
}

void PrintbeaconWidget::InitLanguage()
{
    iLanguage = LANGUAGE_CHINESE;
}

void PrintbeaconWidget::InitDeviceTable()
{
    QTableWidget* table = ui->tableDeviceManage;
    table->setColumnCount(4);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionsClickable(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setHorizontalHeaderLabels({QStringLiteral("打印机名称"), QStringLiteral("连接方式"),
                                      QStringLiteral("剩余墨水量"), QStringLiteral("状态")});
    const int widths[] = {120, 150, 345, 185};
    for (int i = 0; i < 4; ++i)
        table->setColumnWidth(i, widths[i]);
}

void PrintbeaconWidget::InitTrayIcon()
{
    pTrayIcon = new QSystemTrayIcon(QIcon(":/Icon/Resource/Vemo.png"), this);
    pTrayIcon->setToolTip(QString::fromUtf8(kTitle));
    connect(pTrayIcon, &QSystemTrayIcon::activated, this, &PrintbeaconWidget::SlotActivatedTrayIcon);

    pActionShow = new QAction(QStringLiteral("显示主界面"), this);
    pActionUpdateFW = new QAction(QStringLiteral("打印机更新助手"), this);
    pActionSetting = new QAction(QStringLiteral("设置"), this);
    pActionExit = new QAction(QStringLiteral("退出"), this);
    connect(pActionShow, &QAction::triggered, this, &PrintbeaconWidget::SlotTrayActionShow);
    connect(pActionUpdateFW, &QAction::triggered, this, &PrintbeaconWidget::SlotTrayActionUpdateFW);
    connect(pActionSetting, &QAction::triggered, this, &PrintbeaconWidget::SlotTrayActionSetting);
    connect(pActionExit, &QAction::triggered, this, &PrintbeaconWidget::SlotTrayActionExit);

    pTrayMenu = new QMenu(this);
    pTrayMenu->addAction(pActionShow);
    pTrayMenu->addAction(pActionUpdateFW);
    pTrayMenu->addAction(pActionSetting);
    pTrayMenu->addAction(pActionExit);
    pTrayIcon->setContextMenu(pTrayMenu);
    pTrayIcon->show();
}

void PrintbeaconWidget::InitThread()
{
    pDeviceManage = new TrdDeviceManage();
    pDeviceThread = new QThread();
    pDeviceManage->SetPaths(m_paths);
    pDeviceManage->moveToThread(pDeviceThread);
    pDeviceThread->start(QThread::InheritPriority);
    pDeviceManage->Init(&pPrinterTable->listPrinterManager, &pPrinterTable->mutex);

    connect(this, &PrintbeaconWidget::SgnManageThreadStart, pDeviceManage,
            &TrdDeviceManage::SlotTaskStart, Qt::QueuedConnection);
    // The worker's loop never returns to its thread's event loop: the quit
    // request sets its flag directly.
    connect(this, &PrintbeaconWidget::SgnThreadQuit, pDeviceManage,
            &TrdDeviceManage::SlotThreadQuit, Qt::DirectConnection);
    connect(pDeviceManage, &TrdDeviceManage::SgnUpdatePrinterList, this,
            &PrintbeaconWidget::SlotUpdatePrinterList, Qt::QueuedConnection);
    emit SgnManageThreadStart();
}

void PrintbeaconWidget::AddStatusWorker(int index)
{
    auto* worker = new TrdGetPrinterStatus();
    auto* thread = new QThread();
    worker->SetPaths(m_paths);
    worker->moveToThread(thread);
    thread->start(QThread::InheritPriority);
    worker->Init(index, &pPrinterTable->listPrinterManager, &pPrinterTable->mutex);
    connect(this, &PrintbeaconWidget::SgnStatusThreadStart, worker,
            &TrdGetPrinterStatus::SlotTaskStart, Qt::QueuedConnection);
    connect(this, &PrintbeaconWidget::SgnThreadQuit, worker, &TrdGetPrinterStatus::SlotThreadQuit,
            Qt::DirectConnection);
    connect(worker, &TrdGetPrinterStatus::SgnUpdatePrinterStatus, this,
            &PrintbeaconWidget::SlotUpdatePrinterStatus, Qt::QueuedConnection);
    emit SgnStatusThreadStart();
    // A started worker never returns to its thread's event loop, so a later
    // start queued to it would stay there for good: only the new worker
    // hears this one.
    disconnect(this, &PrintbeaconWidget::SgnStatusThreadStart, worker,
               &TrdGetPrinterStatus::SlotTaskStart);
    listStatusWorker.append(worker);
    listStatusThread.append(thread);
}

QString PrintbeaconWidget::GetRemainInkStr(int level)
{
    return ::GetRemainInkStr(level);
}

void PrintbeaconWidget::SlotUpdatePrinterList()
{
    struct RowInfo {
        QString name;
        int connectType;
        QString port;
    };
    QList<RowInfo> rows;
    {
        QMutexLocker lock(&pPrinterTable->mutex);
        for (const stPrinterManager& row : pPrinterTable->listPrinterManager)
            rows.append({row.stInfo.strName, row.stInfo.iConnectType, row.stInfo.strPort});
    }
    const int n = rows.size();

    QTableWidget* table = ui->tableDeviceManage;
    table->clearContents();
    table->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        table->setItem(i, 0, new QTableWidgetItem(rows[i].name));
        table->setItem(i, 1, new QTableWidgetItem(ConnectionText(rows[i].connectType, rows[i].port)));
        table->setItem(i, 2, new QTableWidgetItem(NewRowInkText()));
        table->setItem(i, 3, new QTableWidgetItem(
                                 c_strStatusLanguageText[PRINTER_STATUS_OFFLINE][iLanguage]));
    }

    for (int index = iStatusWorkerCount; index < n; ++index)
        AddStatusWorker(index);
    iStatusWorkerCount = qMax(iStatusWorkerCount, n);
    DebugOutputPrinterInfo();
}

void PrintbeaconWidget::SlotUpdatePrinterStatus(int index)
{
    QTableWidget* table = ui->tableDeviceManage;
    if (index < 0 || index >= table->rowCount())
        return;
    QString name;
    stPrinterState state;
    {
        QMutexLocker lock(&pPrinterTable->mutex);
        if (index >= pPrinterTable->listPrinterManager.size())
            return;
        const stPrinterManager& row = pPrinterTable->listPrinterManager.at(index);
        name = row.stInfo.strName;
        state = row.stState;
    }

    table->setItem(index, 2, new QTableWidgetItem(InkText(state)));
    const StatusReport report = DescribeStatus(state, iLanguage);
    if (report.balloon)
        ShowBalloon(name, report.balloonText,
                    report.critical ? QSystemTrayIcon::Critical : QSystemTrayIcon::Warning);
    table->setItem(index, 3, new QTableWidgetItem(report.cellText));
    DebugOutputPrinterStatus(index);
}

void PrintbeaconWidget::ShowBalloon(const QString& title, const QString& message,
                                    QSystemTrayIcon::MessageIcon icon)
{
    pTrayIcon->showMessage(title, message, icon, kBalloonMs);
}

void PrintbeaconWidget::SlotActivatedTrayIcon(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger)
        SlotTrayActionShow();
}

void PrintbeaconWidget::SlotTrayActionShow()
{
    if (isActiveWindow())
        return;
    setWindowFlags(WindowFlagsWithoutMaximise());
    showNormal();
    raise();
    activateWindow();
}

void PrintbeaconWidget::SlotTrayActionUpdateFW()
{
    QProcess::startDetached(m_paths.updaterProgram(), QStringList());
}

void PrintbeaconWidget::SlotTrayActionSetting()
{
    pAppSetting->show();
}

void PrintbeaconWidget::SlotTrayActionExit()
{
    pAppSetting->close();
    hide();
    pTrayIcon->hide();
    emit SgnThreadQuit();
    QApplication::quit();
}

void PrintbeaconWidget::closeEvent(QCloseEvent* event)
{
    hide();
    event->ignore();
}

void PrintbeaconWidget::changeEvent(QEvent*)
{
    // State changes are left alone.
}

void PrintbeaconWidget::DebugOutputPrinterInfo()
{
    QList<stPrinterManager> rows;
    {
        QMutexLocker lock(&pPrinterTable->mutex);
        rows = pPrinterTable->listPrinterManager;
    }
    LOG_WRITE("printer count: %d", rows.size());
    for (const stPrinterManager& row : rows) {
        LOG_WRITE("printer %s (%s) model %s connect type %d",
                  row.stInfo.strName.toLocal8Bit().constData(),
                  row.stInfo.strPort.toLocal8Bit().constData(),
                  row.stInfo.enType.toLocal8Bit().constData(), row.stInfo.iConnectType);
    }
}

void PrintbeaconWidget::DebugOutputPrinterStatus(int index)
{
    stPrinterState state;
    {
        QMutexLocker lock(&pPrinterTable->mutex);
        if (index < 0 || index >= pPrinterTable->listPrinterManager.size())
            return;
        state = pPrinterTable->listPrinterManager.at(index).stState;
    }
    LOG_WRITE("serial number: %s", state.strPrinterSerialNumber.toLocal8Bit().constData());
    LOG_WRITE("status: %d", state.enCurrentStatus);
    LOG_WRITE("firmware: %s", state.strFWVersion.toLocal8Bit().constData());
    LOG_WRITE("vendor: %s", state.strVenderName.toLocal8Bit().constData());
    LOG_WRITE("product: %s", state.strProductName.toLocal8Bit().constData());
    for (enErrorStatus error : state.listError)
        LOG_WRITE("error: %d", int(error));
    for (enErrorStatus warning : state.listWarning)
        LOG_WRITE("warning: %d", int(warning));
    LOG_WRITE("ink black %llu cyan %llu magenta %llu yellow %llu",
              static_cast<unsigned long long>(state.dwBlackInkRemainer),
              static_cast<unsigned long long>(state.dwBlueInkRemainer),
              static_cast<unsigned long long>(state.dwRedInkRemainer),
              static_cast<unsigned long long>(state.dwYellowInkRemainer));
}
