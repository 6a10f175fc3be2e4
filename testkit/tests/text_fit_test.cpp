// The text walker finds texts that their widgets cut off, whatever the
// alignment, and names the widget; texts that fit pass. Tables are measured
// by their header captions.
#include "text_fit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

// Cases size their widgets from this pixel width instead of fixed numbers, so a text fits or
// misfits by the same margin whatever font size the platform gives.
int advance(const QWidget& widget, const QString& text)
{
    return QFontMetrics(widget.font()).horizontalAdvance(text);
}

// One row of the table-driven test: `name` tags failures through SCOPED_TRACE, and `problem` is
// only checked when `fits` is false, by a prefix match against the reported problem.
struct Case {
    const char* name;
    // Puts one widget named "subject" on `window`; `fits` says whether its
    // text should fit.
    std::function<void(QWidget& window)> build;
    bool fits;
    const char* problem; // the start of the reported problem when it does not fit
};

// The window owns the new label, so it is deleted with the window at the end of each case; the
// caller sets its geometry.
QLabel* label(QWidget& window, const QString& text, Qt::Alignment align)
{
    auto* shown = new QLabel(text, &window);
    shown->setObjectName("subject");
    shown->setAlignment(align);
    return shown;
}

// A table without rows whose columns have `captions` and `widths`, the last
// one stretched.
void table(QWidget& window, int width, const QStringList& captions, const QList<int>& widths)
{
    // No rows, so only the horizontal header has sections to measure; the header itself has no
    // object name, so it is reported under the table's name "subject".
    auto* shown = new QTableWidget(0, captions.size(), &window);
    shown->setObjectName("subject");
    shown->setHorizontalHeaderLabels(captions);
    // Widths are set only for the columns listed; the stretched last section may still be widened
    // to fill the header.
    for (int column = 0; column < widths.size(); ++column)
        shown->setColumnWidth(column, widths[column]);
    // With 300 px and columns of 50 and 100, "connection status" gets 50 px and misfits on width;
    // with three columns of 150 the third starts past the header's viewport, so the header
    // scrolls.
    shown->horizontalHeader()->setStretchLastSection(true);
    shown->setGeometry(10, 10, width, 120);
}

const Case kCases[] = {
    {"a label with room to spare",
     [](QWidget& w) { label(w, "auto cut", Qt::AlignLeft)->setGeometry(10, 10, advance(w, "auto cut") + 10, 20); },
     true, ""},
    // A right-aligned label too narrow shows the end of its text: cut at its left edge.
    {"a right-aligned label too narrow",
     [](QWidget& w) { label(w, "auto cut", Qt::AlignRight | Qt::AlignVCenter)->setGeometry(10, 10, advance(w, "auto cut") - 4, 20); },
     false, "width"},
    {"a left-aligned label that its parent cuts at the right",
     [](QWidget& w) {
         auto* box = new QWidget(&w);
         // The box is 3 px narrower than "lightness", while the label inside it is 20 px wider, so
         // the label's own area fits and only its parent's edge cuts the text.
         box->setGeometry(0, 0, advance(w, "lightness") - 3, 30);
         auto* shown = new QLabel("lightness", box);
         shown->setObjectName("subject");
         shown->setGeometry(0, 0, advance(w, "lightness") + 20, 20);
     },
     false, "clipped"},
    {"a label pushed past the window's left edge",
     [](QWidget& w) { label(w, "auto cut", Qt::AlignLeft)->setGeometry(-4, 10, 100, 20); },
     false, "clipped"},
    {"a label whose margin leaves too little room",
     [](QWidget& w) {
         auto* shown = label(w, "gamma", Qt::AlignLeft);
         // A margin of 6 takes 12 px off the width: advance + 8 leaves advance - 4 for the text.
         shown->setMargin(6);
         shown->setGeometry(10, 10, advance(w, "gamma") + 8, 24);
     },
     false, "width"},
    {"a centred multi-line label whose longest line is too wide",
     [](QWidget& w) { label(w, "short\r\na much longer second line", Qt::AlignCenter)->setGeometry(10, 10, advance(w, "a much longer second line") - 6, 60); },
     false, "width"},
    {"a multi-line label too low for its lines",
     [](QWidget& w) { label(w, "one\ntwo\nthree", Qt::AlignLeft)->setGeometry(10, 10, 100, QFontMetrics(w.font()).height() * 2); },
     false, "height"},
    {"a word-wrapped label too low for its lines",
     [](QWidget& w) {
         auto* shown = label(w, "one two three four five six seven eight", Qt::AlignLeft);
         shown->setWordWrap(true);
         // Room for about two words per line and for two lines only, so the wrapped block is too
         // low but no line is too wide.
         shown->setGeometry(10, 10, advance(w, "one two"), QFontMetrics(w.font()).height() * 2);
     },
     false, "height"},
    {"a word-wrapped label with room for its lines",
     [](QWidget& w) {
         auto* shown = label(w, "one two three four", Qt::AlignLeft);
         shown->setWordWrap(true);
         // Wide enough for the whole text on one line, and 80 px high.
         shown->setGeometry(10, 10, advance(w, "one two three four") + 10, 80);
     },
     true, ""},
    // A centred button text too wide loses both of its ends ("ontinue sca").
    {"a push button too narrow",
     [](QWidget& w) {
         auto* shown = new QPushButton("continue scan", &w);
         shown->setObjectName("subject");
         // 50 px is less than the text's advance even before the style's padding is taken off.
         shown->setGeometry(10, 10, 50, 26);
     },
     false, "width"},
    {"a push button with room",
     [](QWidget& w) {
         // The mnemonic ampersand is not drawn, so the room is sized from "Save"; 40 px covers the
         // button's padding.
         auto* shown = new QPushButton("&Save", &w);
         shown->setObjectName("subject");
         shown->setGeometry(10, 10, advance(w, "Save") + 40, 26);
     },
     true, ""},
    {"a check box whose text runs past its edge",
     [](QWidget& w) {
         auto* shown = new QCheckBox("use MedianBlur", &w);
         shown->setObjectName("subject");
         // Exactly the text's width, but the check box's indicator takes part of it, so the text
         // area is narrower than the text.
         shown->setGeometry(10, 10, advance(w, "use MedianBlur"), 26);
     },
     false, "width"},
    {"a group box title longer than the box",
     [](QWidget& w) {
         auto* shown = new QGroupBox("advance function", &w);
         shown->setObjectName("subject");
         // Half the title's width, while the title area runs only from the title's left to the
         // box's right edge.
         shown->setGeometry(10, 10, advance(w, "advance function") / 2, 60);
     },
     false, "width"},
    {"a combo box item wider than the field",
     [](QWidget& w) {
         auto* shown = new QComboBox(&w);
         shown->setObjectName("subject");
         // The current item "Custom" fits; the misfit comes from the other item, because every
         // item is measured.
         shown->addItems({"Custom", "Last configuration (default)"});
         // The edit field is narrower than the combo box itself, and each item loses one more
         // pixel on both sides.
         shown->setGeometry(10, 10, advance(w, "Last configuration (default)"), 20);
     },
     false, "width"},
    {"a combo box whose items fit",
     [](QWidget& w) {
         auto* shown = new QComboBox(&w);
         shown->setObjectName("subject");
         shown->addItems({"Custom", "Picture"});
         shown->setGeometry(10, 10, 200, 20);
     },
     true, ""},
    {"a table header caption wider than its column",
     [](QWidget& w) { table(w, 300, {"connection status", "name"}, {50, 100}); },
     false, "width"},
    // The last column starts beyond the header's right edge: a scroll bar
    // hides it.
    {"a table header caption that the table must scroll to show",
     [](QWidget& w) { table(w, 300, {"name", "model", "state"}, {150, 150, 150}); },
     false, "clipped"},
    {"table header captions that fit",
     [](QWidget& w) { table(w, 300, {"name", "state"}, {100, 100}); },
     true, ""},
};

TEST(TextFit, FindsEveryTextThatItsWidgetCutsOff)
{
    for (const Case& each : kCases) {
        SCOPED_TRACE(each.name);
        // A fresh window for each case, so widgets of earlier cases are not measured again.
        QWidget window;
        window.resize(400, 300);
        each.build(window);
        // Texts of widgets that are not visible are skipped, and no child is visible before its
        // window is shown.
        window.show();
        // Geometry is set directly and no layout is involved, so no pending events need handling
        // first.
        const testkit::TextFitReport report = testkit::measureTexts(&window);
        // Only the subject has text; the window and the plain box of the parent case are not
        // measured.
        EXPECT_EQ(report.measured.size(), 1);
        if (each.fits) {
            EXPECT_TRUE(report.misfits.empty()) << testkit::describeMisfits("case", report.misfits).toStdString();
            continue;
        }
        // ASSERT, so front() below is never called on an empty list.
        ASSERT_EQ(report.misfits.size(), 1u);
        const testkit::TextMisfit& misfit = report.misfits.front();
        // A prefix match, because header and combo box misfits append " section N" or " item N",
        // and the header's name starts with the table's.
        EXPECT_TRUE(misfit.widget.startsWith("subject")) << misfit.widget.toStdString();
        EXPECT_TRUE(misfit.problem.startsWith(each.problem)) << misfit.problem.toStdString();
        // describeMisfits starts each line with the form name, then the widget's name.
        const QString line = testkit::describeMisfits("form.ui", report.misfits);
        EXPECT_TRUE(line.startsWith("form.ui: subject")) << line.toStdString();
        // One line each: line breaks in the text are written as "\n".
        EXPECT_TRUE(line.contains(QString(misfit.text).replace('\n', "\\n"))) << line.toStdString();
        // A single misfit gives a single line; lines are joined by '\n' only between misfits.
        EXPECT_FALSE(line.contains('\n')) << line.toStdString();
    }
}

TEST(TextFit, HiddenWidgetsAreLeftForTheStateThatShowsThem)
{
    QWidget window;
    window.resize(200, 100);
    // This label would misfit if measured; it is unnamed, so a wrong result would show as a misfit
    // rather than in the measured names.
    auto* hidden = new QLabel("a text far too long for its little label", &window);
    hidden->setGeometry(0, 0, 20, 20);
    // Hidden before the window is shown, so it stays invisible when the window appears.
    hidden->hide();
    auto* shown = new QLabel("fits", &window);
    shown->setObjectName("shown");
    shown->setGeometry(0, 30, 100, 20);
    window.show();
    const testkit::TextFitReport report = testkit::measureTexts(&window);
    EXPECT_TRUE(report.misfits.empty());
    // The hidden label is not listed as measured either.
    EXPECT_EQ(report.measured, QStringList{"shown"});
}

TEST(TextFit, UnnamedWidgetsAreNamedByTheirPlace)
{
    QWidget window;
    // The prefix for the places of the unnamed children below.
    window.setObjectName("Page");
    window.resize(200, 100);
    // No geometry set: the default size leaves room for "#1".
    new QLabel("#1", &window);
    auto* second = new QLabel("#2", &window);
    // 4 px cannot hold "#2"; as the second label among the window's children it is named
    // QLabel[1].
    second->setGeometry(0, 30, 4, 20);
    window.show();
    const testkit::TextFitReport report = testkit::measureTexts(&window);
    ASSERT_EQ(report.misfits.size(), 1u);
    EXPECT_EQ(report.misfits.front().widget, "Page/QLabel[1]");
    EXPECT_EQ(report.misfits.front().text, "#2");
}

// A text changed in a shown window is measured in the room its layout gives
// it once the pending events are handled, not in the room it had before.
TEST(TextFit, ShownTextsAreMeasuredAfterTheLayoutHasFollowed)
{
    QWidget window;
    window.resize(400, 100);
    auto* layout = new QHBoxLayout(&window);
    // The label starts with one letter, in a layout that gives it room only as its size hint
    // grows.
    auto* changed = new QLabel("a", &window);
    changed->setObjectName("changed");
    layout->addWidget(changed);
    layout->addStretch();
    window.show();
    // The first measurement already goes through measureShownTexts, handling the events of the
    // window's first show.
    EXPECT_TRUE(testkit::measureShownTexts(&window).misfits.empty());
    // The new text asks for a new layout, but the label keeps its narrow geometry until the
    // pending events are handled.
    changed->setText("a text that needs more room");
    // measureTexts does not handle events, so it still sees the old, narrow label.
    EXPECT_EQ(testkit::measureTexts(&window).misfits.size(), 1u);
    // measureShownTexts handles the pending layout request first, so the label has grown to hold
    // its text.
    const testkit::TextFitReport report = testkit::measureShownTexts(&window);
    EXPECT_TRUE(report.misfits.empty()) << testkit::describeMisfits("layout", report.misfits).toStdString();
    EXPECT_EQ(report.measured, QStringList{"changed"});
}

} // namespace
