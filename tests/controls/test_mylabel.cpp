/*
 * Checks TMyLabel, the MakeLabel factory and TMyPanel by what they paint and by how they size and
 * place themselves. Shot grabs a parent painted white so pixels can be read at fixed points, and
 * Near compares them within a tolerance that allows for anti-aliasing. The label cases cover
 * caption lists, border, fill, padding, disabled and hover colours, clicks, auto-size and
 * centring. The panel cases cover where children are laid out and where the box is drawn.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QEnterEvent>
#include <QVBoxLayout>

#include "controls/MyLabel.h"
#include "controls/MyPanel.h"
#include "controls/uistyle.h"
#include "support/uiclick.h"

namespace {
// The label as it shows on a white parent (the label itself is not opaque).
QImage Shot(QWidget& parent) {
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, Qt::white);
    parent.setPalette(pal);
    // Converting to RGB32 drops alpha, so pixel() returns a plain colour for Near to compare.
    return parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
}
bool Near(QRgb a, QColor b, int tolerance = 8) {
    // Each channel must lie within the tolerance on its own; alpha is not compared.
    return std::abs(qRed(a) - b.red()) <= tolerance &&
           std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}
}  // namespace

TEST(MyLabelTest, CaptionsByIndex) {
    TMyLabel label;
    label.SetCaption(QStringLiteral("start"));
    // A literal backslash-n in a caption becomes a line break, as the check of index 1 shows. The
    // list also replaces the earlier caption with its entry 0.
    label.SetCaptions({QStringLiteral("first"), QStringLiteral("two\\nlines")});
    EXPECT_EQ(label.CaptionIndex(), 0);
    EXPECT_EQ(label.Caption(), QStringLiteral("first"));
    label.SetCaptionIndex(1);
    EXPECT_EQ(label.Caption(), QStringLiteral("two\nlines"));
    // Any out-of-range index, whether negative or past the end, sets the index to -1 but leaves
    // the last caption shown. An empty list does the same.
    for (int bad : {2, -1, 99}) {
        label.SetCaptionIndex(bad);
        EXPECT_EQ(label.CaptionIndex(), -1) << bad;
        EXPECT_EQ(label.Caption(), QStringLiteral("two\nlines")) << bad;
    }
    label.SetCaptions({});
    EXPECT_EQ(label.CaptionIndex(), -1);
    EXPECT_EQ(label.Caption(), QStringLiteral("two\nlines"));
}

TEST(MyLabelTest, BorderFillDisabledLookAndPadding) {
    QWidget parent;
    parent.resize(200, 60);
    auto* label = new TMyLabel(QStringLiteral("Hello"), &parent);
    // The label spans x 10 to 109 and y 10 to 49, so row 10 is its top edge and row 49 its bottom
    // edge.
    label->setGeometry(10, 10, 100, 40);
    label->SetColor(QColor(255, 255, 0));
    label->SetFontColor(Qt::blue);
    label->SetBorderColor(Qt::red);

    label->SetBorderWidth(0);
    QImage img = Shot(parent);
    EXPECT_TRUE(Near(img.pixel(10, 10), QColor(255, 255, 0))) << "width 0: no border";
    EXPECT_TRUE(Near(img.pixel(60, 10), QColor(255, 255, 0)));

    label->SetBorderWidth(1);
    img = Shot(parent);
    EXPECT_TRUE(Near(img.pixel(60, 10), Qt::red));
    EXPECT_TRUE(Near(img.pixel(60, 49), Qt::red));
    EXPECT_TRUE(Near(img.pixel(60, 11), QColor(255, 255, 0)));

    // Padding at the bottom is left out of the box: the parent shows there.
    label->SetPaddingBottom(10);
    // With 10 pixels of bottom padding, the box ends at row 39, ten rows above the bottom edge at
    // 49, and row 45 shows the parent.
    img = Shot(parent);
    EXPECT_TRUE(Near(img.pixel(60, 45), Qt::white));
    EXPECT_TRUE(Near(img.pixel(60, 39), Qt::red)) << "the box ends above the padding";

    auto countNear = [](const QImage& i, QColor c, int tol) {
        int n = 0;
        for (int y = 0; y < i.height(); ++y)
            for (int x = 0; x < i.width(); ++x)
                n += Near(i.pixel(x, y), c, tol) ? 1 : 0;
        return n;
    };
    label->SetPaddingBottom(0);
    // A tolerance of 40 lets anti-aliased glyph edges count. More than five near-blue pixels means
    // the text is drawn in its font colour.
    EXPECT_GT(countNear(Shot(parent), Qt::blue, 40), 5) << "enabled text in its font colour";

    // Disabled without a disabled colour: same fill, grey text, no blue left.
    label->setEnabled(false);
    img = Shot(parent);
    EXPECT_TRUE(Near(img.pixel(60, 15), QColor(255, 255, 0)));
    EXPECT_EQ(countNear(img, Qt::blue, 40), 0);
    // The disabled text is expected in the grey 160,160,164, within 30 per channel.
    EXPECT_GT(countNear(img, QColor(160, 160, 164), 30), 5);

    // The fill changes to the disabled colour only once that colour is switched on.
    label->SetDisabledColorInUse(true);
    label->SetDisabledColor(QColor(205, 205, 205));
    EXPECT_TRUE(Near(Shot(parent).pixel(60, 15), QColor(205, 205, 205)));
}

TEST(MyLabelTest, HoverStylesAndClick) {
    QWidget parent;
    parent.resize(200, 60);
    auto* label = new TMyLabel(QStringLiteral("Go"), &parent);
    label->setGeometry(0, 0, 100, 40);
    label->SetBorderWidth(0);
    label->SetColor(QColor(0, 99, 220));
    label->SetHotTrackColor(QColor(60, 148, 255));
    // Enter is sent straight to the label rather than through a real mouse move. The first one is
    // ignored because hot tracking is still off.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(label, &enter);
    EXPECT_FALSE(label->Hot()) << "no hover look unless asked for";
    label->SetHotTrackInUse(true);
    QApplication::sendEvent(label, &enter);
    EXPECT_TRUE(label->Hot());
    EXPECT_TRUE(Near(Shot(parent).pixel(50, 3), QColor(60, 148, 255)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    EXPECT_FALSE(label->Hot());
    EXPECT_TRUE(Near(Shot(parent).pixel(50, 3), QColor(0, 99, 220)));
    // Turning hot tracking off also clears Hot.
    label->SetHotTrackInUse(false);
    EXPECT_FALSE(label->Hot());

    int clicks = 0;
    QObject::connect(label, &TMyLabel::Click, [&] { ++clicks; });
    ClickWidget(label);
    EXPECT_EQ(clicks, 1);
    label->setEnabled(false);
    ClickWidget(label);
    EXPECT_EQ(clicks, 1) << "a disabled label does not click";
}

TEST(MyLabelTest, AutoSizeAndCentring) {
    QWidget parent;
    parent.resize(300, 100);
    auto* label = new TMyLabel(&parent);
    label->SetCaption(QStringLiteral("Resize selected"));
    const QRect text = label->fontMetrics().boundingRect(
        QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::TextExpandTabs, label->Caption());
    label->SetAutoSize(true);
    // Auto-size adds 2*1 for the border and 8 more to the text width, and 2*8 plus 2*1 to its
    // height. Centring then adds another 8 to the width.
    EXPECT_EQ(label->width(), text.width() + 2 * 1 + 8);
    EXPECT_EQ(label->height(), text.height() + 2 * 8 + 2 * 1);
    label->SetAlignment(Qt::AlignHCenter);
    const QRect centred = label->fontMetrics().boundingRect(
        QRect(0, 0, 100000, 100000), Qt::AlignHCenter | Qt::TextExpandTabs, label->Caption());
    EXPECT_EQ(label->width(), centred.width() + 2 * 1 + 8 + 8);

    parent.show();
    label->SetAutoSize(false);
    label->resize(100, 20);
    label->SetCenterOnParent(true);
    // Centring places the 100x20 label at ((300-100)/2 + 1, (100-20)/2 + 1) = (101, 41), and it
    // follows the parent to (151, 91) after the parent grows.
    EXPECT_EQ(label->pos(), QPoint((300 - 100) / 2 + 1, (100 - 20) / 2 + 1));
    parent.resize(400, 200);
    EXPECT_EQ(label->pos(), QPoint((400 - 100) / 2 + 1, (200 - 20) / 2 + 1));
}

// What a look asks for reaches the screen: the fill, or the parent where there is none, the
// frame, the colour under the mouse and the colour while disabled.
TEST(MakeLabelTest, LookInEachState) {
    const QColor back(255, 230, 0), fill(0, 99, 220), hot(60, 148, 255), off(205, 205, 205),
        frame(255, 0, 0);
    enum TState { sNormal, sHot, sDisabled };
    // Hot and disabled colours show only when the look sets them: a hot row without htsBack, or a
    // disabled row without disabledFill, keeps the fill. With a 2-pixel border, row 1 lies in the
    // frame and row 4 in the fill.
    const struct {
        TLabelLook look;
        TState state;
        QPoint at;
        QColor expected;
    } rows[] = {
        {{}, sNormal, {50, 3}, back},
        {{.fill = fill}, sNormal, {50, 3}, fill},
        {{.fill = fill, .hotTrack = htsBack, .hotColour = hot}, sHot, {50, 3}, hot},
        {{.fill = fill}, sHot, {50, 3}, fill},
        {{.fill = fill, .disabledFill = off}, sDisabled, {50, 3}, off},
        {{.fill = fill}, sDisabled, {50, 3}, fill},
        {{.fill = fill, .border = 2, .borderColour = frame}, sNormal, {50, 1}, frame},
        {{.fill = fill, .border = 2, .borderColour = frame}, sNormal, {50, 4}, fill},
    };
    int row = 0;
    for (const auto& r : rows) {
        // Each row gets a fresh parent in colour back, so a look with no fill lets back show
        // through and no state carries over between rows.
        QWidget parent;
        parent.resize(120, 40);
        parent.setAutoFillBackground(true);
        QPalette pal = parent.palette();
        pal.setColor(QPalette::Window, back);
        parent.setPalette(pal);
        TMyLabel* label = MakeLabel(&parent, {QStringLiteral("Go")}, r.look);
        label->setGeometry(0, 0, 100, 30);
        if (r.state == sHot) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(label, &enter);
        }
        label->setEnabled(r.state != sDisabled);
        // The pixel is read straight from the grab, without the RGB32 conversion that Shot makes.
        const QRgb seen = parent.grab().toImage().pixel(r.at);
        EXPECT_TRUE(Near(seen, r.expected))
            << "row " << row << ": " << QColor(seen).name().toStdString();
        ++row;
    }
}

// A label that sizes itself does so in the look's font, margin, wrapping and width.
TEST(MakeLabelTest, AutoSizeFollowsTheLook) {
    QWidget parent;
    const QString caption =
        QStringLiteral("Authorizing is a simple process which takes place in your web browser.");
    TMyLabel* wrapped =
        MakeLabel(&parent, {caption}, {.pixels = 12, .wrap = true, .autoSize = true, .width = 120});
    // The width of 120 is kept while the caption wraps, so the height must span at least three
    // lines of the label's font.
    EXPECT_EQ(wrapped->width(), 120);
    EXPECT_GE(wrapped->height(), 3 * QFontMetrics(wrapped->font()).lineSpacing())
        << "the caption takes several lines at that width";

    TMyLabel* line =
        MakeLabel(&parent, {caption}, {.pixels = 15, .bold = true, .margin = 8, .autoSize = true});
    const QFontMetrics metrics(line->font());
    EXPECT_EQ(line->font().pixelSize(), 15);
    EXPECT_TRUE(line->font().bold());
    // The single-line label must be at least as wide as the caption's advance plus the 8-pixel
    // margin, measured in the 15-pixel bold font the look set.
    EXPECT_GE(line->width(), metrics.horizontalAdvance(caption) + 8);
    EXPECT_GE(line->height(), metrics.height());
}

TEST(MyPanelTest, ChildrenStayInsideTheBorderAndAbovePadding) {
    TMyPanel panel;
    panel.resize(100, 50);
    panel.SetBorderWidth(1);
    panel.SetPaddingBottom(2);
    auto* layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* child = new QWidget(&panel);
    layout->addWidget(child);
    panel.show();
    layout->activate();
    // A border of 1 on each side and 2 of bottom padding leave 100 - 2 = 98 by 50 - 1 - 1 - 2 = 46
    // for the child, the same as ClientRect.
    EXPECT_EQ(child->geometry(), QRect(1, 1, 98, 46));
    EXPECT_EQ(panel.ClientRect(), QRect(1, 1, 98, 46));

    // The box is drawn down to the padding; below it the parent's colour shows.
    QWidget parent;
    parent.resize(120, 70);
    auto* inner = new TMyPanel(&parent);
    inner->setGeometry(10, 10, 100, 50);
    inner->SetColor(QColor(235, 235, 235));
    inner->SetBorderWidth(1);
    inner->SetBorderColor(QColor(100, 100, 100));
    inner->SetPaddingBottom(4);
    const QImage img = Shot(parent);
    // The inner panel spans rows 10 to 59. With padding 4, its bottom border sits at row 55 and
    // rows 56 to 59 show the parent's white, which is tested at 58.
    EXPECT_TRUE(Near(img.pixel(50, 10), QColor(100, 100, 100)));
    EXPECT_TRUE(Near(img.pixel(50, 30), QColor(235, 235, 235)));
    EXPECT_TRUE(Near(img.pixel(50, 55), QColor(100, 100, 100)));
    EXPECT_TRUE(Near(img.pixel(50, 58), Qt::white));

    // SetParentColor takes the parent's window colour, which is white after Shot set it.
    inner->SetParentColor(true);
    EXPECT_EQ(inner->Color(), QColor(Qt::white));
}
