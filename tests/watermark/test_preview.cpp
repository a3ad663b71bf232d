/*
 * Tests the preview widget that shows a watermark engine's canvas. The fixture starts a batch with
 * two 800 x 600 patterned photos, builds a TPreviewView over the engine and routes the engine's
 * OnChanged to View->Refresh, so the scene is redrawn after every engine change the tests make.
 * The tests cover where object items lie and how they stack, drags stored per photo, the zoom
 * percent as screen pixels, the sharpness of the 100% view, and a corner-handle resize driven by
 * synthetic mouse events.
 */
#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QMouseEvent>

#include "core/batch.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"
#include "watermark/PreviewView.h"
#include "watermark/engine/engine.h"

class PreviewTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        Batch.BatchesFolder = Data() + QStringLiteral("batches/");
        Batch.NewBatch();
        for (const char* name : {"a.png", "b.png"}) {
            const QString path = Scratch(QString::fromLatin1(name));
            WritePattern(path, 800, 600);
            Batch.AddFile(path);
        }
        View = std::make_unique<TPreviewView>(Engine);
        // Set only once View exists, because the callback dereferences it; without it, item
        // positions read right after an engine call would still show the old state.
        Engine.OnChanged = [this] { View->Refresh(); };
        View->resize(500, 400);
    }
    // Members are built in declaration order, and Engine is constructed from Batch, so Batch must
    // stay above Engine.
    TBatch Batch;
    TWTMEngine Engine{Batch};
    std::unique_ptr<TPreviewView> View;
};

TEST_F(PreviewTest, ShowsThePhotoTilesUnderObjectsAndRecordsDrags) {
    ASSERT_TRUE(Engine.ShowItem(0));
    const int tiles = Engine.AddLayer(wkTiledText, BuiltInPresets()[0]);
    const int text = Engine.AddLayer(wkText, BuiltInPresets()[4]);
    const int id = Engine.Layer(text).ObjectId;
    // The view finds a layer's pixmap item by the canvas object id, not by the layer row.
    QGraphicsPixmapItem* item = View->ObjectItem(id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->pos().toPoint(), Engine.Canvas().Object(id).Rect.topLeft());
    EXPECT_EQ(View->ObjectItem(Engine.Layer(tiles).ObjectId), nullptr)
        << "tiled objects are not shown";
    EXPECT_EQ(View->scene()->sceneRect(), QRectF(0, 0, 800, 600));
    double lowestObject = 1e9;
    double highestOther = -1;
    // An item with data(0) set counts as a layer object; the photo and the tile layers carry none.
    // The lowest object z must be above the highest of the rest.
    for (QGraphicsItem* i : View->scene()->items()) {
        if (i->data(0).isValid()) {
            lowestObject = std::min(lowestObject, i->zValue());
        } else {
            highestOther = std::max(highestOther, i->zValue());
        }
    }
    EXPECT_GT(lowestObject, highestOther) << "objects lie above the photo and every tile layer";

    // The user drags the text 40 right and 30 up on photo a; photo b keeps the alignment.
    const QPoint aligned = Engine.Canvas().Object(id).Rect.topLeft();
    // Called as the view would be at the end of a drag; it stores the new position in the shown
    // item's FloatWTM record, created on first use.
    View->ObjectMoved(id, aligned + QPoint(40, -30));
    ASSERT_NE(Batch.Item(0)->FloatWTM, nullptr);
    EXPECT_EQ(Batch.Item(0)->FloatWTM->Find(id)->Left, aligned.x() + 40);
    // Photo b has no record for this object, so showing it places the object at its alignment
    // again.
    Engine.ShowItem(1);
    EXPECT_EQ(View->ObjectItem(id)->pos().toPoint(), aligned);
    Engine.ShowItem(0);
    EXPECT_EQ(View->ObjectItem(id)->pos().toPoint(), aligned + QPoint(40, -30));
}

TEST_F(PreviewTest, ZoomFitAndActualPixels) {
    ASSERT_TRUE(Engine.ShowItem(0));
    View->show();
    // The percent is given in screen pixels: 800 x 600 into 500 x 400 scales by min(0.625, 0.667)
    // = 0.625, so at ratio 1 the result lies between 56.25 and 62.5, and at ratio 2 between 112.5
    // and 125.
    const int fitted = View->FitToWindow();
    EXPECT_GT(fitted, 10);
    // 500 x 400 device-independent pixels hold 500 x 400 screen pixels times the screen's ratio.
    const qreal screen = View->viewport()->devicePixelRatioF();
    EXPECT_LT(fitted, 100 * std::min(500.0 / 800, 400.0 / 600) * screen)
        << "an 800 x 600 photo is fitted into a 500 x 400 view";
    EXPECT_GT(fitted, 90 * std::min(500.0 / 800, 400.0 / 600) * screen);
    View->SetZoom(100);
    EXPECT_EQ(View->Zoom(), 100);
    const qreal ratio = View->viewport()->devicePixelRatioF();
    // m11 scales to device-independent pixels; multiplied by the ratio it gives screen pixels per
    // photo pixel, so at ratio 1.5 a 100% zoom needs a transform scale of 1/1.5.
    EXPECT_DOUBLE_EQ(View->transform().m11() * ratio, 1.0) << "one photo pixel per screen pixel";
    View->SetZoom(200);
    EXPECT_DOUBLE_EQ(View->transform().m22() * ratio, 2.0);
    // Fitted again, the zoom reported is what the screen shows.
    const int again = View->FitToWindow();
    EXPECT_EQ(again, fitted);
    // A tolerance of 1 allows for the percent being rounded to an integer.
    EXPECT_NEAR(View->transform().m11() * ratio * 100, again, 1);
}

// A photo of one-pixel black and white checks: at "100%" each check is one pixel of the
// screen, pure black or pure white, at the scale the suite runs at (1, and 1.25, 1.5 and 2
// in their own runs).
TEST_F(PreviewTest, ActualPixelsIsOnePhotoPixelPerScreenPixelAndSharp) {
    // (x + y) % 2 alternates along every row and column, so each pixel differs from its right-hand
    // neighbour.
    QImage checks(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < checks.height(); ++y) {
        for (int x = 0; x < checks.width(); ++x) {
            checks.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    const QString path = Scratch(QStringLiteral("checks.png"));
    ASSERT_TRUE(checks.save(path));
    Batch.AddFile(path);
    // Index 2, since the fixture already added two photos.
    ASSERT_TRUE(Engine.ShowItem(2));
    View->show();
    View->SetZoom(100);
    // Lets the view lay out and paint before the viewport is grabbed.
    QApplication::processEvents();

    const QImage shown = View->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = shown.devicePixelRatio();
    // mapFromScene returns device-independent coordinates; multiplying by the grab's ratio turns
    // them into pixel positions in the grabbed image.
    const QPointF from = QPointF(View->mapFromScene(QPointF(0, 0))) * ratio;
    const QPointF to = QPointF(View->mapFromScene(QPointF(120, 90))) * ratio;
    EXPECT_NEAR(to.x() - from.x(), 120, 1) << "120 photo pixels across, at ratio " << ratio;
    EXPECT_NEAR(to.y() - from.y(), 90, 1);

    // Inside the photo, away from its edges: every pixel pure, each unlike its neighbours.
    int impure = 0;
    int alike = 0;
    // The 10-pixel inset keeps the 90 x 60 probe area clear of the photo's border. At one photo
    // pixel per screen pixel it ends at column 100 and row 70 of the 120 x 90 photo, so pixel x +
    // 1 is still inside.
    const int left = qRound(from.x()) + 10;
    const int top = qRound(from.y()) + 10;
    for (int y = top; y < top + 60; ++y) {
        for (int x = left; x < left + 90; ++x) {
            const int grey = qGray(shown.pixel(x, y));
            // Greys from 9 to 246 count as blended; the margins absorb slight colour conversion.
            impure += grey > 8 && grey < 247 ? 1 : 0;
            // Dividing by 128 sorts each pixel into dark (0) or light (1); two equal halves side
            // by side mean one photo pixel covered two screen pixels.
            alike += qGray(shown.pixel(x + 1, y)) / 128 == grey / 128 ? 1 : 0;
        }
    }
    EXPECT_EQ(impure, 0) << "blended pixels: the photo was stretched";
    EXPECT_EQ(alike, 0) << "neighbouring screen pixels of one colour: a photo pixel took two";
}

TEST_F(PreviewTest, TheCornerHandleResizesWithoutMovingAndTheNextRenderUndoesIt) {
    ASSERT_TRUE(Engine.ShowItem(0));
    View->show();
    View->SetZoom(50);  // the whole photo in sight
    const int text = Engine.AddLayer(wkText, BuiltInPresets()[4]);
    const int id = Engine.Layer(text).ObjectId;
    const QRect before = Engine.Canvas().Object(id).Rect;
    int reported = -1;
    QObject::connect(View.get(), &TPreviewView::OnObjectMoveResize,
                     [&](int objectId, bool) { reported = objectId; });

    // QRect::right() is left + width - 1, so + 1 reaches the outer corner where the handle is
    // grabbed.
    const QPoint corner = View->mapFromScene(QPointF(before.right() + 1, before.bottom() + 1));
    const QPoint to = corner + QPoint(20, 10);
    // Events are sent straight to the viewport with both local and global positions, and the left
    // button is the one that changed.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, View->viewport()->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(View->viewport(), &event);
    };
    send(QEvent::MouseButtonPress, corner, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    // On release the button has already gone up, so no buttons are held.
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);

    const QRect after = Engine.Canvas().Object(id).Rect;
    EXPECT_EQ(after.topLeft(), before.topLeft()) << "a resize does not move the object";
    // At 50 % a view pixel is two photo pixels on a screen of ratio 1, four at ratio 2.
    const qreal ratio = View->viewport()->devicePixelRatioF();
    // At 50% a device-independent pixel spans 2 x ratio photo pixels, so the 20 x 10 drag grows
    // the object by 40 x ratio by 20 x ratio; the tolerance covers rounding of the mapped corner.
    EXPECT_NEAR(after.width(), before.width() + 40 * ratio, 2 * ratio);
    EXPECT_NEAR(after.height(), before.height() + 20 * ratio, 2 * ratio);
    EXPECT_EQ(reported, id);
    ASSERT_NE(Batch.Item(0)->FloatWTM, nullptr);
    // Only the size changed, so the recorded Left stays at the original left edge.
    EXPECT_EQ(Batch.Item(0)->FloatWTM->Find(id)->Left, before.left());

    // Drawn again at its new size, the object is scaled smoothly (bilinear), not by pixel
    // repetition.
    View->Refresh();
    const TCanvasObject& object = Engine.Canvas().Object(id);
    // The resize changed Rect but not Bitmap, so the view must scale the bitmap to draw it.
    ASSERT_NE(object.Bitmap.size(), object.Rect.size());
    const QImage shown = View->ObjectItem(id)->pixmap().toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
    const QImage smooth =
        object.Bitmap.scaled(object.Rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The pixmap must equal the bitmap scaled with Qt::SmoothTransformation to the rect size,
    // pixel for pixel.
    EXPECT_EQ(shown, smooth);

    // Rendering from the layer settings rebuilds the object and discards the size set by the
    // handle.
    Engine.RenderLayer(Engine.Layer(text));
    EXPECT_EQ(Engine.Canvas().Object(id).Rect.size(), before.size())
        << "the size comes from the layer again";
}
