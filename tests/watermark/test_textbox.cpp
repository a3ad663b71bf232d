/*
 * Tests the text-box renderer by comparing DrawTextBoxImage against a reference drawn
 * independently here, and by sampling pixels to see where a shadow and an outline land and with
 * what alpha and colour. TwoPlaneBox builds the reference for styles without shadow or outline.
 * BareLetters gives a boxless style whose letter cores are fully opaque, and Draw returns the
 * rendered box as ARGB32 so tests read straight, not premultiplied, colour. The preset test writes
 * a preset file into the fixture's temporary data and loads it through TTxtPresetList.
 */
#include <cmath>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "core/inifile.h"
#include "support/tempdata.h"
#include "watermark/engine/textbox.h"

namespace {

// The text box by the two-plane rule every preset was drawn with before shadows and
// outlines: the box and letters in their colours on one plane, their opacities as greys on
// another, the second plane becoming the alpha channel. Written out here on its own.
QImage TwoPlaneBox(const TTxtPreset& s, const QString& text) {
    QFont font;
    font.setFamily(s.FontName);
    // Points become pixels at 96 dpi: FontSize 30 gives lround(30 * 96 / 72) = 40 pixels, and 48
    // gives 64.
    font.setPixelSize(static_cast<int>(std::lround(s.FontSize * 96.0 / 72.0)));
    font.setWeight(s.FontBold ? QFont::Bold : QFont::Normal);
    font.setItalic(s.FontItalic);
    font.setUnderline(s.FontUnderline);
    font.setStyleStrategy(QFont::PreferAntialias);
    // BackWidth and BackHeight are added once to the text's advance and to the pixel size, so they
    // are the total padding across and down, with the text centred inside.
    const int w = QFontMetrics(font).horizontalAdvance(text) + s.BackWidth;
    const int h = s.BackHeight + font.pixelSize();
    // A square box fills the whole image; otherwise a rounded rectangle with radius BackRoundness
    // / 2 leaves its corners in the base colour.
    const bool square = s.BackRoundness == 0 || s.BackWidthStretch;
    // Both planes come from this one lambda with only the colours changed, so every antialiased
    // edge has the same coverage in the colour plane as in the alpha plane.
    auto plane = [&](QColor base, QColor box, QColor letters) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(base);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        if (square) {
            p.fillRect(image.rect(), box);
        } else {
            p.setPen(QPen(box, 1));
            p.setBrush(box);
            // The half-pixel inset keeps the 1-pixel pen stroke on pixel centres inside the image
            // instead of half outside it.
            p.drawRoundedRect(QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                              s.BackRoundness / 2.0, s.BackRoundness / 2.0);
        }
        p.setFont(font);
        p.setPen(letters);
        p.drawText(image.rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
        return image;
    };
    // The box's own colour is also the base colour of the colour plane, so rounded corners carry
    // the box colour under zero alpha.
    const QColor back = ColorFromBGR(s.BackColor);
    const QImage colour = plane(back, back, ColorFromBGR(s.FontColor));
    // The alpha plane starts black, so corners outside a rounded box get alpha 0. The box is grey
    // at BackOpacity, the letters grey at FontOpacity, and antialiased edges fall in between.
    const QImage alpha = plane(Qt::black, QColor(s.BackOpacity, s.BackOpacity, s.BackOpacity),
                               QColor(s.FontOpacity, s.FontOpacity, s.FontOpacity));
    QImage out(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb c = colour.pixel(x, y);
            // The alpha plane is pure grey, so its red channel alone gives the alpha.
            out.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), qRed(alpha.pixel(x, y))));
        }
    }
    // The reference is brought to premultiplied ARGB32 so that it can be compared with == to the
    // drawn image.
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// White letters, no box: only the letters and what is drawn around them have alpha.
TTxtPreset BareLetters() {
    // FontOpacity 255 makes letter cores reach alpha 255, which the shadow test uses to tell
    // letter pixels from edges and background.
    TTxtPreset s = BuiltInPresets()[3];
    s.FontOpacity = 255;
    s.FontSize = 60;
    s.BackWidth = 60;
    s.BackHeight = 40;
    return s;
}

QImage Draw(const TTxtPreset& s, const QString& text) {
    // ARGB32 makes pixel() return unpremultiplied values, so qRed of a partly transparent pixel is
    // its real red.
    return DrawTextBoxImage(s, text, 96.0, StyleInk(s)).convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class TextBoxTest : public TTempDataTest {};

// Presets written before shadows and outlines read with both off and draw pixel for pixel as
// the two-plane rule does.
TEST_F(TextBoxTest, AnOldPresetDrawsExactlyAsBefore) {
    // Both presets use only the older keys: no shadow or outline key appears. One has a square box
    // and one a rounded box with italic letters.
    WriteBytes(PresetFilePath(),
               "[Square]\nText=Proof & more\nFontName=Tahoma\nFontSize=30\nFontColor=255\n"
               "FontBold=1\nFontOpacity=200\nBackWidth=40\nBackHeight=20\nBackColor=16711680\n"
               "BackOpacity=90\n"
               "[Round]\nText=Ag\nFontName=Tahoma\nFontSize=48\nFontColor=65280\nFontItalic=1\n"
               "FontOpacity=101\nBackWidth=48\nBackHeight=24\nBackRoundness=20\nBackColor=0\n"
               "BackOpacity=160\n");
    TTxtPresetList list;
    list.LoadPresets();
    // The two presets from the file come last among the ten entries, at rows 8 and 9.
    ASSERT_EQ(list.Count(), 10);
    for (int i = 8; i < 10; ++i) {
        const TTxtPreset& p = *list.At(i).Preset;
        EXPECT_FALSE(p.ShadowOn);
        EXPECT_EQ(p.OutlineWidth, 0);
        EXPECT_FALSE(p.Decorated());
        const QImage drawn = DrawTextBoxImage(p, p.Text, 96.0, StyleInk(p));
        const QImage reference = TwoPlaneBox(p, p.Text);
        ASSERT_EQ(drawn.size(), reference.size()) << p.Name.toStdString();
        // Exact equality, not closeness: an old preset must not move by a single pixel value.
        EXPECT_TRUE(drawn == reference) << p.Name.toStdString();
    }
    // The shadow's own settings do nothing while it is off.
    TTxtPreset off = *list.At(8).Preset;
    // Colours and blur are set while ShadowOn stays false and OutlineWidth stays 0, so none of
    // them may show.
    off.ShadowColor = 0x00FF00;
    off.ShadowBlur = 9;
    off.OutlineColor = 0xFF;
    EXPECT_TRUE(DrawTextBoxImage(off, off.Text, 96.0, StyleInk(off)) == TwoPlaneBox(off, off.Text));
}

TEST_F(TextBoxTest, TheShadowFallsByItsOffsetInItsColourUnderTheLetters) {
    TTxtPreset s = BareLetters();
    const QString text = QStringLiteral("HIL");
    const QImage plain = Draw(s, text);
    s.ShadowOn = true;
    s.ShadowColor = 0x0000FF;  // red
    s.ShadowOpacity = 255;
    s.ShadowOffsX = 6;
    s.ShadowOffsY = 0;
    s.ShadowBlur = 0;
    const QImage shaded = Draw(s, text);
    ASSERT_EQ(shaded.size(), plain.size()) << "the box keeps its size";
    int shadowPixels = 0;
    for (int y = 0; y < plain.height(); ++y) {
        // x starts at 7 so that x - 7, the farthest look to the left, stays inside the image.
        for (int x = 7; x < plain.width(); ++x) {
            const QRgb here = plain.pixel(x, y);
            const QRgb from = plain.pixel(x - 6, y);
            const QRgb out = shaded.pixel(x, y);
            // A fully opaque letter pixel must be unchanged, which proves the letters are drawn
            // over the shadow.
            if (qAlpha(here) == 255) {
                EXPECT_EQ(out, here) << "letters lie on top, at " << x << "," << y;
            } else if (qAlpha(here) == 0 && qAlpha(from) == 255) {
                ++shadowPixels;
                EXPECT_EQ(qAlpha(out), 255) << x << "," << y;
                EXPECT_EQ(qRed(out), 255);
                EXPECT_EQ(qGreen(out), 0);
            } else if (qAlpha(here) == 0 && qAlpha(from) == 0 &&
                       qAlpha(plain.pixel(x - 5, y)) == 0 && qAlpha(plain.pixel(x - 7, y)) == 0) {
                EXPECT_EQ(qAlpha(out), 0) << "no shadow away from the letters, " << x << "," << y;
            }
        }
    }
    // The count guards against a loop that never met a shadow pixel and so checked nothing.
    EXPECT_GT(shadowPixels, 100);

    // Blurred, the shadow spreads past its sharp edge and nowhere reaches full strength
    // outside the letters.
    s.ShadowBlur = 6;
    const QImage soft = Draw(s, text);
    int spread = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 10; x < plain.width(); ++x) {
            // sharpShadow comes from the blur-0 image, so spread counts only pixels that the
            // blurred shadow alone reaches.
            const bool sharpShadow = qAlpha(shaded.pixel(x, y)) > 0;
            if (qAlpha(plain.pixel(x, y)) == 0 && !sharpShadow && qAlpha(soft.pixel(x, y)) > 0) {
                ++spread;
            }
            if (qAlpha(plain.pixel(x, y)) == 0) {
                EXPECT_LT(qAlpha(soft.pixel(x, y)), 255) << x << "," << y;
            }
        }
    }
    EXPECT_GT(spread, 100);
}

TEST_F(TextBoxTest, TheOutlineRingsTheLettersAtTheirOpacity) {
    TTxtPreset s = BareLetters();
    s.FontOpacity = 200;
    const QString text = QStringLiteral("HIL");
    const QImage plain = Draw(s, text);
    s.OutlineWidth = 3;
    s.OutlineColor = 0xFF0000;  // blue
    const QImage outlined = Draw(s, text);
    int ring = 0;
    // A 2-pixel margin keeps x ± 2 inside the image.
    for (int y = 2; y < plain.height() - 2; ++y) {
        for (int x = 2; x < plain.width() - 2; ++x) {
            if (qAlpha(plain.pixel(x, y)) != 0) {
                continue;
            }
            const bool nextToLetter =
                qAlpha(plain.pixel(x - 2, y)) == 200 || qAlpha(plain.pixel(x + 2, y)) == 200;
            bool farFromLetters = true;
            // A 13 by 13 window around the pixel with no letter pixel in it is beyond any reach of
            // a 3-pixel ring, so it must stay clear.
            for (int dy = -6; dy <= 6 && farFromLetters; ++dy) {
                for (int dx = -6; dx <= 6; ++dx) {
                    const QPoint p(x + dx, y + dy);
                    if (plain.rect().contains(p) && qAlpha(plain.pixel(p)) != 0) {
                        farFromLetters = false;
                        break;
                    }
                }
            }
            const QRgb out = outlined.pixel(x, y);
            if (nextToLetter) {
                ++ring;
                // The ring takes the letters' opacity, 200, not full alpha, and the outline colour
                // blue.
                EXPECT_EQ(qAlpha(out), 200) << x << "," << y;
                EXPECT_EQ(qBlue(out), 255);
                EXPECT_EQ(qRed(out), 0);
            } else if (farFromLetters) {
                EXPECT_EQ(qAlpha(out), 0) << x << "," << y;
            }
        }
    }
    EXPECT_GT(ring, 50);
}

// On an opaque box the shadow darkens the box by its opacity; the box keeps full alpha.
TEST_F(TextBoxTest, AShadowOnABoxDarkensTheBox) {
    TTxtPreset s = BuiltInPresets()[4];  // black on white
    s.BackOpacity = 255;
    s.ShadowOn = true;
    s.ShadowOpacity = 128;
    s.ShadowOffsX = 0;
    s.ShadowOffsY = 30;
    s.ShadowBlur = 0;
    s.FontSize = 40;
    const QImage box = Draw(s, QStringLiteral("I"));
    TTxtPreset noShadow = s;
    noShadow.ShadowOn = false;
    const QImage plain = Draw(noShadow, QStringLiteral("I"));
    auto letter = [&](int x, int y) {
        // A letter pixel of the unshadowed image is recognised by alpha 254 and red 0.
        return qAlpha(plain.pixel(x, y)) == 254 && qRed(plain.pixel(x, y)) == 0;
    };
    bool found = false;
    // Starting at y 31 keeps y - 30, where the letter is looked up, inside the image.
    for (int y = 31; y < box.height() && !found; ++y) {
        for (int x = 1; x < box.width() - 1; ++x) {
            // A white, opaque box pixel with three letter pixels 30 rows above it lies under the
            // middle of the shadow, away from its edges.
            if (qAlpha(plain.pixel(x, y)) == 255 && qRed(plain.pixel(x, y)) == 255 &&
                letter(x - 1, y - 30) && letter(x, y - 30) && letter(x + 1, y - 30)) {
                const QRgb out = box.pixel(x, y);
                EXPECT_EQ(qAlpha(out), 255);
                // Shadow opacity 128 on white red 255 leaves 255 * (1 - 128 / 255) = 127, within 1
                // for rounding.
                EXPECT_NEAR(qRed(out), 127, 1);
                found = true;
                break;
            }
        }
    }
    EXPECT_TRUE(found) << "a box pixel under the moved letter";
}
