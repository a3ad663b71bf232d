#pragma once

// The four Flickr upload options as Flickr numbers them; 0 means not chosen.
struct TFlickrUploadOptions {
    bool PrefsLoaded = false;  // the record holds the account's defaults
    int ContentType = 0;       // 1 photo, 2 screenshot, 3 other
    int SafetyLevel = 0;       // 1 safe, 2 moderate, 3 restricted
    int Privacy = 0;           // 1 anyone, 2 friends, 3 family, 4 friends and family, 5 only you
    int Hidden = 0;            // 1 not hidden, 2 hidden from public site areas
};

// Flickr's privacy number for the choice made in the options dialog.
inline int PrivacyFromChoice(bool anyone, bool friends, bool family) {
    if (anyone) {
        return 1;
    }
    if (friends && family) {
        return 4;
    }
    return friends ? 2 : family ? 3 : 5;
}
