#pragma once

// The program-wide flags the pages share, in one place.
struct TAppFlags {
    bool LayersNotApplied = false;  // layers were added on Add Watermark and not yet applied
    bool FlickrBusy = false;        // a Flickr listing, upload or account read is under way
    bool FlickrSignedIn = false;    // a Flickr account is signed in
    bool FirstActivation = true;    // the main window has not been activated yet
};

TAppFlags& AppFlags();
