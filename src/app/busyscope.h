#pragma once

#include <QGuiApplication>

#include "app/appflags.h"

// The hourglass for as long as the scope lasts, restored on every way out of it.
class TWaitCursor {
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// A Flickr request under way: FlickrBusy and the hourglass, both undone on every way out.
class TFlickrBusyScope {
public:
    TFlickrBusyScope() { AppFlags().FlickrBusy = true; }
    ~TFlickrBusyScope() { AppFlags().FlickrBusy = false; }
    TFlickrBusyScope(const TFlickrBusyScope&) = delete;
    TFlickrBusyScope& operator=(const TFlickrBusyScope&) = delete;

private:
    TWaitCursor FCursor;
};
