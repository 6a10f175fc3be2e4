/*
 * Finds texts that their widgets cut off, measuring each text the way its widget and style would
 * draw it. measureTexts takes the window and every widget under it, skips those not visible, and
 * hands each to a Walker, which picks a handler by widget class. Each handler rebuilds the text as
 * drawn and the rectangle the style gives it, then line() compares the text's width with that
 * rectangle and its placed span with the part of the widget its parents show. The Walker's report
 * collects the names of the measured widgets and one misfit per problem; describeMisfits prints
 * them, and measureShownTexts first lets pending layouts settle.
 */
#include "text_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QWidget>

namespace testkit {

namespace {

// The widget's object name, or its place under its nearest named parent
// ("AlignmentForm/QLabel[3]": the fourth label among that parent's children).
QString nameOf(const QWidget* widget)
{
    // A named widget is reported by its name alone, whatever its parents are called.
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    // The class name comes from the meta-object, so a subclass shows under its own class.
    const QString kind = QString::fromLatin1(widget->metaObject()->className());
    const QWidget* parent = widget->parentWidget();
    if (!parent)
        return kind;
    // The index counts only earlier children of exactly the same class, from 0: with children
    // label, button, label, the second label is QLabel[1].
    int index = 0;
    for (const QObject* sibling : parent->children()) {
        if (sibling == widget)
            break;
        if (sibling->metaObject() == widget->metaObject())
            ++index;
    }
    // Recurses until a named widget or a widget without a parent.
    return nameOf(parent) + "/" + kind + "[" + QString::number(index) + "]";
}

// The part of the widget that its parents show, in its own coordinates.
QRect shownRect(const QWidget* widget)
{
    // Starts from the widget's whole rectangle and narrows it by each parent in turn.
    QRect shown = widget->rect();
    // A window has no parent widget that could cut it.
    if (widget->isWindow())
        return shown;
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        // mapFrom gives the parent's origin in the widget's coordinates: a label at x -4 in its
        // window sees the window start at x 4, so only x 4 onwards shows.
        shown &= QRect(widget->mapFrom(parent, QPoint(0, 0)), parent->size());
        // The window is the last parent that clips; widgets above it are not taken into account.
        if (parent->isWindow())
            break;
    }
    return shown;
}

// A button text as drawn: "&&" shows one ampersand, a single one marks the
// mnemonic and is not drawn.
QString withoutMnemonics(const QString& text)
{
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        // For "&&" the first ampersand is skipped and the second is kept; "&Save" gives "Save"; an
        // ampersand at the very end is kept, as no character follows it.
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

// A line as the painter draws it: carriage returns become blanks, and
// trailing blanks take no room.
QString drawnLine(QString line)
{
    // Splitting "short\r\nlonger" at '\n' leaves "short\r", which becomes "short " and then,
    // without its trailing blank, "short".
    line.replace('\r', ' ');
    int end = line.size();
    while (end > 0 && line[end - 1].isSpace())
        --end;
    return line.left(end);
}

// The style option of a button with its text and icon.
QStyleOptionButton buttonOption(const QAbstractButton* button)
{
    QStyleOptionButton option;
    // initFrom takes the widget's state, rectangle, direction and font metrics; text and icon are
    // set by hand, as the style's element rectangles may depend on them.
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    return option;
}

// The room the style gives a button's text: the `contents` element less the icon.
QRect buttonTextArea(const QAbstractButton* button, const QStyleOptionButton& option,
                     QStyle::SubElement contents)
{
    QRect area = button->style()->subElementRect(contents, &option, button);
    if (!option.icon.isNull())
        area.setLeft(area.left() + option.iconSize.width() + 4);
    return area;
}

// The style option of a header section as the header paints it, its
// rectangle in the header's coordinates.
QStyleOptionHeader sectionOption(const QHeaderView* header, int section)
{
    // Callers must make sure the header has a model: headerView checks this before calling.
    const QAbstractItemModel* model = header->model();
    const Qt::Orientation orientation = header->orientation();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = orientation;
    if (orientation == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.section = section;
    option.text = model->headerData(section, orientation, Qt::DisplayRole).toString();
    const QVariant align = model->headerData(section, orientation, Qt::TextAlignmentRole);
    // The section's own alignment from the model, else the header's default.
    option.textAlignment = align.isValid() ? Qt::Alignment(align.toInt()) : header->defaultAlignment();
    option.icon = qvariant_cast<QIcon>(model->headerData(section, orientation, Qt::DecorationRole));
    // The sort indicator is put in the option, so the style can leave room for it when placing the
    // label.
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
        option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                                  : QStyleOptionHeader::SortUp;
    const QWidget* viewport = header->viewport();
    // The section's position counts in the viewport's coordinates, after scrolling.
    const int position = header->sectionViewportPosition(section);
    const int size = header->sectionSize(section);
    option.rect = orientation == Qt::Horizontal ? QRect(position, 0, size, viewport->height())
                                                : QRect(0, position, viewport->width(), size);
    // Moved by the viewport's offset so the rectangle is in the header's coordinates, like the
    // header's shown part.
    option.rect.translate(viewport->pos());
    return option;
}

// Holds the report that every handler adds to; one walker serves a whole window.
class Walker {
public:
    TextFitReport report;

    void measure(const QWidget* widget)
    {
        // The order matters: qobject_cast also matches base classes, so push buttons, check boxes
        // and radio buttons must come before the general button case; other widget classes are not
        // measured.
        if (auto* label = qobject_cast<const QLabel*>(widget))
            textLabel(label);
        else if (auto* button = qobject_cast<const QPushButton*>(widget))
            pushButton(button);
        else if (auto* check = qobject_cast<const QCheckBox*>(widget))
            indicatorButton(check, QStyle::SE_CheckBoxContents);
        else if (auto* radio = qobject_cast<const QRadioButton*>(widget))
            indicatorButton(radio, QStyle::SE_RadioButtonContents);
        else if (auto* other = qobject_cast<const QAbstractButton*>(widget))
            mnemonicLine(other, other->text(), other->contentsRect(), Qt::AlignHCenter);
        else if (auto* box = qobject_cast<const QGroupBox*>(widget))
            groupBox(box);
        else if (auto* combo = qobject_cast<const QComboBox*>(widget))
            comboBox(combo);
        else if (auto* header = qobject_cast<const QHeaderView*>(widget))
            headerView(header);
    }

private:
    void misfit(const QString& who, const QString& text, const QString& problem, int needed, int room)
    {
        // `needed` and `room` are in pixels, written out by describeMisfits.
        report.misfits.push_back({who, text, problem, needed, room});
    }

    // One line of text as drawn (`drawn`) in `font` in `area`, placed by
    // `align`; it must lie in `shown` as well. `text` is what the widget holds.
    void line(const QFont& font, const QString& who, const QString& text, const QString& drawn,
              const QRect& area, Qt::Alignment align, const QRect& shown)
    {
        // An empty line draws nothing and cannot be cut.
        if (drawn.isEmpty())
            return;
        const QFontMetrics metrics(font);
        const int advance = metrics.horizontalAdvance(drawn);
        // A text too wide is reported once, for its width, and not also for clipping.
        if (advance > area.width()) {
            misfit(who, text, "width", advance, area.width());
            return;
        }
        // Places the text as the alignment would: with area left 10 and width 50, a 30 px text
        // starts at 10 on the left, at 59 + 1 - 30 = 30 on the right, at 10 + 20 / 2 = 20 when
        // centred.
        int origin = area.left();
        if (align & Qt::AlignRight)
            origin = area.right() + 1 - advance;
        else if (align & Qt::AlignHCenter)
            origin = area.left() + (area.width() - advance) / 2;
        // QRect's right edge is inclusive, so the shown span ends at right() + 1 and the text's
        // span at origin + advance.
        if (origin < shown.left() || origin + advance > shown.right() + 1)
            misfit(who, text,
                   QString("clipped: drawn from x %1 to %2, shown from %3 to %4")
                       .arg(origin).arg(origin + advance).arg(shown.left()).arg(shown.right() + 1),
                   advance, shown.width());
    }

    // A button or title text, whose mnemonic marks are not drawn, as one line.
    void mnemonicLine(const QWidget* widget, const QString& text, const QRect& area, Qt::Alignment align)
    {
        line(widget->font(), nameOf(widget), text, withoutMnemonics(text), area, align, shownRect(widget));
    }

    // Notes `widget` as measured; false when it has no text to measure.
    bool takes(const QWidget* widget, const QString& text)
    {
        // A widget without text is neither measured nor listed.
        if (text.isEmpty())
            return false;
        report.measured << nameOf(widget);
        return true;
    }

    void textLabel(const QLabel* label)
    {
        QString text = label->text();
        if (!takes(label, text))
            return;
        // Rich text is judged as a label does it, explicit or guessed from the text, and its tags
        // are dropped so only the shown characters are measured.
        const bool rich = label->textFormat() == Qt::RichText
                          || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        if (rich) {
            QTextDocument document;
            document.setHtml(text);
            text = document.toPlainText();
        }
        const QFontMetrics metrics(label->font());
        const int margin = label->margin();
        // The margin is taken off all four sides of the contents rectangle.
        QRect area = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        const Qt::Alignment align = label->alignment();
        int indent = label->indent();
        if (indent < 0)
            indent = label->frameWidth() > 0 ? metrics.horizontalAdvance('x') / 2 : 0;
        // The indent only narrows the side the text is aligned to.
        if (align & Qt::AlignLeft)
            area.setLeft(area.left() + indent);
        else if (align & Qt::AlignRight)
            area.setRight(area.right() - indent);
        const QRect shown = shownRect(label);

        if (label->wordWrap()) {
            // For wrapped text the font metrics lay out the whole block in the area's width, so
            // width and height can each misfit.
            const QRect needed = metrics.boundingRect(area, int(align) | Qt::TextWordWrap, text);
            if (needed.width() > area.width())
                misfit(nameOf(label), text, "width", needed.width(), area.width());
            if (needed.height() > area.height())
                misfit(nameOf(label), text, "height", needed.height(), area.height());
            return;
        }
        const QStringList lines = text.split('\n');
        for (const QString& each : lines)
            line(label->font(), nameOf(label), drawnLine(each), drawnLine(each), area, align, shown);
        if (lines.size() > 1) {
            // Three lines need two line spacings plus one line's height; in a label two lines high
            // this misfits on height.
            const int height = metrics.lineSpacing() * (lines.size() - 1) + metrics.height();
            if (height > area.height())
                misfit(nameOf(label), text, "height", height, area.height());
        }
    }

    void pushButton(const QPushButton* button)
    {
        if (!takes(button, button->text()))
            return;
        QStyleOptionButton option = buttonOption(button);
        // Flat buttons and buttons with a menu get different contents rectangles, the menu one
        // losing room to its arrow.
        if (button->isFlat())
            option.features |= QStyleOptionButton::Flat;
        if (button->menu())
            option.features |= QStyleOptionButton::HasMenu;
        mnemonicLine(button, button->text(), buttonTextArea(button, option, QStyle::SE_PushButtonContents),
                     Qt::AlignHCenter);
    }

    void indicatorButton(const QAbstractButton* button, QStyle::SubElement contents)
    {
        if (!takes(button, button->text()))
            return;
        // The text follows the indicator, left-aligned in what the style leaves after it.
        mnemonicLine(button, button->text(), buttonTextArea(button, buttonOption(button), contents),
                     Qt::AlignLeft);
    }

    void groupBox(const QGroupBox* box)
    {
        if (!takes(box, box->title()))
            return;
        // The option mirrors the group box as painted, so the style places the title where it is
        // drawn.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        // A check box in the title shifts the label, so its sub-control is included.
        if (box->isCheckable())
            option.subControls |= QStyle::SC_GroupBoxCheckBox;
        if (box->isFlat())
            option.features |= QStyleOptionFrame::Flat;
        const QRect title =
            box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        // The title may run on to the box's right edge.
        const QRect area(title.left(), title.top(), box->width() - title.left(), title.height());
        mnemonicLine(box, box->title(), area, Qt::AlignLeft);
    }

    // Each section caption of a table's header within the label area that
    // the style gives it, placed by its alignment; it must lie in the part
    // of the header's viewport that shows.
    void headerView(const QHeaderView* header)
    {
        const QAbstractItemModel* model = header->model();
        if (!model)
            return;
        // Sections scrolled past the viewport lie outside this rectangle and are reported as
        // clipped.
        const QRect shown = shownRect(header) & header->viewport()->geometry();
        bool measured = false;
        for (int section = 0; section < header->count(); ++section) {
            const QStyleOptionHeader option = sectionOption(header, section);
            // Hidden sections and empty captions are skipped and make no entry.
            if (header->isSectionHidden(section) || option.text.isEmpty())
                continue;
            measured = true;
            QRect area = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
            // A section icon takes the small icon size and a 2 px gap off the left.
            if (!option.icon.isNull())
                area.setLeft(area.left() + header->style()->pixelMetric(QStyle::PM_SmallIconSize, &option, header) + 2);
            QFont font = header->font();
            const QVariant sectionFont = model->headerData(section, header->orientation(), Qt::FontRole);
            // A font set for the section in the model replaces the header's font.
            if (sectionFont.canConvert<QFont>())
                font = qvariant_cast<QFont>(sectionFont);
            line(font, nameOf(header) + QString(" section %1").arg(section), option.text,
                 drawnLine(option.text), area, option.textAlignment, shown);
        }
        // Listed once per header, and only when a caption was measured, so the empty vertical
        // header of a table without rows is not listed.
        if (measured)
            report.measured << nameOf(header);
    }

    void comboBox(const QComboBox* combo)
    {
        // A combo box without items has nothing to measure; once it has items it is listed even if
        // their texts are empty.
        if (combo->count() == 0)
            return;
        report.measured << nameOf(combo);
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        option.iconSize = combo->iconSize();
        option.currentText = combo->currentText();
        option.subControls = QStyle::SC_All;
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        // The style draws the text one pixel in from each side of the field
        // and clips it there.
        const QRect shown = shownRect(combo) & field;
        // Every item is measured, not only the current one, because each can be selected and shown
        // in the same field.
        for (int i = 0; i < combo->count(); ++i) {
            QRect area = field.adjusted(1, 0, -1, 0);
            // An item icon takes its width and a 4 px gap off the left.
            if (!combo->itemIcon(i).isNull())
                area.setLeft(area.left() + option.iconSize.width() + 4);
            line(combo->font(), nameOf(combo) + QString(" item %1").arg(i), combo->itemText(i),
                 combo->itemText(i), area, Qt::AlignLeft, shown);
        }
    }
};

} // namespace

TextFitReport measureTexts(const QWidget* window)
{
    Walker walker;
    // The window comes first, then every widget under it at any depth.
    QList<const QWidget*> widgets{window};
    for (const QWidget* child : window->findChildren<QWidget*>())
        widgets << child;
    for (const QWidget* widget : widgets) {
        // Not visible when hidden itself, under a hidden parent, or before the window is shown.
        if (!widget->isVisible())
            continue;
        walker.measure(widget);
    }
    return walker.report;
}

TextFitReport measureShownTexts(const QWidget* window)
{
    // Handles posted events such as layout requests, so geometry follows the latest texts before
    // measuring.
    QCoreApplication::processEvents();
    return measureTexts(window);
}

QString describeMisfits(const QString& form, const std::vector<TextMisfit>& misfits)
{
    QStringList lines;
    for (const TextMisfit& each : misfits) {
        QString text = each.text;
        // Carriage returns and line breaks are written as "\r" and "\n", so each misfit stays on
        // one line.
        text.replace('\r', "\\r").replace('\n', "\\n");
        // For example: form.ui: subject "a text": width, needs 80 px, has 60 px.
        lines << QString("%1: %2 \"%3\": %4, needs %5 px, has %6 px")
                     .arg(form, each.widget, text, each.problem)
                     .arg(each.needed)
                     .arg(each.room);
    }
    // Joined without a trailing line break; no misfits give an empty string.
    return lines.join('\n');
}

int askedFontDpi()
{
    // The font DPI asked for in QT_FONT_DPI; 0 when the variable is unset or not a number.
    return qEnvironmentVariableIntValue("QT_FONT_DPI");
}

bool screenHasAskedFontDpi()
{
    const int asked = askedFontDpi();
    // With no DPI asked for, any screen will do.
    if (asked <= 0)
        return true;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The primary screen's vertical logical DPI, rounded, must equal the asked value; without a
    // screen the answer is false.
    return screen && qRound(screen->logicalDotsPerInchY()) == asked;
}

} // namespace testkit
