// The maintenance tool's window: a stack of the start page and the three
// tool pages.
#pragma once

#include <QWidget>

class QStackedWidget;
class HomeForm;
class AlignmentForm;
class CleanForm;
class NetForm;

class Widget : public QWidget {
    Q_OBJECT
public:
    explicit Widget(QWidget* parent = nullptr);

    // Page numbers carried by SgnChangeForm.
    enum Page { PageHome = 0, PageAlignment = 1, PageClean = 2, PageNet = 3 };

    QStackedWidget* Pages() const { return m_pStackedWidget; }

public slots:
    void SlotChangeForm(int index);

private:
    QStackedWidget* m_pStackedWidget = nullptr;
    HomeForm* m_pHomeForm = nullptr;
    AlignmentForm* m_pAlignmentForm = nullptr;
    CleanForm* m_pCleanForm = nullptr;
    NetForm* m_pNetForm = nullptr;
};
