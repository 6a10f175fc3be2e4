// Head alignment page: prints the alignment page, takes the user's choice
// for each of nine patterns and sends the results.
#pragma once

#include "BaseForm.h"
#include "CommandFrames.h"

class QSpinBox;

class AlignmentForm : public BaseForm {
    Q_OBJECT
public:
    explicit AlignmentForm(QWidget* parent = nullptr);

    void InitForm() override;
    // false: the print state; true: the results state (spin boxes reset to 0).
    void SetAlignmentEnable(bool enable);

    static constexpr int kPatterns = CommandFrame::kAlignmentPatterns;

public slots:
    void OnComboBoxDeviceChanged(int index) override;
    void OnButtonPrintClicked();
    void OnButtonFinishClicked();

private:
    QLabel* m_pLabelResultHint = nullptr;
    QLabel* m_pLabelPrintHint = nullptr;
    QLabel* m_pLabelNumber[kPatterns] = {};
    QLabel* m_pLabelSample[kPatterns] = {};
    QSpinBox* m_pSpinBox[kPatterns] = {};
    QPushButton* m_pButtonPrint = nullptr;
    QPushButton* m_pButtonFinish = nullptr;
};
