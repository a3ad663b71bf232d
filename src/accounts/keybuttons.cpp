/*
 * Makes added labels keyboard buttons through one event filter. Add records each label's own
 * border width. On focus in the border widens to the ring; on focus out the recorded width comes
 * back; Space, Return or Enter emit Click. FitCaptions sizes a label for its widest caption plus
 * the ring.
 */
#include "accounts/keybuttons.h"

#include <QKeyEvent>

#include "controls/MyLabel.h"

namespace {
const QColor kFocusRing(0, 35, 90);
}  // namespace

void TKeyButtons::Add(TMyLabel* button) {
    // The width is recorded before any focus change, so focus out can restore it.
    FBorders.insert(button, button->BorderWidth());
    button->SetBorderColor(kFocusRing);
    button->setFocusPolicy(Qt::TabFocus);
    button->installEventFilter(this);
}

void TKeyButtons::FitCaptions(TMyLabel& button, int least) {
    int widest = least;
    for (const QString& caption : button.Captions()) {
        // For a 60-pixel caption with a 4-pixel text margin: 60 + 2×(4+2) = 72 pixels.
        widest = std::max(widest, button.fontMetrics().horizontalAdvance(caption) +
                                      2 * (button.TextMargin() + kRingWidth));
    }
    button.setFixedWidth(widest);
}

bool TKeyButtons::eventFilter(QObject* watched, QEvent* event) {
    // The cast holds only because this filter is installed by Add and by nothing else, and Add
    // takes only TMyLabels.
    auto* button = static_cast<TMyLabel*>(watched);
    switch (event->type()) {
        case QEvent::FocusIn:
            button->SetBorderWidth(kRingWidth);
            break;
        case QEvent::FocusOut:
            button->SetBorderWidth(FBorders.value(button));
            break;
        case QEvent::KeyPress: {
            const auto* press = static_cast<QKeyEvent*>(event);
            const int key = press->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                // A key held down presses once, as a button does.
                if (button->isEnabled() && !press->isAutoRepeat()) {
                    Q_EMIT button->Click();
                }
                // The key is consumed even when the button is disabled or the key repeats, so it
                // goes no further.
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
