/*
 * Gives every tool page its common frame: a title, a printer chooser and a back button on a
 * 400×455 page. RefreshDeviceCombobox fills m_listPrinterInfo and the chooser in the same order,
 * so SelectedPrinter can turn the chooser index back into a list entry. SendMaintenanceFrame picks
 * USB or UDP from the entry's connection type and turns a failing result code into a message.
 * Message boxes share one title. Subclasses implement InitForm and OnComboBoxDeviceChanged; the
 * back button asks for form 0.
 */
#include "BaseForm.h"

#include "InstallLayout.h"
#include "UtilPrinterList.h"

#include "PrinterRequest.h"
#include "ExchangeResult.h"
#include "MessageBoxes.h"
#include "UsbSendRecv.h"
#include "UtilUdpExchange.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// How long a UDP exchange waits for the printer's reply.
constexpr int kUdpReplyTimeoutMs = 2000;
// Size of the reply buffer for both USB and UDP maintenance exchanges; the reply bytes are read
// into it but never inspected.
constexpr int kReplySize = 1024;

QString boxTitle()
{
    return QStringLiteral("岚栖喷墨打印工具");
}

} // namespace

BaseForm::BaseForm(QWidget* parent) : QWidget(parent)
{
    resize(400, 455);
    m_pLabelTitle = new QLabel(this);
    m_pLabelTitle->setGeometry(10, 10, 150, 26);
    // 15 points at 96 dpi, in pixels like the window's other texts.
    QFont titleFont = m_pLabelTitle->font();
    titleFont.setPixelSize(20);
    m_pLabelTitle->setFont(titleFont);

    m_pLabelDevice = new QLabel(QStringLiteral("打印机名称"), this);
    m_pLabelDevice->setGeometry(35, 50, 115, 18);

    m_pComboBoxDevice = new QComboBox(this);
    m_pComboBoxDevice->setGeometry(150, 50, 220, 20);
    connect(m_pComboBoxDevice, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &BaseForm::OnComboBoxDeviceChanged);

    m_pButtonBack = new QPushButton(QStringLiteral("返回"), this);
    // Centred on the page: (400 - 80) / 2 = 160.
    m_pButtonBack->setGeometry((width() - 80) / 2, 415, 80, 26);
    connect(m_pButtonBack, &QPushButton::clicked, this, &BaseForm::OnButtonBackClicked);
}

void BaseForm::OnButtonBackClicked()
{
    // Requests form 0; HomeForm uses 1 to 3 for the tool pages.
    emit SgnChangeForm(0);
}

QString BaseForm::PrinterListPath()
{
    return QString::fromLatin1(layout::kPrinterListPath);
}

QList<stPrinterInfo> BaseForm::GetPrinterInfo()
{
    return ReadPrinterList(PrinterListPath());
}

void BaseForm::RefreshDeviceCombobox()
{
    m_listPrinterInfo = GetPrinterInfo();
    m_pComboBoxDevice->clear();
    // Items are added in list order, so a chooser index is also an index into m_listPrinterInfo,
    // which SelectedPrinter relies on.
    for (const stPrinterInfo& info : m_listPrinterInfo)
        m_pComboBoxDevice->addItem(info.strName);
    // With an empty list there is no item 0, and SelectedPrinter later rejects the chooser's
    // index.
    m_pComboBoxDevice->setCurrentIndex(0);
}

bool BaseForm::IsIPValid(const QString& text)
{
    return ParseDottedIPv4(text);
}

int BaseForm::ShowMessageBoxOk(const QString& text)
{
    return ::ShowMessageBoxOk(boxTitle(), text);
}

int BaseForm::ShowMessageBoxOkCancel(const QString& text)
{
    return ::ShowMessageBoxOkCancel(boxTitle(), text, QStringLiteral("QLabel{width:200px}"));
}

int BaseForm::UDPSendRecvData(const QString& address, const unsigned char* send, int sendLength,
                              unsigned char* recv, int recvSize, int* recvLength)
{
    return UdpSendRecvData(address, PrinterRequest::kStatusPort, send, sendLength, recv, recvSize,
                           recvLength, kUdpReplyTimeoutMs);
}

void BaseForm::InitStPrinterInfo(stPrinterInfo& info)
{
    ::InitStPrinterInfo(info);
}

bool BaseForm::GetPrinterVidPid(const QString& port, int& vid, int& pid)
{
    return ::GetPrinterVidPid(port, vid, pid, c_stModelRowsMaintenance);
}

const stPrinterInfo* BaseForm::SelectedPrinter()
{
    const int index = m_pComboBoxDevice->currentIndex();
    // Covers an empty chooser (index -1) and any index past the list.
    if (index < 0 || index >= m_listPrinterInfo.size()) {
        ShowMessageBoxOk(ToolMessage::NoPrinterSelected());
        return nullptr;
    }
    // The pointer aims into m_listPrinterInfo and stays valid only until RefreshDeviceCombobox
    // replaces the list, so callers copy the entry.
    return &m_listPrinterInfo[index];
}

bool BaseForm::SendMaintenanceFrame(const stPrinterInfo& printer, const unsigned char* frame,
                                    int length, QString& message)
{
    unsigned char reply[kReplySize] = {};
    int received = 0;
    // Any connection type other than USB is treated as UDP, with strPort used as the address.
    if (printer.iConnectType == CONNECT_USB) {
        int vid = 0;
        int pid = 0;
        // Only models found in c_stModelRowsMaintenance can be reached over USB.
        if (!GetPrinterVidPid(printer.strPort, vid, pid)) {
            message = ToolMessage::ModelNotSupported();
            return false;
        }
        const int rc = USBSendRecvData(vid, pid, printer.strPort, frame, length, reply,
                                       kReplySize, &received);
        // Over USB a missing reply still counts as a sent command.
        if (rc == ExchangeResult::Ok || rc == ExchangeResult::UsbNoReply)
            return true;
        message = ToolMessage::ForResult(ExchangeKind::ToolUsb, rc);
        return false;
    }
    // Over UDP only Ok succeeds, and the printer's address is taken from strPort.
    const int rc = UDPSendRecvData(printer.strPort, frame, length, reply, kReplySize, &received);
    if (rc == ExchangeResult::Ok)
        return true;
    message = ToolMessage::ForResult(ExchangeKind::ToolUdp, rc);
    return false;
}
