#pragma once

#include <QString>
#include <memory>

#include "fakeflickr.h"
#include "support/tempdata.h"

#include "flickr/flickrconfig.h"

class TFlickr;
class TFlickrSession;
class TForm1;
class TFrame_ImportEdit;
class TFrame_SaveUpload;

// The client's settings for the loopback peer: every host, its key and its scheme.
TFlickrConfig PeerConfig(const TFakeFlickr& fake);

// Points the program's Flickr settings in `dataFolder` at the loopback peer.
void WriteFlickrSettings(const QString& dataFolder, const TFakeFlickr& fake);

// Signs a client in as `nsid` with a token the peer issues in its scheme, without the browser.
bool SignInClient(TFlickr& client, TFakeFlickr& fake, const QString& nsid, const QString& perms);

// Signs the session in as `nsid` as a start would: a stored account with a token the peer
// issued, checked by the session; false when it did not end signed in as that account.
bool SignInSession(TFlickrSession& session, TFakeFlickr& fake, const QString& nsid,
                   const QString& perms = QStringLiteral("write"));

// Signs the window's session in to the peer's pro account without the browser.
bool SignInPro(TForm1& window, TFakeFlickr& fake);

// Lets events through until the page's Flickr work (a listing with its thumbnails, an import)
// has ended; false when it is still running after `ms`.
bool WaitForFlickr(const TFrame_ImportEdit& page, int ms = 30000);
// The same for the Save/Upload page's Flickr work (a read of the account, an upload run).
bool WaitForFlickr(const TFrame_SaveUpload& page, int ms = 30000);

// A test with the loopback peer running, the program pointed at it, and the main window open
// and signed in to the pro account; in the OAuth scheme unless a test says otherwise.
class TFlickrWindowTest : public TTempDataTest {
protected:
    virtual QString SchemeUnderTest() const { return QStringLiteral("oauth"); }
    void SetUp() override;
    void TearDown() override;

    TFakeFlickr Fake;
    std::unique_ptr<TForm1> Window;
};

// The same, run once for each sign-in scheme.
class TFlickrWindowSchemeTest : public TFlickrWindowTest,
                                public ::testing::WithParamInterface<const char*> {
protected:
    QString SchemeUnderTest() const override { return QLatin1String(GetParam()); }
};

#define INSTANTIATE_FOR_BOTH_SCHEMES(Fixture)                                      \
    INSTANTIATE_TEST_SUITE_P(Schemes, Fixture, ::testing::Values("frob", "oauth"), \
                             [](const auto& info) { return std::string(info.param); })
