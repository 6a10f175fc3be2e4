/*
 * Puts a 20-pixel delete label at the right end of one drop-down row, hidden for rows that cannot
 * be deleted, and tracks the row's position in the list. Releasing the label emits deleteThis with
 * the row, and itemBeenDelete keeps the stored index right when an earlier row is removed.
 */
#include "widgets/VemoCombBoxItem.h"

#include "widgets/MyLabel.h"

#include <QHBoxLayout>
#include <QMouseEvent>

VemoCombBoxItem::VemoCombBoxItem(QWidget* parent, int index, bool deletable)
    : QWidget(parent), deleteButton(new MyLabel(this)), index(index)
{
    setMouseTracking(true);
    deleteButton->setMinimumWidth(20);
    deleteButton->setMaximumSize(20, 20);
    deleteButton->setAlignment(Qt::AlignLeft);
    if (!deletable)
        deleteButton->hide();

    auto* layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addWidget(deleteButton);
    layout->setContentsMargins(0, 0, 20, 0);

    // The cast selects the slot overload without arguments, since the signal of the same name
    // takes the row.
    connect(deleteButton, &MyLabel::release, this,
            static_cast<void (VemoCombBoxItem::*)()>(&VemoCombBoxItem::deleteThis));
}

void VemoCombBoxItem::setLabelContent(QString content)
{
    name = content;
}

QString VemoCombBoxItem::getName() const
{
    return name;
}

int VemoCombBoxItem::getIndex() const
{
    return index;
}

void VemoCombBoxItem::deleteThis()
{
    emit deleteThis(this);
}

void VemoCombBoxItem::itemBeenDelete(int removedIndex)
{
    // With rows 4, 5 and 6, removing 5 turns 6 into 5 and leaves 4 as it is.
    if (index > removedIndex)
        --index;
}

void VemoCombBoxItem::mouseMoveEvent(QMouseEvent* event)
{
    // Ignored moves pass to the parent, so the list keeps highlighting the row under the pointer.
    event->ignore();
}
