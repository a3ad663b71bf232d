#pragma once

#include <QString>
#include <memory>

#include "fakeflickr.h"
#include "support/tempdata.h"

class TForm1;

// Points the program's Flickr settings in `dataFolder` at the loopback peer.
void WriteFlickrSettings(const QString& dataFolder, const TFakeFlickr& fake);

// Signs the window's account frame in to the peer's pro account without the browser.
bool SignInPro(TForm1& window, TFakeFlickr& fake);

// A test with the loopback peer running, the program pointed at it, and the main window open
// and signed in to the pro account.
class TFlickrWindowTest : public TTempDataTest {
protected:
    void SetUp() override;
    void TearDown() override;

    TFakeFlickr Fake;
    std::unique_ptr<TForm1> Window;
};
