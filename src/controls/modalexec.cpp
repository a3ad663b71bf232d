/*
 * Enables the dialog's top-level window around exec() only when that window was disabled, and
 * disables it again afterwards if it still exists.
 */
#include "controls/modalexec.h"

#include <QDialog>
#include <QPointer>

int ExecModal(QDialog& dialog) {
    QPointer<QWidget> owner = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    const bool heldByRun = owner && !owner->isEnabled();
    if (heldByRun) {
        owner->setEnabled(true);
    }
    const int result = dialog.exec();
    // The QPointer turns null if the window is destroyed while the dialog runs, and the window is
    // then left alone.
    if (heldByRun && owner) {
        owner->setEnabled(false);
    }
    return result;
}
