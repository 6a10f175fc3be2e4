/*
 * Runs the updater window. On construction it fills a table with the USB entries of the printer
 * list and keeps them in m_listPrinterInfo, in row order, so a selected row indexes that list
 * directly. Pressing the update button checks the selection, the path and the model's ids, then
 * asks for confirmation. Only after that does it read the whole file into memory and call
 * FWUpdateTask up to kAttempts times on the calling thread. Either the success text or the
 * ToolMessage text for the last result is shown.
 */
#include "Widget.h"

#include "InstallLayout.h"
#include "UniqueHandles.h"
#include "UtilPrinterList.h"

#include "ExchangeResult.h"
#include "FWUpdateTask.h"
#include "MessageBoxes.h"
#include "ui_Widget.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <new>
#include <utility>

namespace {

QString boxTitle()
{
    return QStringLiteral("岚栖喷墨打印机升级助手");
}

constexpr int kColumnWidth = 100;
// With three attempts and a pause after every failure, including the last, a printer that never
// answers adds 300 ms of blocked window on top of the attempts themselves.
constexpr int kAttempts = 3;
constexpr int kRetryPauseMs = 100;

} // namespace

Widget::Widget(QWidget* parent) : QWidget(parent), ui(new Ui::Widget)
{
    ui->setupUi(this);
    InitUI();
    // The table's four columns must exist before RefreshDeviceTable puts items into them.
    InitDeviceTable();
    RefreshDeviceTable();
}

Widget::~Widget()
{
    delete ui;
}

QString Widget::ConfigDir()
{
    // The trailing slash lets file names be appended directly.
    return QStringLiteral(VEMO_INSTALL_ROOT "/cfg/");
}

void Widget::InitUI()
{
    setWindowIcon(QIcon(QStringLiteral(":/logo.png")));
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    setFixedSize(520, 400);
    setWindowTitle(boxTitle());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        // Centres the fixed 520 x 400 window; on a 1920 x 1080 screen it lands at (700, 340).
        move((desktop.width() - 520) / 2, (desktop.height() - 400) / 2);
    }
    ui->buttonOK->setText(QStringLiteral("一键升级"));
    ui->label->setText(QStringLiteral("选择您要升级的打印机："));
    ui->label_2->setText(QStringLiteral("选择您要升级的固件："));
    ui->buttonBrowse->setText(QStringLiteral("浏览"));
    ui->buttonRefresh->setText(QStringLiteral("刷新列表"));
    ui->buttonRefresh->setDefault(true);
}

void Widget::InitDeviceTable()
{
    QTableWidget* table = ui->tablePrinterList;
    table->setColumnCount(4);
    table->setHorizontalHeaderLabels({QStringLiteral("打印机名称"), QStringLiteral("打印机型号"),
                                      QStringLiteral("连接方式"), QStringLiteral("连接状态")});
    QHeaderView* header = table->horizontalHeader();
    // Columns as wide as at 96 dpi whatever the desktop's font resolution:
    // the style's default grows with it and pushed the last column out of view.
    header->setDefaultSectionSize(kColumnWidth);
    // The name column is as wide as the longest name, so that names that
    // share a long start stay apart.
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The last column takes what is left, down to its caption's width: a
    // stretched section keeps its size from before as its least.
    table->resizeColumnToContents(3);
    header->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
}

QList<stPrinterInfo> Widget::GetPrinterInfo()
{
    QList<stPrinterInfo> list;
    // Entries keep the printer list's order, and every connection type other than CONNECT_USB is
    // dropped.
    for (const stPrinterInfo& info : ReadPrinterList(ConfigDir() + layout::kPrinterListName))
        if (info.iConnectType == CONNECT_USB)
            list.append(info);
    return list;
}

void Widget::RefreshDeviceTable()
{
    // The list is replaced before the rows are rebuilt, so a row number always refers to this
    // list.
    m_listPrinterInfo = GetPrinterInfo();
    QTableWidget* table = ui->tablePrinterList;
    table->clearContents();
    table->setRowCount(m_listPrinterInfo.size());
    for (int row = 0; row < m_listPrinterInfo.size(); ++row) {
        const stPrinterInfo& info = m_listPrinterInfo[row];
        // A queue name is one path component; anything else has no status file.
        const bool connected = !info.strName.isEmpty() && !info.strName.contains(QLatin1Char('/'))
                               && QFileInfo(ConfigDir() + info.strName + layout::kStatusFileSuffix).isFile();
        auto* name = new QTableWidgetItem(info.strName);
        name->setToolTip(info.strName);
        table->setItem(row, 0, name);
        table->setItem(row, 1, new QTableWidgetItem(info.enType));
        table->setItem(row, 2, new QTableWidgetItem(QStringLiteral("USB")));
        table->setItem(row, 3, new QTableWidgetItem(connected ? QStringLiteral("已连接")
                                                              : QStringLiteral("未连接")));
    }
}

bool Widget::GetPrinterVidPid(const QString& model, int& vid, int& pid)
{
    const stModelInfo* row = FindModelByName(model, c_stModelRowsUpdater);
    if (!row)
        return false;
    // vid and pid stay untouched when the model is not found.
    vid = row->iVID;
    pid = row->iPID;
    return true;
}

bool Widget::CheckFWFile(const QString& path, std::unique_ptr<char[]>& data, int& size)
{
    // Cleared first, so every false return leaves no buffer and a size of 0.
    data.reset();
    size = 0;
    // Non-blocking, so that a FIFO in place of the file cannot hang the window.
    const vemo::UniqueFd file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // A FIFO opened read-only with O_NONBLOCK returns at once even without a writer; S_ISREG then
    // refuses it.
    if (!file)
        return false;
    struct stat st;
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // An empty file is no firmware: sending nothing must not read as an update.
    const long long length = st.st_size;
    // The size must fit the int length that FWUpdateTask takes. A 3 GiB sparse file is refused
    // here, before anything is allocated.
    if (length <= 0 || length > INT_MAX)
        return false;
    // With nothrow, a failed allocation turns into a false return instead of an exception.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[length]);
    if (!buffer)
        return false;
    long long done = 0;
    while (done < length) {
        // A read may return fewer bytes than asked, so the loop goes on from `done` until the
        // length from fstat is reached.
        const ssize_t n = ::read(file.get(), buffer.get() + done, size_t(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the file ended before its fstat length, for example because it shrank. Any error
        // other than EINTR also gives false.
        if (n <= 0)
            return false;
        done += n;
    }
    // The buffer is handed over only once every byte has been read.
    data = std::move(buffer);
    size = static_cast<int>(length);
    return true;
}

int Widget::ShowMessageBoxOk(const QString& text)
{
    return ::ShowMessageBoxOk(boxTitle(), text);
}

int Widget::ShowMessageBoxOkCancel(const QString& text)
{
    return ::ShowMessageBoxOkCancel(boxTitle(), text);
}

void Widget::on_buttonRefresh_clicked()
{
    RefreshDeviceTable();
}

void Widget::on_buttonBrowse_clicked()
{
    QString start = ui->lineFilePath->text();
    if (start.isEmpty())
        start = QDir::homePath();
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("选择您要升级的固件："), start, QStringLiteral("fls Files(*.fls)"));
    if (!chosen.isEmpty())
        ui->lineFilePath->setText(chosen);
}

void Widget::on_buttonOK_clicked()
{
    const QModelIndexList rows = ui->tablePrinterList->selectionModel()->selectedRows();
    // Single selection allows at most one selected row.
    const int row = rows.isEmpty() ? -1 : rows.first().row();
    // The bound check covers a selection that no longer matches the list.
    if (row < 0 || row >= m_listPrinterInfo.size()) {
        ShowMessageBoxOk(ToolMessage::NoPrinterSelected());
        return;
    }
    const stPrinterInfo printer = m_listPrinterInfo[row];

    if (ui->lineFilePath->text().startsWith(QLatin1String("file://")))
        ui->lineFilePath->setText(ui->lineFilePath->text().mid(7));
    const QString path = ui->lineFilePath->text();
    // This only checks that the path exists; whether it is a readable, non-empty regular file is
    // checked after confirmation.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        ShowMessageBoxOk(QStringLiteral("请检查文件路径！"));
        return;
    }
    int vid = 0;
    int pid = 0;
    if (!GetPrinterVidPid(printer.enType, vid, pid)) {
        ShowMessageBoxOk(ToolMessage::ModelNotSupported());
        return;
    }
    // Any answer other than Ok, including closing the box, ends without reading the file.
    if (ShowMessageBoxOkCancel(QStringLiteral("是否升级打印机 ") + printer.strName
                               + QStringLiteral(" ？"))
        != QMessageBox::Ok)
        return;

    std::unique_ptr<char[]> data;
    int size = 0;
    if (!CheckFWFile(path, data, size)) {
        ShowMessageBoxOk(QStringLiteral("读取升级文件失败，请检查文件状态！"));
        return;
    }

    int result = ExchangeResult::Ok;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Each attempt opens and claims the device afresh and resends the file from its first
        // byte.
        result = FWUpdateTask(vid, pid, printer.strPort, data.get(), size);
        if (result == ExchangeResult::Ok)
            break;
        QThread::msleep(kRetryPauseMs);
    }

    // Only the last attempt's code chooses the failure text.
    ShowMessageBoxOk(result == ExchangeResult::Ok
                         ? QStringLiteral("操作成功，请等待打印机更新完成，更新过程中请勿断开电源。")
                         : ToolMessage::ForResult(ExchangeKind::FirmwareUsb, result));
}
