// The application font of the printer programs' windows.
#pragma once

#include <QFont>

// The font size the windows are laid out for: 9 points at 96 dots per inch,
// given in pixels so that it keeps to the windows' fixed pixel geometry at
// any screen resolution.
constexpr int kToolFontPixelSize = 12;
// The font family of the windows: the CJK font the suite depends on
// (Debian's fonts-wqy-zenhei), so that the Chinese texts measure the same on
// every desktop.
extern const char* const kToolFontFamily;

// The family above at the size above.
QFont ToolAppFont();
// Makes ToolAppFont() the application font, whatever the desktop's own font
// and size. Call once the application object exists, before any window.
void SetToolAppFont();
