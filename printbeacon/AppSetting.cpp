#include "AppSetting.h"

#include "ui_AppSetting.h"
#include "WindowFrame.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

AppSetting::AppSetting(QWidget* parent, const BeaconPaths& paths)
    : QWidget(parent), ui(new Ui::AppSetting), m_paths(paths)
{
    ui->setupUi(this);
    FixWindowFrame(this);
    setWindowTitle(QStringLiteral("设置"));
    ui->checkBoxAutoStart->setText(QStringLiteral("开机启动"));
    ui->pushButtonOK->setText(QStringLiteral("确定"));
    ui->pushButtonCancel->setText(QStringLiteral("取消"));
    InitOption();
}

AppSetting::~AppSetting()
{
    delete ui;
}

QString AppSetting::AutoStartDir() const
{
    const QString home = m_paths.homeDir.isEmpty() ? QDir::homePath() : m_paths.homeDir;
    return home + "/.config/autostart/";
}

QString AppSetting::AutoStartEntryPath() const
{
    return AutoStartDir() + kEntryName;
}

QString AppSetting::AutoStartSourcePath() const
{
    const QString dir = m_paths.programDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                     : m_paths.programDir;
    return dir + "/" + kEntryName;
}

bool AppSetting::ReadAutoStartOption()
{
    return QFileInfo::exists(AutoStartEntryPath());
}

void AppSetting::InitOption()
{
    ui->checkBoxAutoStart->setChecked(ReadAutoStartOption());
}

void AppSetting::SaveOption()
{
    SaveAutoStartOption(ui->checkBoxAutoStart->checkState() != Qt::Unchecked);
}

bool AppSetting::SaveAutoStartOption(bool on)
{
    if (on) {
        QDir().mkpath(AutoStartDir());
        // QFile::copy never overwrites: an existing entry stays as it is.
        return QFile::copy(AutoStartSourcePath(), AutoStartEntryPath());
    }
    return QFile::remove(AutoStartEntryPath());
}

void AppSetting::on_pushButtonOK_clicked()
{
    hide();
    SaveOption();
    InitOption();
}

void AppSetting::on_pushButtonCancel_clicked()
{
    hide();
    InitOption();
}

void AppSetting::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
    InitOption();
}
