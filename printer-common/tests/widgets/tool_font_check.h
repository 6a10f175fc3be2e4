// The application font of the printer programs' windows, set in a test as
// start-up sets it.
#pragma once

#include "UtilAppFont.h"

#include "text_fit.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>

#include <gtest/gtest.h>

// Gives the application a desktop font of its own, then the windows' font as
// start-up does, and checks that the windows' font is the one in use, and
// that the desktop's font resolution is the one QT_FONT_DPI asks for, if any.
inline void setToolFontOverTheDesktopFont()
{
    QApplication::setFont(QFont("DejaVu Sans", 14)); // the desktop's own
    SetToolAppFont();
    ASSERT_EQ(QFontInfo(QApplication::font()).family(), kToolFontFamily);
    ASSERT_EQ(QApplication::font().pixelSize(), kToolFontPixelSize);
    ASSERT_TRUE(testkit::screenHasAskedFontDpi()) << "asked for " << testkit::askedFontDpi() << " dpi";
}
