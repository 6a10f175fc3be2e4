#include "UtilAppFont.h"

#include <QApplication>

const char* const kToolFontFamily = "WenQuanYi Zen Hei";

QFont ToolAppFont()
{
    QFont font(QString::fromLatin1(kToolFontFamily));
    font.setPixelSize(kToolFontPixelSize);
    return font;
}

void SetToolAppFont()
{
    // Without a class name this also drops the fonts that the desktop's theme
    // gives single widget classes.
    QApplication::setFont(ToolAppFont());
}
