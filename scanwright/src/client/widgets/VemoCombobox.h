// The preset combo box: four fixed presets, then the user's presets, each
// with a delete button in the drop-down list.
#pragma once

#include <QComboBox>

class QListWidget;
class VemoCombBoxItem;

class VemoCombobox : public QComboBox {
    Q_OBJECT
public:
    explicit VemoCombobox(QWidget* parent = nullptr);

    // Appends a fixed row (no delete button) for the preset at `position`.
    void policy_insertItem(int position, const QString& name);
    // Appends a deletable row for a user preset.
    void policy_add(const QString& name);
    // The row widget laid over item `row` of the drop-down list.
    VemoCombBoxItem* rowWidget(int row) const;
    using QComboBox::removeItem;

signals:
    void itemDeleted(int index);
    void removeThisItem(VemoCombBoxItem* row);

public slots:
    void getItemDeleteSignal(VemoCombBoxItem* row);
    void removeItem(VemoCombBoxItem* row);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void appendRow(int index, const QString& name, bool deletable);

    QListWidget* listWidget;
};
