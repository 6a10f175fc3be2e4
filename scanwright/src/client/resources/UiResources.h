// The window's embedded resources: where start-up finds them.
#pragma once

#include <QString>

namespace uiresources {

extern const char* const kAppIcon;         // the application's icon
extern const char* const kAppFont;         // the embedded CJK font (WenQuanYi Zen Hei)
extern const char* const kUiCatalog;       // the window's Chinese texts
extern const char* const kQtCatalog;       // Qt's own Chinese dialog texts
extern const char* const kStyleSheet;      // the application style sheet

// The point size the forms are laid out for; the application font has it on
// every desktop, whatever the desktop's own size.
constexpr int kFormPointSize = 9;

// Registers the resources of the window library (once; later calls do nothing).
void init();
// Registers the embedded font and returns its first family (empty when it
// fails). The forms name "SimHei", the font the window was drawn with; that
// name is mapped to the embedded font.
QString registerAppFont();
// The application style sheet.
QString styleSheet();

} // namespace uiresources
