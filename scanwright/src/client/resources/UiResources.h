// The window's embedded resources: where start-up finds them.
#pragma once

#include <QString>

namespace uiresources {

extern const char* const kAppIcon;         // the application's icon
extern const char* const kAppFont;         // the embedded CJK font (WenQuanYi Zen Hei)
extern const char* const kUiCatalog;       // the window's Chinese texts
extern const char* const kQtCatalog;       // Qt's own Chinese dialog texts
extern const char* const kStyleSheet;      // the application style sheet

// The font size the forms are laid out for: 9 points at 96 dots per inch.
// The application font has it on every desktop, whatever the desktop's own
// font size, and in pixels, so that it keeps to the forms' fixed pixel
// geometry at any screen resolution.
constexpr int kFormPixelSize = 12;

// Registers the resources of the window library (once; later calls do nothing).
void init();
// Registers the embedded font and returns its first family (empty when it
// fails). The forms name "SimHei", the font the window was drawn with; that
// name is mapped to the embedded font.
QString registerAppFont();
// The application style sheet.
QString styleSheet();

} // namespace uiresources
