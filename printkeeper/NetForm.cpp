/*
 * Builds the network-settings page: an address-mode chooser (DHCP or static) and seven rows of
 * four octet boxes, each row reached through Row. Read sends the network read request over USB,
 * parses the reply with ParseRecvData and fills the form through SetSheetInfo. Set checks every
 * row through GetSheetInfo, builds the write frame with WriteSendData and sends it. Both need a
 * USB printer whose ids are known for its model. The octet boxes are editable only in static mode.
 * InitEdit resets the form to zeros and DHCP at construction, in InitForm and on each printer
 * change.
 */
#include "NetForm.h"

#include "CommandFrames.h"
#include "ExchangeResult.h"
#include "UsbSendRecv.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

NetForm::NetForm(QWidget* parent) : BaseForm(parent)
{
    m_pLabelTitle->setText(QStringLiteral("网络配置"));
    const int x = m_pLabelDevice->x();
    const int y = m_pLabelDevice->y();
    const QSize captionSize = m_pLabelDevice->size();
    const int x2 = m_pComboBoxDevice->x();

    m_pLabelSource = new QLabel(QStringLiteral("IP获取方式"), this);
    m_pLabelSource->setGeometry(QRect(QPoint(x, y + 30), captionSize));
    // The caption order must match Row's order and the stIPInfo field order used by GetSheetInfo
    // and SetSheetInfo.
    static const char* const kCaptions[kRows] = {"IP地址",        "子网掩码",      "网关地址",
                                                 "主DNS服务器",   "辅助DNS服务器", "主WINS服务器",
                                                 "辅助WINS服务器"};
    for (int r = 0; r < kRows; ++r) {
        m_pLabelRows[r] = new QLabel(QString::fromUtf8(kCaptions[r]), this);
        // Rows are 30 px apart from 60 px below the chooser; with the chooser at y 50 they run
        // from 110 to 290.
        m_pLabelRows[r]->setGeometry(QRect(QPoint(x, y + 60 + 30 * r), captionSize));
    }

    m_pComboBoxSource = new QComboBox(this);
    m_pComboBoxSource->setGeometry(x2, y + 30, 120, 20);
    m_pComboBoxSource->addItem(QStringLiteral("DHCP"));
    m_pComboBoxSource->addItem(QStringLiteral("静态"));
    connect(m_pComboBoxSource, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NetForm::OnComboBoxSourceChanged);

    for (int r = 0; r < kRows; ++r) {
        const int rowY = y + 60 + 30 * r;
        // Row returns the member array itself, so writing row[i] fills that member.
        QLineEdit** row = Row(r);
        for (int i = 0; i < 4; ++i) {
            row[i] = new QLineEdit(this);
            // Boxes are 40 px wide on a 50 px pitch, and each dot sits in the 10 px gap after its
            // box.
            row[i]->setGeometry(x2 + 50 * i, rowY, 40, 20);
            // The validator is parented to its box and limits typing to 0 to 255. A box can still
            // be left empty, and it then joins as an empty octet.
            row[i]->setValidator(new QIntValidator(0, 255, row[i]));
            if (i < 3) {
                auto* dot = new QLabel(QStringLiteral("."), this);
                dot->setGeometry(x2 + 43 + 50 * i, rowY, 10, 18);
            }
        }
    }

    const QSize buttonSize = m_pButtonBack->size();
    // The two buttons split the width into three equal gaps at y 320, with the 80 px back-button
    // size.
    const int gap = (width() - 2 * buttonSize.width()) / 3;
    m_pButtonGet = new QPushButton(QStringLiteral("读取"), this);
    m_pButtonGet->setGeometry(QRect(QPoint(gap, y + 270), buttonSize));
    m_pButtonSet = new QPushButton(QStringLiteral("设置"), this);
    m_pButtonSet->setGeometry(
        QRect(QPoint(width() - buttonSize.width() - gap, y + 270), buttonSize));
    connect(m_pButtonGet, &QPushButton::clicked, this, &NetForm::OnButtonGetClicked);
    connect(m_pButtonSet, &QPushButton::clicked, this, &NetForm::OnButtonSetClicked);

    InitEdit();
}

QLineEdit** NetForm::Row(int row)
{
    // r must lie in 0 to kRows - 1; the order matches kCaptions.
    QLineEdit** rows[kRows] = {m_pEditIP,   m_pEditMask,  m_pEditGateway, m_pEditDNS1,
                               m_pEditDNS2, m_pEditWINS1, m_pEditWINS2};
    return rows[row];
}

void NetForm::InitForm()
{
    RefreshDeviceCombobox();
    InitEdit();
}

void NetForm::OnComboBoxDeviceChanged(int)
{
    InitEdit();
}

void NetForm::InitEdit()
{
    for (int r = 0; r < kRows; ++r) {
        for (int i = 0; i < 4; ++i)
            Row(r)[i]->setText(QStringLiteral("0"));
    }
    m_pComboBoxSource->setCurrentIndex(0);
    // Called directly because setCurrentIndex(0) emits nothing when the index is already 0, and
    // the boxes must still be disabled.
    OnComboBoxSourceChanged(0);
}

void NetForm::OnComboBoxSourceChanged(int index)
{
    for (int r = 0; r < kRows; ++r) {
        for (int i = 0; i < 4; ++i)
            Row(r)[i]->setEnabled(index != 0);
    }
}

bool NetForm::GetIPFromEdit(QString& address, QLineEdit** row)
{
    const QString text = QStringList{row[0]->text(), row[1]->text(), row[2]->text(),
                                     row[3]->text()}
                             .join(QLatin1Char('.'));
    if (!IsIPValid(text))
        return false;
    address = text;
    return true;
}

bool NetForm::GetSheetInfo(stIPInfo& info)
{
    // Index 0 is DHCP and 1 is static, the same values ParseRecvData and WriteSendData use.
    info.iMode = m_pComboBoxSource->currentIndex();
    QString* fields[kRows] = {&info.strIP,   &info.strMask,  &info.strGateway, &info.strDNS1,
                              &info.strDNS2, &info.strWINS1, &info.strWINS2};
    bool all = true;
    for (int r = 0; r < kRows; ++r)
        all = GetIPFromEdit(*fields[r], Row(r)) && all;
    return all;
}

bool NetForm::SetIPToEdit(const QString& address, QLineEdit** row)
{
    if (!IsIPValid(address))
        return false;
    // Indexes parts 0 to 3, so any address IsIPValid accepts must split into four parts.
    const QStringList parts = address.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        row[i]->setText(parts[i]);
    return true;
}

bool NetForm::SetSheetInfo(const stIPInfo& info)
{
    // Setting the index emits the change signal, which enables or disables the boxes for the mode.
    m_pComboBoxSource->setCurrentIndex(info.iMode);
    const QString* fields[kRows] = {&info.strIP,   &info.strMask,  &info.strGateway, &info.strDNS1,
                                    &info.strDNS2, &info.strWINS1, &info.strWINS2};
    bool all = true;
    // Every row is tried; a row whose address fails keeps its previous text.
    for (int r = 0; r < kRows; ++r)
        all = SetIPToEdit(*fields[r], Row(r)) && all;
    return all;
}

bool NetForm::SelectedUsbPrinter(stPrinterInfo& printer, int& vid, int& pid)
{
    const stPrinterInfo* selected = SelectedPrinter();
    if (!selected)
        return false;
    printer = *selected;
    // The network settings are exchanged only over USB.
    if (printer.iConnectType != CONNECT_USB) {
        ShowMessageBoxOk(QStringLiteral("请选择通过USB连接的打印机进行操作！"));
        return false;
    }
    if (!GetPrinterVidPid(printer.strPort, vid, pid)) {
        ShowMessageBoxOk(ToolMessage::ModelNotSupported());
        return false;
    }
    return true;
}

void NetForm::OnButtonGetClicked()
{
    stPrinterInfo printer;
    int vid = 0;
    int pid = 0;
    if (!SelectedUsbPrinter(printer, vid, pid))
        return;
    unsigned char reply[c_iNetReplySize] = {};
    int received = 0;
    const int rc = USBSendRecvData(vid, pid, printer.strPort, CommandFrame::kNetReadRequest,
                                   sizeof CommandFrame::kNetReadRequest, reply, sizeof reply,
                                   &received);
    // Unlike SendMaintenanceFrame, UsbNoReply fails here, because the reply's contents are needed.
    if (rc != ExchangeResult::Ok) {
        ShowMessageBoxOk(ToolMessage::ForResult(ExchangeKind::ToolUsb, rc));
        return;
    }
    stIPInfo info;
    // ParseRecvData leaves `info` as constructed when the reply does not parse.
    if (!ParseRecvData(reply, received, &info)) {
        ShowMessageBoxOk(QStringLiteral("获取数据失败，请稍后重试！"));
        return;
    }
    // Rows whose received address fails the check keep their previous text; the result is ignored.
    SetSheetInfo(info);
}

void NetForm::OnButtonSetClicked()
{
    stPrinterInfo printer;
    int vid = 0;
    int pid = 0;
    if (!SelectedUsbPrinter(printer, vid, pid))
        return;
    stIPInfo info;
    // A single bad row rejects the whole write.
    if (!GetSheetInfo(info)) {
        ShowMessageBoxOk(QStringLiteral("不正确的地址格式！"));
        return;
    }
    unsigned char frame[CommandFrame::kNetWriteLength];
    int length = 0;
    // The addresses have already passed IsIPValid in GetSheetInfo, so WriteSendData's result is
    // ignored.
    WriteSendData(info, frame, &length);
    unsigned char reply[c_iNetReplySize] = {};
    int received = 0;
    const int rc = USBSendRecvData(vid, pid, printer.strPort, frame, length, reply, sizeof reply,
                                   &received);
    // Only the result code decides the message; the reply bytes are not examined.
    ShowMessageBoxOk(rc == ExchangeResult::Ok ? QStringLiteral("设置成功，请等待打印机完成重连！")
                             : ToolMessage::ForResult(ExchangeKind::ToolUsb, rc));
}
