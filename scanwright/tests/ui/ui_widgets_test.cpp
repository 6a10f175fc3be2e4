// The preset combo box, the progress bar and the page viewer widgets.
#include "mouse.h"
#include "resources/UiResources.h"
#include "widgets/AddFunctionDialog.h"
#include "widgets/ImageView.h"
#include "widgets/ImgDetailWidget.h"
#include "widgets/MyLabel.h"
#include "widgets/MyProgressBar.h"
#include "widgets/PreviewWidget.h"
#include "widgets/VemoCombBoxItem.h"
#include "widgets/VemoCombobox.h"
#include "ui_ImgDetailWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace {

QStringList warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        warnings << message;
}

// A slot named on_<object>_<signal> that matches nothing only warns at run time.
TEST(Forms, BindEverySlotByName)
{
    uiresources::init();
    warnings.clear();
    // Keeps the handler that was installed before, so it can be put back once the widgets are
    // gone.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    {
        // Both forms are built and destroyed in this inner scope, so every warning their setup
        // raises reaches the collector while it is still installed.
        ImgDetailWidget viewer;
        AddFunctionDialog crop(nullptr);
    }
    // Restores the earlier handler before the checks, so that messages raised after this point are
    // handled as before.
    qInstallMessageHandler(previous);
    // A failing check prints the full warning text, which names the slot that found no matching
    // signal.
    for (const QString& warning : warnings)
        EXPECT_FALSE(warning.contains("connectSlotsByName")) << warning.toStdString();
}

TEST(VemoCombobox, DeletingAUserPresetRenumbersTheRowsBelow)
{
    // Four fixed presets come first, then three user presets, giving rows 0 to 6.
    VemoCombobox combo;
    const QStringList fixed = {"Last configuration (default)", "Document", "Picture", "Custom"};
    for (int i = 0; i < fixed.size(); ++i)
        combo.policy_insertItem(i, fixed[i]);
    for (const char* name : {"first", "second", "third"})
        combo.policy_add(name);
    ASSERT_EQ(combo.count(), 7);
    // Each row widget knows its own row number, and its tooltip matches the item text. Only rows 4
    // to 6, the user presets, show a delete button.
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(combo.rowWidget(row)->getIndex(), row);
        EXPECT_EQ(combo.rowWidget(row)->deleteButton->isHidden(), row < 4) << row;
        EXPECT_EQ(combo.rowWidget(row)->toolTip(), combo.itemText(row));
    }

    // The window removes the preset and then the row, as on a real delete.
    QObject::connect(&combo, &VemoCombobox::removeThisItem, &combo,
                     QOverload<VemoCombBoxItem*>::of(&VemoCombobox::removeItem));
    // The spy records the row number carried by itemDeleted, so the check below can see which row
    // was removed.
    QSignalSpy deleted(&combo, &VemoCombobox::itemDeleted);
    // Row 5 holds the preset "second", the middle one of the three user presets.
    MyLabel* button = combo.rowWidget(5)->deleteButton;
    mouse::press(button, {5, 5});
    mouse::release(button, {5, 5});
    // Runs pending deferred deletions, so the removed row's widget is destroyed before the rows
    // are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Worked example: deleting row 5 reports 5. Afterwards "first" stays at row 4, and "third"
    // moves from row 6 to row 5, with its stored index renumbered to match.
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.at(0).at(0).toInt(), 5);
    ASSERT_EQ(combo.count(), 6);
    EXPECT_EQ(combo.itemText(4), "first");
    EXPECT_EQ(combo.itemText(5), "third");
    EXPECT_EQ(combo.rowWidget(4)->getName(), "first");
    EXPECT_EQ(combo.rowWidget(4)->getIndex(), 4);
    EXPECT_EQ(combo.rowWidget(5)->getName(), "third");
    EXPECT_EQ(combo.rowWidget(5)->getIndex(), 5);
    // With NoInsert, text typed into the combo box never adds a new row.
    EXPECT_EQ(combo.insertPolicy(), QComboBox::NoInsert);
}

TEST(MyProgressBar, ReplacesPercentPInItsText)
{
    MyProgressBar bar;
    // The default format shows the value followed by a percent sign.
    bar.setValue(40);
    EXPECT_EQ(bar.text(), "40%");
    // Every %p in the format is replaced, not just the first one. A format with no %p is shown
    // unchanged.
    bar.setFormat("%p of %p");
    EXPECT_EQ(bar.text(), "40 of 40");
    bar.setFormat("scanning");
    EXPECT_EQ(bar.text(), "scanning");
}

TEST(MyProgressBar, FillsInProportionToTheValue)
{
    MyProgressBar bar;
    bar.resize(200, 24);
    // An empty format draws no text over the bar, so the pixel checks below see only the fill.
    bar.setFormat("");
    const QColor blue(78, 177, 255);
    const struct {
        int value;
        int filled;
    } cases[] = {{0, 0}, {1, 2}, {50, 100}, {100, 200}};
    for (const auto& c : cases) {
        bar.setValue(c.value);
        EXPECT_EQ(bar.filledWidth(bar.width()), c.filled) << c.value;
    }

    bar.setValue(0);
    QImage empty = bar.grab().toImage();
    // At value 0, no pixel along the middle row (y = 12) is the fill colour.
    for (int x = 0; x < empty.width(); ++x)
        ASSERT_NE(empty.pixelColor(x, 12), blue) << x;

    bar.setValue(100);
    QImage full = bar.grab().toImage();
    // Points near both ends of the middle row are filled at value 100.
    EXPECT_EQ(full.pixelColor(12, 12), blue);
    EXPECT_EQ(full.pixelColor(188, 12), blue);

    // When minimum equals maximum, the filled width is 0.
    bar.setRange(5, 5); // an empty range shows no progress
    EXPECT_EQ(bar.filledWidth(200), 0);
}

TEST(ImageView, ZoomStepsStopAtTheirLimits)
{
    ImageView view;
    for (int i = 0; i < 10; ++i)
        view.onZoomInImage();
    // Each zoom-in step adds 0.2, so ten steps from 1.0 reach 3.0. NEAR allows for the rounding of
    // the repeated additions.
    EXPECT_NEAR(view.zoom, 3.0, 1e-9);

    // onPresetImage returns the zoom to 1.0, as the wheel checks further down rely on.
    view.onPresetImage();
    for (int i = 0; i < 4; ++i)
        view.onZoomOutImage();
    // Four steps down from 1.0 reach 0.2, the lowest zoom. One more step leaves it unchanged.
    EXPECT_NEAR(view.zoom, 0.2, 1e-9);
    view.onZoomOutImage();
    EXPECT_DOUBLE_EQ(view.zoom, 0.2);

    view.onPresetImage();
    // 96 steps up would give 1.0 + 96 × 0.2 = 20.2. The zoom ends just past 20, and a further step
    // does not change it.
    for (int i = 0; i < 96; ++i)
        view.onZoomInImage();
    EXPECT_GT(view.zoom, 20.0);
    EXPECT_LT(view.zoom, 20.2 + 1e-9);
    const double largest = view.zoom;
    view.onZoomInImage();
    EXPECT_DOUBLE_EQ(view.zoom, largest);

    // The wheel steps the same way.
    view.onPresetImage();
    // An angle delta of 120 is one wheel notch, which zooms in by one step.
    QWheelEvent up(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &up);
    EXPECT_NEAR(view.zoom, 1.2, 1e-9);
    QWheelEvent down(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &down);
    EXPECT_NEAR(view.zoom, 1.0, 1e-9);
}

TEST(ImageView, FitsThePageCentred)
{
    // The page is scaled down to fit and centred on the origin. For example, 1000×2000 into
    // 400×300 scales by min(0.4, 0.15) = 0.15, giving 150×300 at (-75, -150). A page that already
    // fits, like 200×100, is not enlarged. An empty page gives a null rect.
    EXPECT_EQ(ImageView::fittedRect({1000, 2000}, {400, 300}), QRect(-75, -150, 150, 300));
    EXPECT_EQ(ImageView::fittedRect({200, 100}, {400, 300}), QRect(-100, -50, 200, 100));
    EXPECT_EQ(ImageView::fittedRect({800, 400}, {400, 300}), QRect(-200, -100, 400, 200));
    EXPECT_TRUE(ImageView::fittedRect({0, 0}, {400, 300}).isNull());

    ImageView view;
    view.resize(400, 300);
    QImage page(1000, 2000, QImage::Format_RGB32);
    page.fill(Qt::red);
    view.changeBGImg(page);
    const QImage shown = view.grab().toImage();
    // The 150-pixel-wide page is centred in the 400-pixel view, so it spans x = 125 to 275. That
    // makes x = 130 red, while 120 and 280 are not.
    EXPECT_EQ(shown.pixelColor(200, 150), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(130, 150), QColor(Qt::red));
    EXPECT_NE(shown.pixelColor(120, 150), QColor(Qt::red));
    EXPECT_NE(shown.pixelColor(280, 150), QColor(Qt::red));
}

TEST(ImageView, DragsPansAndRightClickOpensNoMenu)
{
    ImageView view;
    view.resize(400, 300);
    // The zoom is set directly, without stepping. At zoom 2, a drag of (+30, −10) still moves the
    // offsets by exactly that amount.
    view.zoom = 2.0;
    mouse::press(&view, {100, 100});
    mouse::drag(&view, {130, 90});
    EXPECT_EQ(view.cursor().shape(), Qt::SizeAllCursor);
    mouse::release(&view, {130, 90});
    EXPECT_EQ(view.xOffset, 30);
    EXPECT_EQ(view.yOffset, -10);
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);

    // Loading a new image resets the pan offset and the zoom.
    view.changeBGImg(QImage(10, 10, QImage::Format_RGB32));
    EXPECT_EQ(view.xOffset, 0);
    EXPECT_DOUBLE_EQ(view.zoom, 1.0);

    QContextMenuEvent menu(QContextMenuEvent::Mouse, {10, 10});
    QApplication::sendEvent(&view, &menu);
    // The view accepts the context-menu event and opens no popup.
    EXPECT_TRUE(menu.isAccepted());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

QImage filled(int width, int height, Qt::GlobalColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

TEST(PreviewWidget, ShowsItsPageAndIgnoresOthers)
{
    PreviewWidget thumbnail;
    thumbnail.addPicLabel(filled(60, 80, Qt::blue), 2);
    // The label shows the page number counting from one, so index 2 is shown as "3".
    EXPECT_EQ(thumbnail.numberLabel->text(), "3");
    EXPECT_EQ(thumbnail.index, 2);
    EXPECT_EQ(thumbnail.imageLabel->maximumSize(), QSize(60, 80));

    // setImage only acts when the index matches the thumbnail's own. Here index 1 leaves the 60×80
    // pixmap in place.
    thumbnail.setImage(filled(30, 40, Qt::red), 1);
    EXPECT_EQ(thumbnail.imageLabel->pixmap(Qt::ReturnByValue).size(), QSize(60, 80));
    thumbnail.setImage(filled(30, 40, Qt::red), 2);
    EXPECT_EQ(thumbnail.imageLabel->pixmap(Qt::ReturnByValue).size(), QSize(30, 40));
    // A matching image also raises the label's minimum size to the new image's size.
    EXPECT_EQ(thumbnail.imageLabel->minimumSize(), QSize(30, 40));

    QSignalSpy doubleClicked(&thumbnail, &PreviewWidget::iGotDClicked);
    mouse::send(&thumbnail, QEvent::MouseButtonDblClick, {5, 5});
    ASSERT_EQ(doubleClicked.count(), 1);
    EXPECT_EQ(doubleClicked.at(0).at(0).toInt(), 2);
}

TEST(ImgDetailWidget, MarksOnlyTheClickedThumbnail)
{
    ImgDetailWidget viewer;
    EXPECT_EQ(viewer.windowFlags() & Qt::Window, Qt::Window);
    EXPECT_EQ(viewer.size(), QSize(600, 464));
    EXPECT_EQ(viewer.windowTitle(), "scanner");
    ASSERT_NE(viewer.getListLayout(), nullptr);
    EXPECT_EQ(viewer.getListLayout()->contentsMargins(), QMargins(0, 5, 0, 0));

    PreviewWidget* thumbnails[3];
    for (int i = 0; i < 3; ++i) {
        // The thumbnails are parented to the scroll area's contents, so the viewer destroys them
        // along with itself.
        thumbnails[i] = new PreviewWidget(viewer.ui->scrollAreaWidgetContents);
        thumbnails[i]->addPicLabel(filled(40, 50, Qt::white), i);
        viewer.getListLayout()->addWidget(thumbnails[i]);
        // Each click goes to the viewer, and the viewer's previewWidgetChanged goes back out to
        // every thumbnail, so each one sets its own border.
        QObject::connect(thumbnails[i], &PreviewWidget::iGotClicked, &viewer,
                         &ImgDetailWidget::manageScrollstuff);
        QObject::connect(&viewer, &ImgDetailWidget::previewWidgetChanged, thumbnails[i],
                         &PreviewWidget::someoneGotClicked);
    }
    mouse::press(thumbnails[1], {3, 3});
    EXPECT_EQ(viewer.currentIndex, 1);
    EXPECT_EQ(thumbnails[0]->imageLabel->styleSheet(), "border:none;");
    EXPECT_EQ(thumbnails[1]->imageLabel->styleSheet(), "border:1px solid red;");
    EXPECT_EQ(thumbnails[2]->imageLabel->styleSheet(), "border:none;");

    // The rotate signal carries the index of the thumbnail that was clicked last.
    QSignalSpy turned(&viewer, &ImgDetailWidget::roat90);
    viewer.ui->roat90->click();
    ASSERT_EQ(turned.count(), 1);
    EXPECT_EQ(turned.at(0).at(0).toInt(), 1);

    // The zoom buttons step the viewer's ImageView by 0.2: up once to 1.2, then down twice to 0.8.
    viewer.ui->scaleUp->click();
    EXPECT_NEAR(viewer.getImageView()->zoom, 1.2, 1e-9);
    viewer.ui->scalDown->click();
    viewer.ui->scalDown->click();
    EXPECT_NEAR(viewer.getImageView()->zoom, 0.8, 1e-9);

    viewer.setRoatState(false);
    EXPECT_TRUE(viewer.ui->roat90->isHidden());
    viewer.setRoatState(true);
    EXPECT_FALSE(viewer.ui->roat90->isHidden());
}

} // namespace
