/*
 * Paints a progress bar as a rounded grey track with a rounded blue fill whose width follows the
 * value, then the format text centred over both. paintEvent asks filledWidth for the fill and text
 * for the label, so both follow the bar's current value and range.
 */
#include "widgets/MyProgressBar.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kTrackColor(207, 207, 205);
const QColor kFillColor(78, 177, 255);
const qreal kRadius = 10;
} // namespace

MyProgressBar::MyProgressBar(QWidget* parent) : QProgressBar(parent) {}

QString MyProgressBar::text() const
{
    QString shown = format();
    // Only %p is replaced, and by the raw value, not a percentage.
    shown.replace(QLatin1String("%p"), QString::number(value()));
    return shown;
}

int MyProgressBar::filledWidth(int width) const
{
    const int range = maximum() - minimum();
    if (range <= 0)
        return 0; // an empty range shows no progress
    // For minimum 0, maximum 200, value 50 and width 300: fraction 0.25, so 75 pixels are filled.
    // A value at or below the minimum fills nothing.
    const double fraction = double(value() - minimum()) / range;
    if (fraction <= 0)
        return 0;
    return int(fraction * width);
}

void MyProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    QPainterPath track;
    track.addRoundedRect(QRectF(0, 0, width(), height()), kRadius, kRadius);
    painter.fillPath(track, kTrackColor);

    // With zero fill no second path is drawn, so the track alone shows.
    const int filled = filledWidth(width());
    if (filled > 0) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(0, 0, filled, height()), kRadius, kRadius);
        painter.fillPath(fill, kFillColor);
    }

    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, width(), height()), Qt::AlignCenter, text());
}
