// The settings window: one check box for starting the tray assistant at
// login. The setting is on exactly while the autostart entry exists in the
// user's autostart folder.
#pragma once

#include "BeaconPaths.h"

#include <QWidget>

namespace Ui {
class AppSetting;
}

class AppSetting : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kEntryName = "vemo-t580-tool-autostart.desktop";

    explicit AppSetting(QWidget* parent = nullptr, const BeaconPaths& paths = BeaconPaths());
    ~AppSetting() override;

    bool ReadAutoStartOption();
    void InitOption();
    void SaveOption();
    bool SaveAutoStartOption(bool on);

    // home/.config/autostart/<entry> and <program folder>/<entry>.
    QString AutoStartEntryPath() const;
    QString AutoStartSourcePath() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();

private:
    QString AutoStartDir() const;

    Ui::AppSetting* ui;
    BeaconPaths m_paths;
};
