/*
 * Builds the head-alignment page on top of BaseForm and runs it in two states that
 * SetAlignmentEnable switches between. In the print state the user sends the alignment-pattern
 * frame. In the results state a numbered sample picture and a spin box per pattern collect the
 * user's picks. A successful print switches to the results state and locks the printer chooser. A
 * successful finish packs the spin-box values through CommandFrame::BuildAlignmentResult, sends
 * them to the same printer and returns to the print state. InitForm and a printer change also
 * return to the print state.
 */
#include "AlignmentForm.h"


#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>

AlignmentForm::AlignmentForm(QWidget* parent) : BaseForm(parent)
{
    m_pLabelTitle->setText(QStringLiteral("校准"));
    const int w = width();

    m_pLabelResultHint =
        new QLabel(QStringLiteral("对照打印校准页面，选择校准样本中最符合图示图形的号码"), this);
    m_pLabelResultHint->setGeometry(0, 75, w, 26);
    m_pLabelResultHint->setAlignment(Qt::AlignCenter);
    m_pLabelPrintHint = new QLabel(
        QStringLiteral("校准前请确认打印机电源已打开并与计算机已连接，") + "\r\n"
            + QStringLiteral("在纸盒放入A4或Letter尺寸的普通纸，然后单击“打印校准页”。"),
        this);
    // Both hints sit at y 75 and never show together, because SetAlignmentEnable always sets them
    // to opposite visibility.
    m_pLabelPrintHint->setGeometry(0, 75, w, 52);
    m_pLabelPrintHint->setAlignment(Qt::AlignCenter);

    const int rowHeight = m_pLabelDevice->height();
    for (int i = 0; i < kPatterns; ++i) {
        // Rows are 35 px apart from y 110, so the ninth pattern (i = 8) lands at 390, above the
        // buttons at 415.
        const int y = 110 + 35 * i;
        const QPixmap picture(QStringLiteral(":/Resource/alignment_%1.png").arg(i + 1));
        const int pictureWidth = 64;
        int pictureHeight = 0;
        // The label height keeps the picture's aspect ratio at 64 px wide; a 128×32 picture gives
        // 64 / 4 = 16. A missing picture leaves a zero-height label instead of dividing by zero.
        if (!picture.isNull() && picture.height() > 0)
            pictureHeight =
                int(float(pictureWidth) / (float(picture.width()) / float(picture.height())));
        // Centres the row of number, picture and spin box; at the page's 400 px width h = (400 -
        // 64 - 114) / 2 = 111.
        const int h = (w - pictureWidth - 114) / 2;

        m_pLabelNumber[i] = new QLabel(QStringLiteral("#%1").arg(i + 1), this);
        m_pLabelNumber[i]->setGeometry(h, y, 16, rowHeight);
        m_pLabelSample[i] = new QLabel(this);
        m_pLabelSample[i]->setGeometry(h + 32, y - 2, pictureWidth, pictureHeight);
        m_pLabelSample[i]->setPixmap(picture);
        m_pLabelSample[i]->setScaledContents(true);
        m_pLabelSample[i]->setAlignment(Qt::AlignCenter);
        m_pSpinBox[i] = new QSpinBox(this);
        m_pSpinBox[i]->setGeometry(h + pictureWidth + 64, y, 54, rowHeight);
        // The first pattern accepts -12 to 12 and every other pattern -6 to 6.
        const int limit = i == 0 ? 12 : 6;
        m_pSpinBox[i]->setRange(-limit, limit);
        m_pSpinBox[i]->setSingleStep(1);
    }

    const int b = m_pButtonBack->width();
    // Two buttons with three equal gaps: with 80 px buttons the gap is (400 - 160) / 3 = 80, so
    // back sits at x 80 and print at 240.
    const int gap = (w - 2 * b) / 3;
    m_pButtonBack->move(gap, m_pButtonBack->y());
    m_pButtonPrint = new QPushButton(QStringLiteral("打印校准页"), this);
    m_pButtonPrint->setGeometry(QRect(QPoint(w - b - gap, m_pButtonBack->y()), m_pButtonBack->size()));
    m_pButtonFinish = new QPushButton(QStringLiteral("完成校准"), this);
    // Finish takes the print button's place; only one of the two is visible at a time.
    m_pButtonFinish->setGeometry(m_pButtonPrint->geometry());
    connect(m_pButtonPrint, &QPushButton::clicked, this, &AlignmentForm::OnButtonPrintClicked);
    connect(m_pButtonFinish, &QPushButton::clicked, this, &AlignmentForm::OnButtonFinishClicked);

    // The page starts in the print state.
    SetAlignmentEnable(false);
}

void AlignmentForm::SetAlignmentEnable(bool enable)
{
    m_pLabelPrintHint->setVisible(!enable);
    m_pButtonPrint->setVisible(!enable);
    m_pLabelResultHint->setVisible(enable);
    for (int i = 0; i < kPatterns; ++i) {
        m_pLabelNumber[i]->setVisible(enable);
        m_pLabelSample[i]->setVisible(enable);
        m_pSpinBox[i]->setVisible(enable);
        // Each time the results state opens, every pick starts from 0, so values from an earlier
        // round never carry over.
        if (enable)
            m_pSpinBox[i]->setValue(0);
    }
    m_pButtonFinish->setVisible(enable);
    // Locking the chooser in the results state keeps the results going to the printer that printed
    // the pattern.
    m_pComboBoxDevice->setEnabled(!enable);
}

void AlignmentForm::InitForm()
{
    RefreshDeviceCombobox();
    SetAlignmentEnable(false);
}

void AlignmentForm::OnComboBoxDeviceChanged(int)
{
    SetAlignmentEnable(false);
}

void AlignmentForm::OnButtonPrintClicked()
{
    const stPrinterInfo* selected = SelectedPrinter();
    if (!selected)
        return;
    // The entry is copied before the modal confirmation, and the send uses the copy.
    const stPrinterInfo printer = *selected;
    if (ShowMessageBoxOkCancel(QStringLiteral("校准前请确认打印机电源已打开并与计算机已连接，"
                                              "在纸盒放入A4或Letter尺寸的普通纸"))
        != QMessageBox::Ok)
        return;
    QString message;
    const bool sent = SendMaintenanceFrame(printer, CommandFrame::kAlignmentPattern,
                                           sizeof CommandFrame::kAlignmentPattern, message);
    // On failure `message` already holds SendMaintenanceFrame's failure text; only success
    // replaces it with the instruction.
    if (sent)
        message = QStringLiteral("校准任务已发送，请查看打印机，在校准完成前，请勿执行其他动作。");
    ShowMessageBoxOk(message);
    if (sent)
        SetAlignmentEnable(true);
}

void AlignmentForm::OnButtonFinishClicked()
{
    int results[kPatterns];
    for (int i = 0; i < kPatterns; ++i) {
        results[i] = m_pSpinBox[i]->value();
        // The scaling here only feeds the debug log. It mirrors BuildAlignmentResult's factors:
        // the ninth pattern uses 512 and the others use 8, so a pick of -3 on the ninth logs
        // -1536.
        const int factor = i == 8 ? 512 : 8;
        qDebug() << "result:" << results[i] * factor;
        qDebug() << "m_pSpinBox[i]->value():" << results[i];
    }
    unsigned char frame[CommandFrame::kAlignmentResultLength];
    // BuildAlignmentResult puts the picks into wire order and applies the scale factors.
    CommandFrame::BuildAlignmentResult(results, frame);

    // The chooser is locked since the pattern was printed, so its printer is
    // still the one selected then.
    const stPrinterInfo* selected = SelectedPrinter();
    if (!selected)
        return;
    const stPrinterInfo printer = *selected;
    QString message;
    const bool sent = SendMaintenanceFrame(printer, frame, sizeof frame, message);
    if (sent)
        message = QStringLiteral("已完成校准。");
    ShowMessageBoxOk(message);
    // On failure the page stays in the results state with the picks intact, so Finish can be
    // pressed again.
    if (sent)
        SetAlignmentEnable(false);
}
