/*
 * Shows one page thumbnail above its one-based page number and reports clicks on the frame. A
 * press emits iGotClicked with the frame itself, and a double click emits iGotDClicked with the
 * page index. someoneGotClicked, given the selected frame, gives only that frame a red border, and
 * setImage ignores every index but its own, so one broadcast updates only the matching thumbnail.
 */
#include "widgets/PreviewWidget.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

PreviewWidget::PreviewWidget(QWidget* parent)
    : QFrame(parent), imageLabel(new QLabel(this)), numberLabel(new QLabel(this))
{
    setMouseTracking(true);
    numberLabel->setAlignment(Qt::AlignCenter);
    numberLabel->setStyleSheet("border:none");

    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(imageLabel);
    // In a vertical layout the strut keeps the frame at least 50 pixels wide.
    layout->addStrut(50);
    layout->addWidget(numberLabel);
}

void PreviewWidget::showImage(const QImage& image)
{
    imageLabel->setPixmap(QPixmap::fromImage(image));
    // Equal minimum and maximum sizes pin the label to exactly the thumbnail's size.
    imageLabel->setMinimumSize(image.size());
    imageLabel->setMaximumSize(image.size());
}

void PreviewWidget::addPicLabel(QImage image, int index)
{
    showImage(image);
    // Page index 0 is shown as 1.
    numberLabel->setText(QString::number(index + 1));
    this->index = index;
}

void PreviewWidget::sendSignal()
{
    emit iGotClicked(this);
}

void PreviewWidget::someoneGotClicked(PreviewWidget* selected)
{
    imageLabel->setStyleSheet(selected == this ? "border:1px solid red;" : "border:none;");
}

void PreviewWidget::setImage(QImage image, int index)
{
    if (index == this->index)
        showImage(image);
}

void PreviewWidget::setBrightness(int value)
{
    brightness = value;
}

void PreviewWidget::setContract(int value)
{
    contract = value;
}

void PreviewWidget::setJiupian(int value)
{
    jiupian = value;
}

void PreviewWidget::mousePressEvent(QMouseEvent*)
{
    sendSignal();
}

void PreviewWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    emit iGotDClicked(index);
}
