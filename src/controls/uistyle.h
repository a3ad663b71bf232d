#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QSize>
#include <QStringList>
#include <optional>

#include "controls/MyLabel.h"

class QString;

class QWidget;
class TMyPanel;

// The program's palette and type.
inline const QColor kAccent(255, 1, 152);
inline const QColor kBlue(0, 99, 220);
inline const QColor kGrey(100, 100, 100);
inline const QColor kLightGrey(235, 235, 235);
// A tab whose page cannot be entered yet.
inline const QColor kTabClosed(150, 160, 175);
inline const QColor kHover(60, 148, 255);
inline const QColor kSilver(192, 192, 192);       // panel frames
inline const QColor kOffGrey(205, 205, 205);      // disabled buttons
inline const QColor kCream(255, 249, 215);        // hint boxes
inline const QColor kFieldYellow(255, 255, 203);  // edit fields
inline const QColor kMidGrey(150, 150, 150);      // the buttons that step back

// Tahoma (or the system's nearest face) at a pixel size.
QFont Tahoma(int pixels, bool bold);

// A transparent pixmap to draw a glyph on in device-independent pixels (`width` × `height`),
// with as many pixels as the sharpest screen shows, so it stays crisp at 150 % or 200 %.
QPixmap SharpPixmap(int width, int height);

// A pixmap's size as it is drawn, in device-independent pixels (a sharp pixmap holds more
// pixels than that on a screen above 100 %).
QSize DrawnSize(const QPixmap& pixmap);

// The 2-pixel frame the borderless dialogs draw along their edge.
void PaintDialogFrame(QWidget& dialog, const QColor& colour);

// How a TMyLabel looks. Left as they start, the fields give plain black text in 12-pixel
// Tahoma on no background, with no border and no margin: unlike a bare TMyLabel, which draws
// a 1-pixel black border on white with an 8-pixel text margin.
struct TLabelLook {
    QString family = QStringLiteral("Tahoma");
    int pixels = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor ink = Qt::black;
    std::optional<QColor> fill = std::nullopt;  // none: the parent shows through
    int border = 0;
    QColor borderColour = Qt::black;
    int radius = 0;
    int margin = 0;        // between the text and the left (and, centred, the right) edge
    int glyphMargin = -1;  // -1: the glyph placed as far from the left as from the top
    bool centred = false;
    bool wrap = false;
    TTextLayout layout = tlCenter;
    bool autoSize = false;  // grows to its caption; a wrapping label grows to its lines
    int width = 0;          // fixed when above 0
    int height = 0;         // fixed when above 0
    QSize minimum = QSize();
    // The change under the mouse: none, the fill (htsBack), the text's colour (htsText) or
    // the underline dropped (htsUnderline).
    std::optional<THotTrackStyle> hotTrack = std::nullopt;
    QColor hotColour = Qt::black;
    std::optional<QColor> disabledFill = std::nullopt;  // none: a disabled label keeps its fill
    bool hand = false;                                  // the pointing-hand cursor
};

// The flat button: white bold text on blue, slightly rounded, lighter under the mouse.
inline const TLabelLook kFlatButton = {.pixels = 13,
                                       .bold = true,
                                       .ink = Qt::white,
                                       .fill = kBlue,
                                       .radius = 3,
                                       .margin = 8,
                                       .centred = true,
                                       .hotTrack = htsBack,
                                       .hotColour = kHover,
                                       .hand = true};
// The link: bold blue underlined text that drops its underline under the mouse.
inline const TLabelLook kLink = {.pixels = 12,
                                 .bold = true,
                                 .underline = true,
                                 .ink = kBlue,
                                 .height = 22,
                                 .hotTrack = htsUnderline,
                                 .hand = true};

// The one maker of the program's labels, links and flat buttons: a label of `parent` with
// `captions` (the first shown) in `look`.
TMyLabel* MakeLabel(QWidget* parent, const QStringList& captions, const TLabelLook& look);

// The rounded, silver-framed panel that holds a group of commands.
void StyleFramedPanel(TMyPanel& panel);
// The cream, well-rounded box of a page's hint.
void StyleHintBox(TMyPanel& box);

// Places a dialog over the middle of its parent's window.
void CentreOnParentWindow(QWidget& dialog);
