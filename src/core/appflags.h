#pragma once

// The program-wide flags the pages share, in one place.
struct TAppFlags {
    bool LayersNotApplied = false;  // layers were added on Add Watermark and not yet applied
    bool FirstActivation = true;    // the main window has not been activated yet
};

TAppFlags& AppFlags();
