/*
 * Backs the combo box with a QListWidget so each entry can carry a row widget. appendRow adds a
 * list item and lays a VemoCombBoxItem over it. For deletable rows, the row's delete request goes
 * out as removeThisItem, and removeItem(row) closes the popup, removes that index and emits
 * itemDeleted so later rows renumber themselves.
 */
#include "widgets/VemoCombobox.h"

#include "widgets/VemoCombBoxItem.h"

#include <QListWidget>

VemoCombobox::VemoCombobox(QWidget* parent) : QComboBox(parent), listWidget(new QListWidget(this))
{
    setModel(listWidget->model());
    setView(listWidget);
    // Typed text never adds entries.
    setInsertPolicy(QComboBox::NoInsert);
}

void VemoCombobox::policy_insertItem(int position, const QString& name)
{
    appendRow(position, name, false);
}

void VemoCombobox::policy_add(const QString& name)
{
    // A user preset goes after every existing row, so count() before the append is its index.
    appendRow(count(), name, true);
}

void VemoCombobox::appendRow(int index, const QString& name, bool deletable)
{
    auto* row = new VemoCombBoxItem(this, index, deletable);
    row->setLabelContent(name);

    auto* item = new QListWidgetItem(name, listWidget);

    if (deletable) {
        connect(row, static_cast<void (VemoCombBoxItem::*)(VemoCombBoxItem*)>(&VemoCombBoxItem::deleteThis),
                this, &VemoCombobox::getItemDeleteSignal);
        // Only deletable rows hear itemDeleted and renumber themselves. Fixed rows keep their
        // index.
        connect(this, &VemoCombobox::itemDeleted, row, &VemoCombBoxItem::itemBeenDelete);
    }
    row->setToolTip(name);
    row->setAttribute(Qt::WA_AlwaysShowToolTips);
    listWidget->setItemWidget(item, row);
}

VemoCombBoxItem* VemoCombobox::rowWidget(int row) const
{
    return qobject_cast<VemoCombBoxItem*>(listWidget->itemWidget(listWidget->item(row)));
}

void VemoCombobox::getItemDeleteSignal(VemoCombBoxItem* row)
{
    emit removeThisItem(row);
}

void VemoCombobox::removeItem(VemoCombBoxItem* row)
{
    // The popup is closed before its entry disappears under it.
    hidePopup();
    // The index is read before removal. itemDeleted then moves every later deletable row up by
    // one.
    const int index = row->getIndex();
    QComboBox::removeItem(index);
    emit itemDeleted(index);
}

void VemoCombobox::focusOutEvent(QFocusEvent*)
{
    // The base class's focus-out handling would close an editor we do not use.
}
