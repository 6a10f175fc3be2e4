// Measures the texts of a window's labels, buttons, check boxes, group box
// titles, combo box items and table header captions against the room each
// widget gives them, with the widget's own font, as the style draws them.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace testkit {

// One text that does not fit its widget.
struct TextMisfit {
    QString widget;   // the widget's object name, or its place among its parents
    QString text;
    QString problem;  // "width", "height" or "clipped" (drawn beyond what the parents show)
    int needed = 0;   // pixels the text needs
    int room = 0;     // pixels the widget gives it
};

struct TextFitReport {
    std::vector<TextMisfit> misfits;
    QStringList measured; // every widget whose text was measured
};

// Walks the visible widgets under `window` (the window itself included) and
// measures each non-empty text: a label within its contents rectangle (less
// margin and indent; wrapped and multi-line labels by height as well), a push
// button within its contents, a check box or radio button beside its
// indicator, a group box title from its position to the box's right edge,
// every item of a combo box within its edit field, and every section caption
// of a header view (a table's column and row headers) within its section's
// label area. A text also counts as not fitting when, placed by its
// alignment, it runs beyond the part of the widget that its parents show (for
// a header section: beyond the header's viewport, as when the table must be
// scrolled to show it).
TextFitReport measureTexts(const QWidget* window);

// measureTexts once the pending events are handled, so that a window just
// shown or changed is laid out and polished as it will show.
TextFitReport measureShownTexts(const QWidget* window);

// One line per misfit: the form, the widget, the text, the widths.
QString describeMisfits(const QString& form, const std::vector<TextMisfit>& misfits);

// The desktop font resolution the test run asks for (QT_FONT_DPI), or 0.
int askedFontDpi();
// True when no resolution is asked for or the screen has the one asked for,
// so that a run at another resolution cannot pass at the usual one.
bool screenHasAskedFontDpi();

} // namespace testkit
