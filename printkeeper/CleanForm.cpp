/*
 * Builds the head-cleaning page: a reference picture of the check page, a three-line hint and one
 * button that sends a cleaning frame to the chosen printer. m_bReClean chooses the frame. The
 * first successful send switches it to the re-cleaning frame and relabels the button. Choosing
 * another printer switches it back. InitForm only reloads the printer list.
 */
#include "CleanForm.h"

#include "CommandFrames.h"

#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>

CleanForm::CleanForm(QWidget* parent) : BaseForm(parent)
{
    m_pLabelTitle->setText(QStringLiteral("清洁模式"));

    const QPixmap picture(QStringLiteral("://Resource/clean_1.png"));
    const int pictureWidth = 270;
    int pictureHeight = 0;
    // The picture keeps its aspect ratio at 270 px wide; a missing picture gives height 0 rather
    // than a division by zero.
    if (!picture.isNull() && picture.height() > 0)
        pictureHeight = int(float(pictureWidth) / (float(picture.width()) / float(picture.height())));
    m_pLabelHint = new QLabel(this);
    m_pLabelPicture = new QLabel(this);
    m_pLabelPicture->setGeometry((width() - pictureWidth) / 2, 70, pictureWidth, pictureHeight);
    m_pLabelPicture->setPixmap(picture);
    m_pLabelPicture->setScaledContents(true);
    m_pLabelPicture->setAlignment(Qt::AlignCenter);

    // The hint starts just below the picture; with a zero-height picture bottom() is 69, so the
    // hint starts at 70. Its height is three chooser rows, one per hint line.
    m_pLabelHint->setGeometry(0, m_pLabelPicture->geometry().bottom() + 1, width(),
                              3 * m_pLabelDevice->height());
    m_pLabelHint->setAlignment(Qt::AlignCenter);
    m_pLabelHint->setText(QStringLiteral("点击“清洗”按钮，发送清洗任务。") + "\r\n"
                          + QStringLiteral("若检测页面与此图页面更接近，图案较为完整，则清洁完成；")
                          + "\r\n"
                          + QStringLiteral("若图案出现残缺，请单击“重新清洗”，直至检测图案与此图页面相似。"));

    m_pButtonClean = new QPushButton(QStringLiteral("清洗"), this);
    // The button has the back button's size, is centred horizontally and sits at y 325.
    m_pButtonClean->setGeometry(QRect(QPoint((width() - m_pButtonBack->width()) / 2, 325),
                                      m_pButtonBack->size()));
    connect(m_pButtonClean, &QPushButton::clicked, this, &CleanForm::OnButtonCleanClicked);
}

void CleanForm::InitForm()
{
    RefreshDeviceCombobox();
}

void CleanForm::OnComboBoxDeviceChanged(int)
{
    m_pButtonClean->setText(QStringLiteral("清洗"));
    // Runs on every chooser change, including those caused by RefreshDeviceCombobox, so a new
    // printer always starts with the plain cleaning frame.
    m_bReClean = false;
}

void CleanForm::OnButtonCleanClicked()
{
    const stPrinterInfo* selected = SelectedPrinter();
    if (!selected)
        return;
    const stPrinterInfo printer = *selected;
    if (ShowMessageBoxOkCancel(QStringLiteral("清洁前请确认打印机电源已打开并与计算机已连接，"
                                              "在纸盒放入A4或Letter尺寸的普通纸"))
        != QMessageBox::Ok)
        return;
    // The plain frame goes first; after a successful send the re-cleaning frame is used.
    const unsigned char* frame =
        m_bReClean ? CommandFrame::kHeadReCleaning : CommandFrame::kHeadCleaning;
    const int length = m_bReClean ? int(sizeof CommandFrame::kHeadReCleaning)
                                  : int(sizeof CommandFrame::kHeadCleaning);
    QString message;
    // A failed send keeps the current mode, and `message` then holds the failure text.
    if (SendMaintenanceFrame(printer, frame, length, message)) {
        m_bReClean = true;
        m_pButtonClean->setText(QStringLiteral("重新清洗"));
        message = QStringLiteral("清洁任务已发送，请查看打印机，在清洁完成前，请勿执行其他动作。");
    }
    ShowMessageBoxOk(message);
}
