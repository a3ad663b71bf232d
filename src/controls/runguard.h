#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "accounts/engine/flickrsession.h"
#include "controls/busyscope.h"

// One long run (add, rotate, resize, apply, save, import, upload, a Flickr read-out). A run
// lets window events through to show its progress, so while it lives nothing it uses may
// change: the hourglass is on, the page is disabled, and the main window refuses page
// switches, drops and Ctrl+A. A run that can stop part-way offers Cancel (the status bar's
// button, or Escape); it is asked for between photos. Everything is put back when the guard
// goes, whichever way the run ends. Guards nest: only the outermost one acts.
class TRunGuard {
public:
    // `onCancel`, when given, is called at once when the user asks a cancellable run to stop
    // (a run on a worker uses it to abandon the request it waits on).
    explicit TRunGuard(QWidget* page, bool cancellable = false,
                       std::function<void()> onCancel = {});
    ~TRunGuard();
    TRunGuard(const TRunGuard&) = delete;
    TRunGuard& operator=(const TRunGuard&) = delete;

    static bool Active();
    static bool Cancellable();
    static void RequestCancel();
    static bool CancelRequested();

    // The main window's part: called with true when the outermost run starts (and whether it
    // can be cancelled) and with false when it ends.
    static std::function<void(bool running, bool cancellable)> WindowHook;

private:
    TWaitCursor FCursor;
    QPointer<QWidget> FPage;
    QPointer<QWidget> FFocus;
    bool FPageWasEnabled = true;
    bool FOuter = false;
};

// A Flickr read-out or transfer: a long run of `page` that also holds the session busy, so
// that no second Flickr run and no sign-in starts on top of it. Both are undone on every way
// out; an inner scope leaves the session as the outer one set it.
class TFlickrBusyScope {
public:
    TFlickrBusyScope(QWidget* page, TFlickrSession* session, bool cancellable = false,
                     std::function<void()> onCancel = {})
        : FGuard(page, cancellable, std::move(onCancel)),
          FSession(session),
          FWasBusy(session && session->Busy()) {
        if (session) {
            session->SetBusy(true);
        }
    }
    ~TFlickrBusyScope() {
        if (FSession) {
            FSession->SetBusy(FWasBusy);
        }
    }
    TFlickrBusyScope(const TFlickrBusyScope&) = delete;
    TFlickrBusyScope& operator=(const TFlickrBusyScope&) = delete;

private:
    TRunGuard FGuard;
    QPointer<TFlickrSession> FSession;
    bool FWasBusy;
};
