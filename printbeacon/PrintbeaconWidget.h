// The tray assistant's window: the tray icon with its menu, the printer
// table, and the workers that keep the shared printer table up to date from
// the status service's files.
#pragma once

#include "BeaconPaths.h"
#include "PrinterInfo.h"

#include <QList>
#include <QMutex>
#include <QSystemTrayIcon>
#include <QWidget>

namespace Ui {
class PrintbeaconWidget;
}

class AppSetting;
class QAction;
class QMenu;
class QThread;
namespace printbeacon {
class TrdDeviceManage;
class TrdGetPrinterStatus;
} // namespace printbeacon

// The printer table shared by the window and every worker, with its lock.
struct SharedPrinterTable {
    QList<stPrinterManager> listPrinterManager;
    QMutex mutex;
};

class PrintbeaconWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThreadWaitMs = 1000;

    explicit PrintbeaconWidget(QWidget* parent = nullptr, const BeaconPaths& paths = BeaconPaths());
    ~PrintbeaconWidget() override;

    static QString GetRemainInkStr(int level);

    AppSetting* SettingWindow() const { return pAppSetting; }
    int StatusWorkerCount() const { return listStatusWorker.size(); }

signals:
    void SgnManageThreadStart();
    void SgnStatusThreadStart();
    void SgnThreadQuit();

public slots:
    void SlotActivatedTrayIcon(QSystemTrayIcon::ActivationReason reason);
    void SlotTrayActionShow();
    void SlotTrayActionUpdateFW();
    void SlotTrayActionSetting();
    void SlotTrayActionExit();
    void SlotUpdatePrinterStatus(int index);
    void SlotUpdatePrinterList();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Shows a tray balloon for 3 seconds.
    virtual void ShowBalloon(const QString& title, const QString& message,
                             QSystemTrayIcon::MessageIcon icon);

private:
    void InitLog();
    void InitLanguage();
    void InitDeviceTable();
    void InitTrayIcon();
    void InitThread();
    void AddStatusWorker(int index);
    bool StopThread(QThread* thread);
    void DebugOutputPrinterInfo();
    void DebugOutputPrinterStatus(int index);

    Ui::PrintbeaconWidget* ui;
    QSystemTrayIcon* pTrayIcon = nullptr;
    QMenu* pTrayMenu = nullptr;
    QAction* pActionShow = nullptr;
    QAction* pActionUpdateFW = nullptr;
    QAction* pActionSetting = nullptr;
    QAction* pActionExit = nullptr;
    QList<printbeacon::TrdGetPrinterStatus*> listStatusWorker;
    QList<QThread*> listStatusThread;
    printbeacon::TrdDeviceManage* pDeviceManage = nullptr;
    QThread* pDeviceThread = nullptr;
    AppSetting* pAppSetting = nullptr;
    // Held apart from the window: a worker whose thread outlives the window
    // keeps using it, so it is then never freed.
    SharedPrinterTable* pPrinterTable;
    int iStatusWorkerCount = 0;
    int iLanguage = 1;
    BeaconPaths m_paths;
};
