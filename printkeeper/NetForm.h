// Network settings page: reads a USB printer's address mode and seven IPv4
// addresses into the form and writes the form back.
#pragma once

#include "BaseForm.h"
#include "NetSettingsFrame.h"

class QLineEdit;

class NetForm : public BaseForm {
    Q_OBJECT
public:
    explicit NetForm(QWidget* parent = nullptr);

    void InitForm() override;
    void InitEdit();

    bool GetIPFromEdit(QString& address, QLineEdit** row);
    bool GetSheetInfo(stIPInfo& info);
    bool SetIPToEdit(const QString& address, QLineEdit** row);
    bool SetSheetInfo(const stIPInfo& info);

    static constexpr int kRows = 7;

public slots:
    void OnComboBoxDeviceChanged(int index) override;
    void OnComboBoxSourceChanged(int index);
    void OnButtonGetClicked();
    void OnButtonSetClicked();

private:
    // The selected USB printer's ids, or false after telling the user why not.
    bool SelectedUsbPrinter(stPrinterInfo& printer, int& vid, int& pid);
    QLineEdit** Row(int row);

    QLabel* m_pLabelSource = nullptr;
    QLabel* m_pLabelRows[kRows] = {};
    QComboBox* m_pComboBoxSource = nullptr;
    QLineEdit* m_pEditIP[4] = {};
    QLineEdit* m_pEditMask[4] = {};
    QLineEdit* m_pEditGateway[4] = {};
    QLineEdit* m_pEditDNS1[4] = {};
    QLineEdit* m_pEditDNS2[4] = {};
    QLineEdit* m_pEditWINS1[4] = {};
    QLineEdit* m_pEditWINS2[4] = {};
    QPushButton* m_pButtonGet = nullptr;
    QPushButton* m_pButtonSet = nullptr;
};
