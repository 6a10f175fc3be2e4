// The firmware updater's window: the USB printers of the printer list, the
// firmware file, and the update with up to three attempts.
#pragma once

#include "PrinterInfo.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class Widget;
}

class Widget : public QWidget {
    Q_OBJECT
public:
    explicit Widget(QWidget* parent = nullptr);
    ~Widget() override;

    void InitUI();
    void InitDeviceTable();
    void RefreshDeviceTable();

    static QList<stPrinterInfo> GetPrinterInfo();
    static bool GetPrinterVidPid(const QString& model, int& vid, int& pid);
    // Reads the whole regular file at `path` into `data`. False (nothing
    // kept) when the file cannot be opened, is not a regular file, is empty,
    // is larger than an int can count, or cannot be read whole.
    static bool CheckFWFile(const QString& path, std::unique_ptr<char[]>& data, int& size);
    static int ShowMessageBoxOk(const QString& text);
    static int ShowMessageBoxOkCancel(const QString& text);

    static QString ConfigDir();

    Ui::Widget* Form() const { return ui; }

private slots:
    void on_buttonOK_clicked();
    void on_buttonBrowse_clicked();
    void on_buttonRefresh_clicked();

private:
    Ui::Widget* ui;
    QList<stPrinterInfo> m_listPrinterInfo;
};
