// The crop rectangle, its overlay, the preview pane and the crop dialog.
#include "mouse.h"
#include "resources/UiResources.h"
#include "widgets/AddFunctionDialog.h"
#include "widgets/BgWidget.h"
#include "widgets/PaintingWidget.h"
#include "widgets/RectWithBorder.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Overlay size in pixels, the same 268 x 371 that the pane gives its painting widget. Valid
// coordinates are 0..267 across and 0..370 down.
const int kOverlayWidth = 268;
const int kOverlayHeight = 371;

TEST(RectWithBorder, LaysOutItsEightHandles)
{
    const RectWithBorder rect({10, 20}, {110, 220});
    // Handles are 7 x 7. Corners start 3 pixels up and left of their point: (10,20) gives (7,17).
    // Edge-middle handles shift 3 only across their edge and sit at the plain midpoint along it:
    // (10+110)/2 = 60 gives (60,17). The order is TL, TR, BL, BR, then top, bottom, left and right
    // middles.
    const QPoint origins[] = {{7, 17},  {107, 17},  {7, 217}, {107, 217},
                              {60, 17}, {60, 217}, {7, 120}, {107, 120}};
    for (int i = 0; i < RectWithBorder::HandleCount; ++i)
        EXPECT_EQ(rect.handles[i], QRect(origins[i], QSize(7, 7))) << i;

    RectWithBorder moved = rect;
    // moveTo keeps the size and moves the handles along. The bottom-right corner goes from
    // (110,220) to (100,200), so its handle starts at (97,197).
    moved.moveTo(0, 0);
    EXPECT_EQ(moved.size(), rect.size());
    EXPECT_EQ(moved.handle(RectWithBorder::BottomRight).topLeft(), QPoint(97, 197));
    // setRight also moves the handles. With right 50, the right-middle handle starts at (50-3,
    // 200/2) = (47,100), and the top-middle at (50/2, 0-3) = (25,-3).
    moved.setRight(50);
    EXPECT_EQ(moved.handle(RectWithBorder::RightMiddle).topLeft(), QPoint(47, 100));
    EXPECT_EQ(moved.handle(RectWithBorder::TopMiddle).topLeft(), QPoint(25, -3));
}

class Overlay : public ::testing::Test {
protected:
    void SetUp() override { overlay.setGeometry(0, 0, kOverlayWidth, kOverlayHeight); }

    // Repaints, which applies the minimum-size rule.
    void paint() { overlay.grab(); }

    // moveBy presses inside the rectangle away from every handle, so the gesture moves the
    // rectangle instead of resizing it. The hover comes first because the widget picks its mode on
    // hover.
    void moveBy(QPoint from, QPoint to)
    {
        mouse::hover(&overlay, from);
        mouse::press(&overlay, from);
        mouse::drag(&overlay, to);
        mouse::release(&overlay, to);
    }

    // Every edge must lie on a pixel of the overlay, 0..267 by 0..370, and the rectangle must not
    // be inverted.
    void expectInside()
    {
        const QRect& r = overlay.rect;
        EXPECT_GE(r.left(), 0);
        EXPECT_GE(r.top(), 0);
        EXPECT_LE(r.right(), kOverlayWidth - 1);
        EXPECT_LE(r.bottom(), kOverlayHeight - 1);
        EXPECT_LE(r.left(), r.right());
        EXPECT_LE(r.top(), r.bottom());
    }

    PaintingWidget overlay;
};

TEST_F(Overlay, StartsWithTheDefaultRectangle)
{
    // The default rectangle runs from (15,15) to (255,335).
    EXPECT_EQ(overlay.rect, QRect(QPoint(15, 15), QPoint(255, 335)));
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(overlay.hasMouseTracking());
}

TEST_F(Overlay, MovingAgainstTheRightBorderStopsOnePixelInside)
{
    // QSignalSpy records each emission of sigChangeSizeFlag together with its arguments.
    QSignalSpy sized(&overlay, &PaintingWidget::sigChangeSizeFlag);
    const QSize before = overlay.rect.size();
    // A drag to x 1000 stops with the right edge at 266, one short of the last column 267, and
    // keeps the size. It emits sigChangeSizeFlag once, with true, and the release clears moving.
    moveBy({100, 100}, {1000, 100});
    EXPECT_EQ(overlay.rect.right(), kOverlayWidth - 2);
    EXPECT_EQ(overlay.rect.size(), before);
    ASSERT_EQ(sized.count(), 1);
    EXPECT_TRUE(sized.at(0).at(0).toBool());
    EXPECT_FALSE(overlay.moving);

    // A drag far up and left clamps the top-left exactly to (0,0), with no one-pixel margin on
    // that side.
    moveBy({100, 100}, {-500, -500});
    EXPECT_EQ(overlay.rect.topLeft(), QPoint(0, 0));
}

TEST_F(Overlay, DraggingAHandleResizesFromThatSide)
{
    // Bottom-right corner handle: cursor and side are picked on hover.
    mouse::hover(&overlay, {255, 335});
    // Hovering the bottom-right corner shows the diagonal resize cursor; leftHandle stays false
    // because the right side was picked.
    EXPECT_EQ(overlay.cursor().shape(), Qt::SizeFDiagCursor);
    EXPECT_FALSE(overlay.leftHandle);
    mouse::press(&overlay, {255, 335});
    mouse::drag(&overlay, {200, 300});
    mouse::release(&overlay, {200, 300});
    EXPECT_EQ(overlay.rect, QRect(QPoint(15, 15), QPoint(200, 300)));

    // Top middle handle moves only the top edge.
    const int midX = (15 + 200) / 2;
    // midX is 107. The hover lands at (108,14), inside the top-middle handle, whose 7 x 7 square
    // starts at (107, 15-3) = (107,12).
    mouse::hover(&overlay, {midX + 1, 14});
    EXPECT_EQ(overlay.cursor().shape(), Qt::SizeVerCursor);
    EXPECT_TRUE(overlay.topHandle);
    mouse::press(&overlay, {midX + 1, 14});
    mouse::drag(&overlay, {midX + 1, 40});
    mouse::drag(&overlay, {midX + 1, 400}); // outside the overlay: ignored
    mouse::release(&overlay, {midX + 1, 400});
    // Only the top edge moved, to 40; the later move to y 400 left no trace.
    EXPECT_EQ(overlay.rect, QRect(QPoint(15, 40), QPoint(200, 300)));

    mouse::hover(&overlay, {100, 100});
    // Away from every handle the cursor goes back to the arrow.
    EXPECT_EQ(overlay.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Overlay, TooNarrowARectangleWidensAndEndsTheDrag)
{
    mouse::hover(&overlay, {255, 335});
    mouse::press(&overlay, {255, 335});
    // Dragging the corner to (20,200) would put the right edge at 20, a width of only 6. The
    // repaint applies the minimum and leaves the right edge at 15 + 16 = 31, and it ends both
    // resizing and moving.
    mouse::send(&overlay, QEvent::MouseMove, {20, 200}, Qt::NoButton, Qt::LeftButton);
    paint();
    EXPECT_EQ(overlay.rect.left(), 15);
    EXPECT_EQ(overlay.rect.right(), 15 + 16);
    EXPECT_FALSE(overlay.resizing);
    EXPECT_FALSE(overlay.moving);
}

// Whatever the user does, no edge leaves the overlay: a scan area of -1 mm
// or one past the glass would follow.
TEST_F(Overlay, KeepsEveryEdgeOnTheOverlay)
{
    struct Case {
        const char* what;
        QRect start;
        QPoint from, to;  // a move of the whole rectangle, when from != to
        QRect expected;
    };
    // A rectangle wider or taller than the overlay is cut to 0..267 or 0..370. One too narrow at
    // the right edge is widened leftward from 267, giving 267 - 16 = 251. One too short at the
    // bottom is widened upward from 370, giving 370 - 16 = 354.
    const Case cases[] = {
        {"wider than the overlay, moved right", QRect(QPoint(0, 10), QPoint(299, 60)), {50, 30},
         {400, 30}, QRect(QPoint(0, 10), QPoint(267, 60))},
        {"taller than the overlay, moved down", QRect(QPoint(10, 0), QPoint(60, 399)), {30, 50},
         {30, 300}, QRect(QPoint(10, 0), QPoint(60, 370))},
        {"larger than the overlay, moved", QRect(QPoint(10, 10), QPoint(400, 500)), {50, 50},
         {60, 60}, QRect(QPoint(0, 0), QPoint(267, 370))},
        {"too narrow at the right edge", QRect(QPoint(260, 50), QPoint(262, 100)), {}, {},
         QRect(QPoint(251, 50), QPoint(267, 100))},
        {"too short at the bottom edge", QRect(QPoint(50, 365), QPoint(100, 367)), {}, {},
         QRect(QPoint(50, 354), QPoint(100, 370))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigning rect directly bypasses the widget's own checks, so only the drag and the
        // repaint can bring the rectangle back inside.
        overlay.rect = RectWithBorder(c.start.topLeft(), c.start.bottomRight());
        // Cases with both points left at (0,0) skip the drag and test the repaint alone.
        if (c.from != c.to)
            moveBy(c.from, c.to);
        paint();
        EXPECT_EQ(overlay.rect, c.expected);
        expectInside();
        // The handles must follow the corrected rectangle: the bottom-right handle starts 3 pixels
        // up and left of the corner.
        EXPECT_EQ(overlay.rect.handle(RectWithBorder::BottomRight).topLeft(),
                  overlay.rect.bottomRight() - QPoint(3, 3));
    }
}

class Pane : public ::testing::Test {
protected:
    void SetUp() override
    {
        uiresources::init();
        // 271 x 390 is also the pane's size inside the crop dialog.
        pane.resize(271, 390);
    }

    QString sizeText()
    {
        // grab repaints the pane, which refreshes the size label; without it the label would still
        // show the text from the last paint.
        pane.grab();
        return pane.sizeLabel->text();
    }

    BgWidget pane;
};

TEST_F(Pane, ShowsTheSelectionInMillimetres)
{
    EXPECT_EQ(pane.previewLabel->text(), "preview");
    EXPECT_EQ(pane.previewLabel->geometry(), QRect(5, 370, 80, 18));
    EXPECT_EQ(pane.sizeLabel->geometry(), QRect(172, 370, 88, 18));
    EXPECT_EQ(pane.paintingWidget->geometry(), QRect(0, 0, 268, 371));
    EXPECT_TRUE(pane.paintingWidget->isHidden());
    // While the overlay is hidden, the size label stays empty.
    EXPECT_EQ(sizeText(), "");

    pane.paintingWidget->show();
    // The scales are millimetres per overlay pixel: 216 mm over 268 pixels, and 297 mm over 371.
    pane.xScale = 216.0 / 268;
    pane.yScale = 297.0 / 371;
    pane.widthMm = 210;
    pane.heightMm = 297;
    // Until the selection changes, the label shows widthMm x heightMm.
    EXPECT_EQ(sizeText(), "210x297");

    pane.paintingWidget->rect = RectWithBorder({0, 0}, {267, 370});
    // Once the size flag is on, the label shows the selection in millimetres: 268 pixels * 216/268
    // = 216, and 371 * 297/371 = 297.
    pane.changeSizeFlage(true);
    EXPECT_EQ(sizeText(), "216x297");

    // setDrawzone puts the rectangle at (0,0) with the given size. 134 * 216/268 = 108, and 100 *
    // 297/371 ≈ 80.05, which is shown as 80.
    pane.setDrawzone(QSize(134, 100));
    EXPECT_EQ(pane.paintingWidget->rect, QRect(0, 0, 134, 100));
    EXPECT_EQ(sizeText(), "108x80");

    // The first drag turns the running size on.
    pane.changeSizeFlage(false);
    mouse::hover(pane.paintingWidget, {50, 50});
    mouse::press(pane.paintingWidget, {50, 50});
    // A press and release with no move between them is enough to set sizeFlag.
    mouse::release(pane.paintingWidget, {50, 50});
    EXPECT_TRUE(pane.sizeFlag);
}

// A shown pane that nothing changes paints a few times and then rests: its
// painting never asks for another one.
TEST_F(Pane, RestsOnceDrawn)
{
    // PaintCounter counts the Paint events that reach the pane and returns false, so every event
    // is still delivered.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    pane.installEventFilter(&counter);
    pane.show();
    for (const bool selection : {false, true}) {
        pane.paintingWidget->setVisible(selection);
        // The first wait lets the paints caused by showing or by the visibility change run. The
        // count is then reset, and the next 300 ms must bring none.
        QTest::qWait(100);
        counter.paints = 0;
        QTest::qWait(300);
        EXPECT_EQ(counter.paints, 0) << (selection ? "with" : "without") << " a selection";
    }
    // Nothing in this test set a page size, and the label reads 0x0.
    EXPECT_EQ(sizeText(), "0x0");
}

TEST_F(Pane, DoubleClickAsksForAPreviewOnlyOnThePlaceholder)
{
    // A new pane shows the placeholder drawing, and a double click on it emits scanPreview once.
    EXPECT_TRUE(pane.showingDefault);
    EXPECT_FALSE(pane.bgImage.isNull()); // the placeholder drawing
    QSignalSpy preview(&pane, &BgWidget::scanPreview);
    mouse::send(&pane, QEvent::MouseButtonDblClick, {100, 100});
    EXPECT_EQ(preview.count(), 1);

    // A null image brings the placeholder back instead of leaving the pane empty.
    pane.setBgImg(QImage());
    EXPECT_TRUE(pane.showingDefault);

    QImage page(100, 140, QImage::Format_RGB32);
    page.fill(Qt::darkGreen);
    pane.setBgImg(page);
    EXPECT_FALSE(pane.showingDefault);
    mouse::send(&pane, QEvent::MouseButtonDblClick, {100, 100});
    // On a real page a double click emits nothing; the count stays at 1.
    EXPECT_EQ(preview.count(), 1);

    pane.paintingWidget->show();
    pane.paintingWidget->rect = RectWithBorder({1, 2}, {30, 40});
    // initUIdata resets the pane: the placeholder is shown again, the overlay is hidden, the
    // rectangle goes back to (15,15)-(255,335), and the label is cleared.
    pane.initUIdata();
    EXPECT_TRUE(pane.showingDefault);
    EXPECT_TRUE(pane.paintingWidget->isHidden());
    EXPECT_EQ(pane.paintingWidget->rect, QRect(QPoint(15, 15), QPoint(255, 335)));
    EXPECT_EQ(pane.sizeLabel->text(), "");
}

TEST(CropDialog, ConvertsBetweenOverlayAndPagePixels)
{
    struct Case {
        QRect overlay;
        double widthRate, heightRate;
        QRect page;
    };
    // toPageRect divides by the rates and toOverlayRect multiplies, each the inverse of the other.
    // At rate 0.5, (10,10)-(109,59), which is 100 x 50, becomes (20,20) with size 200 x 100,
    // ending at (219,119). The full 268 x 371 overlay maps to 2480 x 3508 page pixels.
    const Case cases[] = {
        {QRect(QPoint(10, 10), QPoint(109, 59)), 0.5, 0.5, QRect(QPoint(20, 20), QPoint(219, 119))},
        {QRect(QPoint(0, 0), QPoint(267, 370)), 268.0 / 2480, 371.0 / 3508,
         QRect(QPoint(0, 0), QPoint(2479, 3507))},
        {QRect(QPoint(5, 7), QPoint(104, 56)), 1.0, 1.0, QRect(QPoint(5, 7), QPoint(104, 56))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddFunctionDialog::toPageRect(c.overlay, c.widthRate, c.heightRate), c.page);
        EXPECT_EQ(AddFunctionDialog::toOverlayRect(c.page, c.widthRate, c.heightRate), c.overlay);
    }
    // A rate of zero gives no division fault.
    AddFunctionDialog::toPageRect(QRect(0, 0, 10, 10), 0.0, 0.0);
}

TEST(CropDialog, SaveReturnsThePageRectangle)
{
    uiresources::init();
    // The spy is kept on the heap so it outlives the dialog's scope and can still be read after
    // the dialog is destroyed.
    QSignalSpy* closedWithoutSave = nullptr;
    {
        AddFunctionDialog dialog(nullptr);
        EXPECT_EQ(dialog.objectName(), "AddFunctionDialog");
        EXPECT_EQ(dialog.minimumSize(), QSize(281, 421));
        EXPECT_EQ(dialog.maximumSize(), QSize(281, 421));
        EXPECT_EQ(dialog.windowTitle(), "Dialog");
        // The dialog embeds the same 271 x 390 pane at x 5. It hides the pane's preview label,
        // moves the size label to x 5, and shows the overlay from the start.
        EXPECT_EQ(dialog.bgWidget->geometry(), QRect(5, 0, 271, 390));
        EXPECT_TRUE(dialog.bgWidget->previewLabel->isHidden());
        EXPECT_EQ(dialog.bgWidget->sizeLabel->geometry(), QRect(5, 370, 88, 18));
        EXPECT_FALSE(dialog.bgWidget->paintingWidget->isHidden());

        dialog.widthRate = 0.5;
        dialog.heightRate = 0.5;
        dialog.bgWidget->paintingWidget->rect = RectWithBorder({10, 10}, {109, 59});
        QSignalSpy saved(&dialog, &AddFunctionDialog::addFunctionDialogSaved);
        closedWithoutSave = new QSignalSpy(&dialog, &AddFunctionDialog::closeWithoutSave);
        // Save converts the overlay rectangle to page pixels at rate 0.5, as in the conversion
        // test, and sets saved.
        dialog.findChild<QPushButton*>("AddFunction_SaveBtn")->click();
        ASSERT_EQ(saved.count(), 1);
        EXPECT_EQ(saved.at(0).at(0).toRect(), QRect(QPoint(20, 20), QPoint(219, 119)));
        EXPECT_TRUE(dialog.saved);
    }
    // The dialog was saved, so its destruction at the end of the block emitted no
    // closeWithoutSave.
    EXPECT_EQ(closedWithoutSave->count(), 0);
    delete closedWithoutSave;

    auto* dialog = new AddFunctionDialog(nullptr);
    QSignalSpy unsaved(dialog, &AddFunctionDialog::closeWithoutSave);
    dialog->findChild<QPushButton*>("ADDfunction_CancelBtn")->click();
    delete dialog;
    // Cancel followed by deletion yields exactly one closeWithoutSave, with 0 as its argument.
    ASSERT_EQ(unsaved.count(), 1);
    EXPECT_EQ(unsaved.at(0).at(0).toInt(), 0);
}

} // namespace
