// The frame of every tool page: title, printer chooser, back button, the
// printer list, the address check, the message boxes and the command
// exchange with the selected printer.
#pragma once

#include "PrinterInfo.h"

#include <QList>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

class BaseForm : public QWidget {
    Q_OBJECT
public:
    explicit BaseForm(QWidget* parent = nullptr);

    // Prepares the page when it is shown.
    virtual void InitForm() = 0;

    // The printers of the printer list file, in file order.
    static QList<stPrinterInfo> GetPrinterInfo();
    void RefreshDeviceCombobox();
    static bool IsIPValid(const QString& text);
    static int ShowMessageBoxOk(const QString& text);
    static int ShowMessageBoxOkCancel(const QString& text);

    // One datagram to port 9300 of `address` and one reply awaited up to
    // 2 s: 0 sent (`recvLength` -1 when nothing came), -1 not a dotted IPv4
    // address, -2 no socket, -3 not sent whole, -4 no receive time-out.
    int UDPSendRecvData(const QString& address, const unsigned char* send, int sendLength,
                        unsigned char* recv, int recvSize, int* recvLength);

    static void InitStPrinterInfo(stPrinterInfo& info);
    static bool GetPrinterVidPid(const QString& port, int& vid, int& pid);

    static QString PrinterListPath();

signals:
    void SgnChangeForm(int index);

public slots:
    virtual void OnComboBoxDeviceChanged(int index) = 0;
    void OnButtonBackClicked();

protected:
    // The chooser's printer, or nullptr after telling the user to choose one.
    const stPrinterInfo* SelectedPrinter();
    // Sends a cleaning or alignment frame over USB or UDP by the printer's
    // connection; the printer's answer is not examined (over USB a missing
    // one counts as success). True on success; otherwise `message` holds the
    // failure's text.
    bool SendMaintenanceFrame(const stPrinterInfo& printer, const unsigned char* frame,
                              int length, QString& message);

    QLabel* m_pLabelTitle = nullptr;
    QLabel* m_pLabelDevice = nullptr;
    QComboBox* m_pComboBoxDevice = nullptr;
    QPushButton* m_pButtonBack = nullptr;
    QList<stPrinterInfo> m_listPrinterInfo;
};
