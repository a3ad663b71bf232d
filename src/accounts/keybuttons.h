#pragma once

#include <QHash>
#include <QObject>

class TMyLabel;

// Lets the flat buttons of a dialog (those without a border of their own) be reached and
// pressed from the keyboard: Tab stops on them (a click with the mouse leaves the focus where
// it was), the one with the focus wears a dark ring, and Space or Enter presses it.
class TKeyButtons : public QObject {
    Q_OBJECT
public:
    explicit TKeyButtons(QObject* parent) : QObject(parent) {}

    void Add(TMyLabel* button);

    // Fixes the button's width to its widest caption with room for the ring, so that it
    // neither cuts a caption nor moves its neighbours when it takes the focus or a caption
    // changes; never below `least`.
    static void FitCaptions(TMyLabel& button, int least);

    static constexpr int kRingWidth = 2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<TMyLabel*, int> FBorders;  // each button's own border width, for when it loses focus
};
