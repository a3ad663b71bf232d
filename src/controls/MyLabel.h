/*
 * Declares one self-painting widget class whose look is held in private fields and changed through
 * setters, and which reports activation through a signal with no arguments. The inline setters
 * store the new value without comparing it to the old one and call update(), which only queues a
 * repaint and leaves the geometry unchanged; Qt merges several queued repaints into one paint
 * event. Caption, colours, alignment, word wrap, glyphs, auto-size, border width, text margin,
 * captions, caption index, centring and hot tracking have setters defined out of line. Pointer
 * entry and leave, presses, releases, state changes and resizes reach the class through its
 * overridden Qt handlers, and an event filter lets it see another object's events.
 */
#pragma once

#include <QColor>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

// Kept in FGlyphTranspMode, tmAuto by default, next to FGlyphTransparentColor and
// FGlyphTransparent.
enum TGlyphTranspMode { tmAuto, tmFixed };
// Vertical placement of the caption, kept in FLayout; tlCenter by default.
enum TTextLayout { tlTop, tlCenter, tlBottom };
// Kept in FHotTrackStyle, htsBack by default, next to FHotTrackInUse and FHotTrackColor.
enum THotTrackStyle { htsBack, htsText, htsUnderline };

// The program's label, link, tab and button in one: paints its own rounded box, optional
// border and glyph, switches between several captions by index, changes look under the
// mouse and has its own disabled look.
class TMyLabel : public QWidget {
    Q_OBJECT
public:
    explicit TMyLabel(QWidget* parent = nullptr);
    explicit TMyLabel(const QString& caption, QWidget* parent = nullptr);

    // ---- what a plain label has
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& color);
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment alignment);  // Qt::AlignLeft, AlignRight or AlignHCenter
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool on);

    // ---- its own properties
    void SetGlyph(const QPixmap& glyph);
    void SetGlyphInactive(const QPixmap& glyph);
    void SetGlyphTranspMode(TGlyphTranspMode mode) {
        FGlyphTranspMode = mode;
        update();
    }
    // Takes effect on the next paint only; nothing else is recomputed.
    void SetGlyphTransparentColor(const QColor& color) {
        FGlyphTransparentColor = color;
        update();
    }
    void SetGlyphTransparent(bool on) {
        FGlyphTransparent = on;
        update();
    }
    // Any int is accepted unchecked; the field starts at -1, not 0.
    void SetGlyphMargin(int margin) {
        FGlyphMargin = margin;
        update();
    }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool on);
    void SetBorderColor(const QColor& color) {
        FBorderColor = color;
        update();
    }
    // Border width and text margin have out-of-line setters, unlike border colour, radius and
    // style, whose setters only store and repaint.
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int width);
    void SetBorderRadius(int radius) {
        FBorderRadius = radius;
        update();
    }
    void SetBorderStyle(Qt::PenStyle style) {
        FBorderStyle = style;
        update();
    }
    int TextMargin() const { return FTextMargin; }
    void SetTextMargin(int margin);
    void SetVMargin(int margin) {
        FVMargin = margin;
        update();
    }
    int PaddingBottom() const { return FPaddingBottom; }
    void SetPaddingBottom(int padding) {
        FPaddingBottom = padding;
        update();
    }
    void SetLayout(TTextLayout layout) {
        FLayout = layout;
        update();
    }
    // The reference points into the label: it shows whatever SetCaptions stored last and must not
    // outlive the label.
    const QStringList& Captions() const { return FCaptions; }
    void SetCaptions(const QStringList& captions);
    // FCaptionIndex starts at -1, so a caller must not index Captions() with it unchecked.
    int CaptionIndex() const { return FCaptionIndex; }
    void SetCaptionIndex(int index);
    void SetTransparent(bool on) {
        FTransparent = on;
        update();
    }
    void SetCenterOnParent(bool on);
    void SetDisabledColorInUse(bool on) {
        FDisabledColorInUse = on;
        update();
    }
    void SetDisabledColor(const QColor& color) {
        FDisabledColor = color;
        update();
    }
    bool HotTrackInUse() const { return FHotTrackInUse; }
    void SetHotTrackInUse(bool on);
    QColor HotTrackColor() const { return FHotTrackColor; }
    void SetHotTrackColor(const QColor& color) {
        FHotTrackColor = color;
        update();
    }
    void SetHotTrackStyle(THotTrackStyle style) {
        FHotTrackStyle = style;
        update();
    }
    // There is no setter: FHot is private, so only the class's own members change it.
    bool Hot() const { return FHot; }

    // Where the glyph is drawn, in the label's coordinates; empty without a glyph.
    QRect GlyphRect() const;

    // Grows the label to its caption when AutoSize is on.
    void AdjustBounds();

    // Overridden so that layouts ask the label itself for its preferred and smallest sizes.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // A free integer for the page's own use, as the forms use it (open/closed, mode numbers).
    int Tag = 0;

Q_SIGNALS:
    // Carries no arguments, so a slot shared by several labels tells them apart by sender() or by
    // Tag.
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Receives the events of any object this label has been installed on with installEventFilter.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceOnParent();
    int TextFlags() const;
    QPixmap GlyphToDraw() const;

    QString FCaption;
    QColor FColor = Qt::white;
    QColor FFontColor = Qt::black;
    Qt::Alignment FAlignment = Qt::AlignLeft;
    bool FWordWrap = false;

    QPixmap FGlyph;
    QPixmap FGlyphInactive;
    TGlyphTranspMode FGlyphTranspMode = tmAuto;
    QColor FGlyphTransparentColor = Qt::white;
    // On by default, unlike most of the other flags.
    bool FGlyphTransparent = true;
    int FGlyphMargin = -1;
    bool FAutoSize = false;
    QColor FBorderColor = Qt::black;
    int FBorderWidth = 1;
    int FBorderRadius = 0;
    Qt::PenStyle FBorderStyle = Qt::SolidLine;
    int FTextMargin = 8;
    int FVMargin = 0;
    int FPaddingBottom = 0;
    TTextLayout FLayout = tlCenter;
    QStringList FCaptions;
    int FCaptionIndex = -1;
    // Off by default, so the box is filled with FColor.
    bool FTransparent = false;
    bool FCenterOnParent = false;
    bool FDisabledColorInUse = false;
    // Mid grey by default; it has its own switch, FDisabledColorInUse, which starts off.
    QColor FDisabledColor = QColor(128, 128, 128);
    bool FHotTrackInUse = false;
    QColor FHotTrackColor = Qt::black;
    THotTrackStyle FHotTrackStyle = htsBack;
    bool FHot = false;
    bool FPressed = false;
};
