/*
 * The detail viewer window holds an ImageView for the large page and a scroll area whose grid
 * layout, returned by getListLayout, receives the page thumbnails from elsewhere. The zoom buttons
 * forward to the view. Selecting a PreviewWidget emits previewWidgetChanged and remembers its
 * index, which the rotate button then emits in roat90.
 */
#include "widgets/ImgDetailWidget.h"

#include "ui_ImgDetailWidget.h"
#include "widgets/ImageView.h"
#include "widgets/PreviewWidget.h"

#include <QGridLayout>

ImgDetailWidget::ImgDetailWidget(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ImgDetailWidget>())
{
    ui->setupUi(this);
    // Qt::Window makes the dialog a top-level window with its own frame.
    setWindowFlags(Qt::Window);
    // The layout belongs to the scroll area's contents, which is how getListLayout finds it; top
    // alignment keeps a short list at the top.
    auto* list = new QGridLayout(ui->scrollAreaWidgetContents);
    list->setAlignment(Qt::AlignTop);
    list->setContentsMargins(0, 5, 0, 0);
}

ImgDetailWidget::~ImgDetailWidget() = default;

QLayout* ImgDetailWidget::getListLayout() const
{
    return ui->scrollAreaWidgetContents->layout();
}

ImageView* ImgDetailWidget::getImageView() const
{
    return ui->imageView;
}

void ImgDetailWidget::setBigImg(QImage image)
{
    ui->imageView->changeBGImg(image);
}

void ImgDetailWidget::manageScrollstuff(PreviewWidget* selected)
{
    emit previewWidgetChanged(selected);
    // `selected` must not be null. The index is stored after the signal, so slots connected to
    // previewWidgetChanged still see the previous currentIndex.
    currentIndex = selected->index;
}

void ImgDetailWidget::changeBGImg(QImage image)
{
    ui->imageView->changeBGImg(image);
}

void ImgDetailWidget::setRoatState(bool shown)
{
    ui->roat90->setVisible(shown);
}

void ImgDetailWidget::on_scaleUp_clicked()
{
    ui->imageView->onZoomInImage();
}

void ImgDetailWidget::on_scalDown_clicked()
{
    ui->imageView->onZoomOutImage();
}

void ImgDetailWidget::on_roat90_clicked()
{
    emit roat90(currentIndex);
}
