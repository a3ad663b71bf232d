/*
 * Keeps the state of the current run in file-level globals that all guards share: a nesting depth,
 * whether the outermost run can be cancelled, whether a stop was asked, and the callback to call
 * when it is. Only the guard that raises the depth from 0 records the focus, disables the page and
 * calls WindowHook. Its destructor undoes these steps and clears the cancel state, while inner
 * guards only count.
 */
#include "controls/runguard.h"

#include <QApplication>

namespace {
int gDepth = 0;
bool gCancellable = false;
bool gCancelRequested = false;
std::function<void()> gOnCancel;
}  // namespace

std::function<void(bool, bool)> TRunGuard::WindowHook;

TRunGuard::TRunGuard(QWidget* page, bool cancellable, std::function<void()> onCancel)
    : FPage(page) {
    // For example, a save run inside an apply run finds the depth at 1, so it only raises it to 2,
    // and its settings for cancelling are ignored.
    FOuter = gDepth++ == 0;
    if (!FOuter) {
        return;
    }
    gCancellable = cancellable;
    gOnCancel = std::move(onCancel);
    gCancelRequested = false;
    FFocus = QApplication::focusWidget();
    if (FPage) {
        FPageWasEnabled = FPage->isEnabled();
        FPage->setEnabled(false);
    }
    if (WindowHook) {
        WindowHook(true, cancellable);
    }
}

TRunGuard::~TRunGuard() {
    --gDepth;
    if (!FOuter) {
        return;
    }
    if (FPage) {
        FPage->setEnabled(FPageWasEnabled);
    }
    gCancellable = false;
    gCancelRequested = false;
    gOnCancel = nullptr;
    if (WindowHook) {
        WindowHook(false, false);
    }
    // Focus goes back only if the widget still exists, which the QPointer checks, and is visible
    // and enabled.
    if (FFocus && FFocus->isVisible() && FFocus->isEnabled()) {
        FFocus->setFocus();
    }
}

bool TRunGuard::Active() {
    return gDepth > 0;
}

bool TRunGuard::Cancellable() {
    return gDepth > 0 && gCancellable;
}

void TRunGuard::RequestCancel() {
    // A repeated request does nothing, so onCancel is called at most once per run.
    if (Cancellable() && !gCancelRequested) {
        gCancelRequested = true;
        if (gOnCancel) {
            gOnCancel();
        }
    }
}

bool TRunGuard::CancelRequested() {
    return gCancelRequested;
}
