/*
 * Builds the fixed-size window centred on the primary screen, stacks the four pages in Page order
 * and routes each page's SgnChangeForm to SlotChangeForm, which initialises a tool page before
 * showing it.
 */
#include "Widget.h"

#include "AlignmentForm.h"
#include "CleanForm.h"
#include "HomeForm.h"
#include "NetForm.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QStackedWidget>

Widget::Widget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Widget"));
    setWindowTitle(QStringLiteral("岚栖喷墨打印工具"));
    setWindowIcon(QIcon(QStringLiteral("://Resource/logo.png")));
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    setFixedSize(400, 455);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        // For example, on a 1920 by 1080 screen the 400 by 455 window lands at 760, 312, because
        // the division truncates 312.5.
        move((desktop.width() - 400) / 2, (desktop.height() - 455) / 2);
    }

    m_pStackedWidget = new QStackedWidget(this);
    m_pStackedWidget->setGeometry(0, 0, width(), height());
    m_pHomeForm = new HomeForm(this);
    m_pAlignmentForm = new AlignmentForm(this);
    m_pCleanForm = new CleanForm(this);
    m_pNetForm = new NetForm(this);
    // Insertion order sets the stack indices, which must match the Page enum: home 0, alignment 1,
    // cleaning 2, network 3.
    m_pStackedWidget->addWidget(m_pHomeForm);
    m_pStackedWidget->addWidget(m_pAlignmentForm);
    m_pStackedWidget->addWidget(m_pCleanForm);
    m_pStackedWidget->addWidget(m_pNetForm);
    m_pStackedWidget->setCurrentIndex(PageHome);

    connect(m_pHomeForm, &HomeForm::SgnChangeForm, this, &Widget::SlotChangeForm);
    connect(m_pAlignmentForm, &BaseForm::SgnChangeForm, this, &Widget::SlotChangeForm);
    connect(m_pCleanForm, &BaseForm::SgnChangeForm, this, &Widget::SlotChangeForm);
    connect(m_pNetForm, &BaseForm::SgnChangeForm, this, &Widget::SlotChangeForm);
}

void Widget::SlotChangeForm(int index)
{
    // Indices outside the stack, such as -1 or 4, are ignored and the current page stays.
    if (index < 0 || index >= m_pStackedWidget->count())
        return;
    // The start page is shown as it is. Any other page runs InitForm first, even when it is
    // already current, so it starts over each time it is shown.
    if (index != PageHome) {
        if (auto* page = qobject_cast<BaseForm*>(m_pStackedWidget->widget(index)))
            page->InitForm();
    }
    m_pStackedWidget->setCurrentIndex(index);
}
