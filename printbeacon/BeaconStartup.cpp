#include "BeaconStartup.h"

#include <QAbstractButton>
#include <QMessageBox>

bool CheckIsHide(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLatin1(argv[i]).compare("-hide", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QMessageBox* CreateAlreadyRunningBox()
{
    const QString title = QStringLiteral("岚栖喷墨打印机助手");
    auto* box = new QMessageBox(QMessageBox::Information, title,
                                title + QStringLiteral("已经处于运行中！"), QMessageBox::Ok);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("确  定"));
    return box;
}
