#pragma once

#include <QScrollArea>

// A page's column of tools that scrolls up and down when the window is too short for it, so
// that a small screen at a large scale still reaches every command. It is as wide as the
// column, and wider by the scroll bar only while the scroll bar shows.
class TScrollColumn : public QScrollArea {
    Q_OBJECT
public:
    // Takes `column` (whose width is fixed) as its content.
    TScrollColumn(QWidget* column, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitWidth();
};
