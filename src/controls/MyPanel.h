/*
 * Declares the container widget whose painting, in its source, fills the whole rectangle with the
 * parent's background before drawing the box, so rounded corners show the parent. Border width and
 * bottom padding have out-of-line setters because they also reset the contents margins that
 * layouts place children in; colour, radius and style setters only store and repaint. With
 * ParentColor switched on, the fill colour is copied from the parent once, at that moment.
 */
#pragma once

#include <QColor>
#include <QWidget>

// The program's container: a rounded, optionally bordered box whose children stay inside the
// border and above an optional bottom padding.
class TMyPanel : public QWidget {
    Q_OBJECT
public:
    explicit TMyPanel(QWidget* parent = nullptr);

    QColor Color() const { return FColor; }
    void SetColor(const QColor& color) {
        FColor = color;
        update();
    }
    void SetTransparent(bool on) {
        FTransparent = on;
        update();
    }
    int BorderWidth() const { return FBorderWidth; }
    const QColor& BorderColor() const { return FBorderColor; }
    int BorderRadius() const { return FBorderRadius; }
    void SetBorderWidth(int width);
    void SetBorderColor(const QColor& color) {
        FBorderColor = color;
        update();
    }
    void SetBorderRadius(int radius) {
        FBorderRadius = radius;
        update();
    }
    void SetBorderStyle(Qt::PenStyle style) {
        FBorderStyle = style;
        update();
    }
    int PaddingBottom() const { return FPaddingBottom; }
    void SetPaddingBottom(int padding);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool on);

    // The children's area: inside the border, above the bottom padding.
    QRect ClientRect() const;

    // A free integer for the owning code; the panel itself never reads it.
    int Tag = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void AdjustClientRect();
    QColor ParentBackground() const;

    QColor FColor = Qt::white;
    bool FTransparent = false;
    // Zero by default: then the outline is drawn in the fill colour, or not at all when
    // transparent.
    int FBorderWidth = 0;
    QColor FBorderColor = Qt::black;
    int FBorderRadius = 0;
    Qt::PenStyle FBorderStyle = Qt::SolidLine;
    int FPaddingBottom = 0;
    bool FParentColor = false;
};
