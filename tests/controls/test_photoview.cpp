#include <QApplication>
#include <QImage>
#include <QLabel>

#include "controls/photoviewdlg.h"
#include "support/tempdata.h"

// The large view of a photo shows a photo that fits the screen pixel for pixel: one-pixel black
// and white checks stay pure black and white, one screen pixel each, at the scale the suite
// runs at (1, and 1.25, 1.5 and 2 in their own runs).
class PhotoViewTest : public TTempDataTest {};

TEST_F(PhotoViewTest, APhotoThatFitsIsShownOnePhotoPixelPerScreenPixel) {
    QImage checks(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < checks.height(); ++y) {
        for (int x = 0; x < checks.width(); ++x) {
            checks.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    const QString path = Scratch(QStringLiteral("checks.png"));
    ASSERT_TRUE(checks.save(path));
    TPhotoViewDlg view(path, QSize(800, 600));
    ASSERT_TRUE(view.Loaded()) << view.Error().toStdString();
    view.show();
    QApplication::processEvents();

    const QLabel* picture = view.findChild<QLabel*>();
    ASSERT_NE(picture, nullptr);
    const QImage shown =
        const_cast<QLabel*>(picture)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = shown.devicePixelRatio();
    EXPECT_NEAR(view.ShownSize().width() * ratio, 120, 1) << "at ratio " << ratio;
    EXPECT_NEAR(view.ShownSize().height() * ratio, 90, 1);

    // Find the photo's top-left check in the grab, then walk its inside.
    int left = -1;
    int top = -1;
    for (int y = 0; y < shown.height() && top < 0; ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (qGray(shown.pixel(x, y)) > 200) {
                left = x - 1;  // the white check beside the top-left black one
                top = y;
                break;
            }
        }
    }
    ASSERT_GE(top, 0) << "no photo in the view";
    int impure = 0;
    int alike = 0;
    for (int y = top + 10; y < top + 70; ++y) {
        for (int x = left + 10; x < left + 100; ++x) {
            const int grey = qGray(shown.pixel(x, y));
            impure += grey > 8 && grey < 247 ? 1 : 0;
            alike += qGray(shown.pixel(x + 1, y)) / 128 == grey / 128 ? 1 : 0;
        }
    }
    EXPECT_EQ(impure, 0) << "blended pixels: the photo was stretched";
    EXPECT_EQ(alike, 0) << "neighbouring screen pixels of one colour: a photo pixel took two";
}
