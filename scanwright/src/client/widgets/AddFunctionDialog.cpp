/*
 * The manual crop dialog puts a BgWidget with its overlay showing into the form and converts
 * rectangles between overlay pixels and page pixels using widthRate and heightRate, which the
 * caller sets. Save sets `saved`, emits the page rectangle and closes. The destructor emits
 * closeWithoutSave whenever the dialog is destroyed without Save having run.
 */
#include "widgets/AddFunctionDialog.h"

#include "ui_AddFunctionDialog.h"
#include "widgets/BgWidget.h"
#include "widgets/PaintingWidget.h"

#include <QLabel>

#include <cmath>
#include <limits>

namespace {

// Truncates toward zero; a rate of 0 or an overflowing quotient stays in range.
int truncated(double value)
{
    // A 0/0 rate gives NaN, which becomes 0; a zero rate's infinity is cut to the limit.
    if (std::isnan(value))
        return 0;
    // The limit is half of INT_MAX, so left + width in the converters stays representable: at most
    // INT_MAX − 1.
    const double limit = std::numeric_limits<int>::max() / 2;
    if (value > limit)
        return int(limit);
    if (value < -limit)
        return -int(limit);
    return int(value);
}

} // namespace

AddFunctionDialog::AddFunctionDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::AddFunctionDialog>())
{
    ui->setupUi(this);
    bgWidget = new BgWidget(this);
    // The pane is shifted 5 px right inside the dialog, and its size label takes the spot of the
    // hidden "preview" label.
    bgWidget->setGeometry(5, 0, 271, 390);
    bgWidget->previewLabel->hide();
    bgWidget->sizeLabel->setGeometry(5, 370, 88, 18);
    bgWidget->paintingWidget->show();
}

AddFunctionDialog::~AddFunctionDialog()
{
    if (!saved)
        emit closeWithoutSave(0);
}

QRect AddFunctionDialog::toPageRect(const QRect& overlay, double widthRate, double heightRate)
{
    const int left = truncated(overlay.left() / widthRate);
    const int top = truncated(overlay.top() / heightRate);
    // Width uses the inclusive span, right − left + 1, and the − 1 turns it back into an inclusive
    // right edge. Example: overlay x 10..109 (100 px) at rate 0.5 gives left 20, width 200, right
    // 219.
    const int right = left + truncated((overlay.right() - overlay.left() + 1) / widthRate) - 1;
    const int bottom = top + truncated((overlay.bottom() - overlay.top() + 1) / heightRate) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect AddFunctionDialog::toOverlayRect(const QRect& page, double widthRate, double heightRate)
{
    const int left = truncated(page.left() * widthRate);
    const int top = truncated(page.top() * heightRate);
    // QRect::width() already equals right − left + 1, so the same inclusive rule holds in this
    // direction.
    const int right = left + truncated(page.width() * widthRate) - 1;
    const int bottom = top + truncated(page.height() * heightRate) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void AddFunctionDialog::on_AddFunction_SaveBtn_clicked()
{
    saved = true;
    // The overlay rectangle is converted with the rates in effect at the click.
    emit addFunctionDialogSaved(toPageRect(bgWidget->paintingWidget->rect, widthRate, heightRate));
    close();
}

void AddFunctionDialog::on_ADDfunction_CancelBtn_clicked()
{
    close();
}
