/*
 * Builds a modal information box without a parent on the stack, replaces the standard button
 * captions with Chinese texts, and returns exec()'s result; the two-button box has Cancel as its
 * default, so Enter does not confirm.
 */
#include "MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

int ShowMessageBoxOk(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确  定"));
    return box.exec();
}

int ShowMessageBoxOkCancel(const QString& title, const QString& text, const QString& styleSheet)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok | QMessageBox::Cancel);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确  定"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取  消"));
    box.setDefaultButton(QMessageBox::Cancel);
    if (!styleSheet.isEmpty())
        box.setStyleSheet(styleSheet);
    return box.exec();
}
