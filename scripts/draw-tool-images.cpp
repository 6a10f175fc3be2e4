// Draws the pictures of printkeeper and flashwell (logo, window icons,
// button faces, the nozzle check pattern and the nine alignment samples).
// Run by hand when a picture changes; the PNGs are kept in the source tree:
//
//   g++ -std=c++17 -fPIC scripts/draw-tool-images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/draw
//   QT_QPA_PLATFORM=offscreen /tmp/draw printkeeper/Resource flashwell/Resource
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace {

const QColor kInk(0x1f, 0x4e, 0x8c);
const QColor kCyan(0x00, 0xa0, 0xd8);
const QColor kMagenta(0xd8, 0x1b, 0x7a);
const QColor kYellow(0xf2, 0xc2, 0x00);

QImage canvas(int w, int h, QColor fill = Qt::transparent)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(fill);
    return img;
}

// A printer seen from the front with a sheet coming out.
void drawPrinter(QPainter& p, QRectF r)
{
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = r.width() / 16;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(r.left() + 4 * u, r.top() + 1 * u, 8 * u, 5 * u));
    p.setPen(QPen(kInk, u * 0.6));
    p.drawRect(QRectF(r.left() + 4 * u, r.top() + 1 * u, 8 * u, 5 * u));
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(r.left() + 1 * u, r.top() + 5 * u, 14 * u, 7 * u), u, u);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(r.left() + 4 * u, r.top() + 10 * u, 8 * u, 5 * u));
    const QColor dots[] = {Qt::black, kCyan, kMagenta, kYellow};
    for (int i = 0; i < 4; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(dots[i]);
        p.drawEllipse(QRectF(r.left() + (2.2 + i * 1.4) * u, r.top() + 7 * u, u, u));
    }
}

void saveIcon(const QString& path)
{
    QImage img = canvas(64, 64);
    QPainter p(&img);
    drawPrinter(p, QRectF(0, 0, 64, 64));
    p.end();
    img.save(path);
}

void saveMakerLogo(const QString& path)
{
    QImage img = canvas(240, 120);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(4, 4, 232, 112), 22, 22);
    // Four ink drops.
    const QColor drops[] = {Qt::white, kCyan, kMagenta, kYellow};
    for (int i = 0; i < 4; ++i) {
        QPainterPath drop;
        const qreal x = 28 + i * 22;
        drop.moveTo(x, 30);
        drop.cubicTo(x + 14, 52, x + 12, 70, x, 70);
        drop.cubicTo(x - 12, 70, x - 14, 52, x, 30);
        p.setBrush(drops[i]);
        p.drawPath(drop);
    }
    QFont f("DejaVu Sans");
    f.setPixelSize(40);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(112, 20, 120, 60), Qt::AlignCenter, "VEMO");
    f.setPixelSize(14);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRectF(20, 80, 200, 28), Qt::AlignCenter, "inkjet printers");
    p.end();
    img.save(path);
}

void saveButton(const QString& path, const QString& caption)
{
    QImage img = canvas(300, 45);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 45);
    g.setColorAt(0, QColor(0x3a, 0x78, 0xc4));
    g.setColorAt(1, kInk);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1, 1, 298, 43), 10, 10);
    QFont f("WenQuanYi Zen Hei");
    f.setPixelSize(22);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 300, 45), Qt::AlignCenter, caption);
    p.end();
    img.save(path);
}

// The nozzle check page: a staircase of short lines per colour, the pattern a
// clean head prints without gaps.
void saveNozzleCheck(const QString& path)
{
    QImage img = canvas(540, 300, Qt::white);
    QPainter p(&img);
    p.setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 2));
    p.drawRect(1, 1, 537, 297);
    const QColor colours[] = {Qt::black, kCyan, kMagenta, kYellow};
    for (int c = 0; c < 4; ++c) {
        const int left = 20 + c * 130;
        p.setPen(QPen(colours[c], 2));
        for (int step = 0; step < 12; ++step) {
            for (int line = 0; line < 10; ++line) {
                const int x = left + line * 10;
                const int y = 30 + step * 20 + (line % 2) * 8;
                p.drawLine(x, y, x + 6, y);
            }
        }
    }
    p.end();
    img.save(path);
}

// Sample i of the alignment page: two rows of bars; the lower row is shifted
// by a different amount in every sample. The page shows it 64 x 20, from 2
// pixels above its row to the bottom of the row's spin box, so that the last
// row keeps clear of the buttons below it.
void saveAlignmentSample(const QString& path, int index)
{
    QImage img = canvas(128, 40, Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xbb, 0xbb, 0xbb), 1));
    p.drawRect(0, 0, 127, 39);
    const qreal shift = (index - 5) * 1.2;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 8; ++i) {
        const qreal x = 8 + i * 14;
        p.setBrush(Qt::black);
        p.drawRect(QRectF(x, 5, 6, 14));
        p.setBrush(index % 2 ? kCyan : kMagenta);
        p.drawRect(QRectF(x + shift, 21, 6, 14));
    }
    p.end();
    img.save(path);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString keeper = argv[1];
    const QString updater = argv[2];
    saveIcon(keeper + "/logo.png");
    saveIcon(updater + "/logo.png");
    saveMakerLogo(keeper + "/vemo.png");
    saveButton(keeper + "/button_net.png", QString::fromUtf8("网络配置"));
    saveButton(keeper + "/button_clean.png", QString::fromUtf8("清洁模式"));
    saveButton(keeper + "/button_alignment.png", QString::fromUtf8("校  准"));
    saveNozzleCheck(keeper + "/clean_1.png");
    for (int i = 1; i <= 9; ++i)
        saveAlignmentSample(keeper + QString("/alignment_%1.png").arg(i), i);
    return 0;
}
