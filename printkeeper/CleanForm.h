// Head cleaning page: sends the cleaning command, and after a first cleaning
// the re-cleaning command.
#pragma once

#include "BaseForm.h"

class CleanForm : public BaseForm {
    Q_OBJECT
public:
    explicit CleanForm(QWidget* parent = nullptr);

    void InitForm() override;

public slots:
    void OnComboBoxDeviceChanged(int index) override;
    void OnButtonCleanClicked();

private:
    QLabel* m_pLabelHint = nullptr;
    QLabel* m_pLabelPicture = nullptr;
    QPushButton* m_pButtonClean = nullptr;
    bool m_bReClean = false;
};
