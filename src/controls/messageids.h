#pragma once

// The messages of the program's message dialog (TErrorDlg), each with its own title,
// explanation and buttons.
enum TMessageId : int {
    kMsgUnknown = 0,
    kMsgUploadingError = 1,    // a photo could not be uploaded: try again, not now, cancel
    kMsgFileExists = 2,        // the output file exists: yes, no, yes to all, cancel
    kMsgSavingError = 3,       // a photo could not be saved: go on or cancel
    kMsgLayersNotApplied = 4,  // leaving Add Watermark with layers not applied
    kMsgChangeUser = 5,        // changing the Flickr account of a Flickr batch
    kMsgStreamEmpty = 6,       // the Flickr photostream has no photos
    kMsgInteractionError = 7,  // Flickr could not be reached or answered wrongly
};
