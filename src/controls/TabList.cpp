/*
 * Owns the tab records and, on a change of current tab, marks only that one active, then signals.
 */
#include "controls/TabList.h"

TTabInfo& TTabList::Add() {
    FTabs.push_back(std::make_unique<TTabInfo>());
    return *FTabs.back();
}

void TTabList::SetCurrent(int index) {
    CurrentIndex = index;
    for (int i = 0; i < Count(); ++i) {
        At(i).Active = i == index;
    }
    Q_EMIT OnChange();
}
