// One row of the preset combo box's drop-down list: the preset's name (shown
// by the list item beneath) and, for a user preset, a delete button.
#pragma once

#include <QWidget>

class MyLabel;

class VemoCombBoxItem : public QWidget {
    Q_OBJECT
public:
    VemoCombBoxItem(QWidget* parent, int index, bool deletable);

    void setLabelContent(QString content);
    QString getName() const;
    int getIndex() const;

    MyLabel* deleteButton;

signals:
    void deleteThis(VemoCombBoxItem* row);

public slots:
    void deleteThis();
    // A row was removed from the combo box: rows below it move up by one.
    void itemBeenDelete(int removedIndex);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int index;
    QString name;
};
