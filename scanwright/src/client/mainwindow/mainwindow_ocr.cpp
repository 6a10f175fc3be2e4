// Text recognition of the selected page on a worker thread, and the save
// dialog for the recognised text.
#include "mainwindow/mainwindow.h"

#include "InstallLayout.h"
#include "SafeOpen.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

const char* const MainWindow::kOcrResultPath = VEMO_INSTALL_ROOT "/scan/ocr.txt";

namespace {

const char* const kOcrWorkDir = layout::kScanPagePrefix;

// Replaces the content of `path` with `text`, never through a link: a link
// planted at that name is removed and the file made afresh.
bool writeWithoutLinks(const std::string& path, const std::string& text)
{
    safeopen::UniqueFd fd = safeopen::openWrite(path, safeopen::Write::Truncate, 0644);
    struct stat st {};
    if (!fd && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(path.c_str()) == 0)
        fd = safeopen::openWrite(path, safeopen::Write::Truncate, 0644);
    return fd && safeopen::writeAll(fd.get(), text.data(), text.size()) && fd.close();
}

// A folder of this process's own (mode 0700) below `parent`, removed with
// its files when dropped.
class PrivateFolder {
public:
    explicit PrivateFolder(const std::string& parent)
    {
        std::string pattern = parent + "/ocrXXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~PrivateFolder()
    {
        if (!path_.empty())
            QDir(QString::fromStdString(path_)).removeRecursively();
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace

void MainWindow::on_pb_ocr_clicked()
{
    genDealingDialog();
    ui->cover_widget->raise();
    ui->cover_widget->show();
    if (selectedIndex == -1 || ocrThread) {
        ui->cover_widget->hide();
        return;
    }
    setCursor(Qt::WaitCursor);

    ocrThread = new QThread;
    ocrTimer = new QTimer;
    ocrTimer->setSingleShot(true);
    ocrTimer->setInterval(0);
    ocrTimer->moveToThread(ocrThread);
    QThread* thread = ocrThread;
    QTimer* timer = ocrTimer;
    connect(thread, &QThread::started, timer, qOverload<>(&QTimer::start));
    connect(timer, &QTimer::timeout, this, &MainWindow::genOCRFile, Qt::DirectConnection);
    connect(this, &MainWindow::genOCRFinished, timer, &QObject::deleteLater, Qt::DirectConnection);
    connect(this, &MainWindow::genOCRFinished, thread, &QThread::quit, Qt::DirectConnection);
    // Released once it has finished; until then the window refuses to close.
    connect(thread, &QThread::finished, this, [this, thread] {
        if (ocrThread == thread) {
            ocrThread = nullptr;
            ocrTimer = nullptr;
        }
        thread->deleteLater();
    });
    thread->start(QThread::InheritPriority);
}

void MainWindow::genOCRFile()
{
    QDir().mkpath(kOcrWorkDir);
    // The OCR program's output goes through a shell redirection, which
    // follows links: it writes into a private folder, and only this process
    // writes the shared result file.
    std::string text;
    bool recognised = false;
    {
        PrivateFolder work(kOcrWorkDir);
        if (work.ok()) {
            const std::string out = work.path() + "/ocr.txt";
            recognised = imageprocess.ocr(selectedIndex, QString::fromStdString(out), "chi_sim", false);
            if (recognised)
                recognised = safeopen::readAll(out, text);
        }
    }
    if (!writeWithoutLinks(kOcrResultPath, recognised ? text : std::string()))
        qWarning("cannot write %s", kOcrResultPath);
    qDebug() << "set OCR success:" << recognised;
    emit genOCRFinished();
}

void MainWindow::saveOcr()
{
    hideDealingDialog();
    const QString offered =
        ui->txt_saveFilePath->text() + "/" + expandFileRule(ui->txt_saveFlieName->text(), saveTime()) + ".txt";
    const QString chosen = QFileDialog::getSaveFileName(this, tr("save as"), offered);
    if (chosen.isEmpty())
        return;
    std::string text;
    if (!safeopen::readAll(kOcrResultPath, text))
        return;
    // The dialog has asked before an existing file is replaced.
    if (!writeWithoutLinks(QFile::encodeName(chosen).toStdString(), text))
        qWarning("cannot write %s", qUtf8Printable(chosen));
}
