#include "UtilAppFont.h"

#include <QApplication>

const char* const kToolFontFamily = "WenQuanYi Zen Hei";

QFont ToolAppFont()
{
    return QFont(QString::fromLatin1(kToolFontFamily), kToolFontPointSize);
}

void SetToolAppFont()
{
    // Without a class name this also drops the fonts that the desktop's theme
    // gives single widget classes.
    QApplication::setFont(ToolAppFont());
}
