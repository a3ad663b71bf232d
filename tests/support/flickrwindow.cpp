/*
 * Helpers that point a Flickr client or the app window at the loopback fake Flickr peer and sign
 * in to the pro account there. PeerConfig builds a client config with every host at the fake's
 * base URL. WriteFlickrSettings puts the same hosts, keys and scheme into flickr.ini in a data
 * folder. Tokens come straight from the fake, as an OAuth token and secret or as a plain token
 * depending on its scheme, so no browser step is involved. The session sign-in and the page waits
 * poll with QTest::qWait, so the event loop keeps running while the background work finishes, and
 * they give up after a deadline.
 */
#include "support/flickrwindow.h"

#include <QDeadlineTimer>
#include <QTest>

#include "accounts/engine/FlickrUserList.h"
#include "accounts/engine/flickrsession.h"
#include "accounts/frm_flickr.h"
#include "core/appflags.h"
#include "fakeflickr.h"
#include "flickr/dFlickr.h"
#include "importedit/frm_importedit.h"
#include "saveupload/frm_saveupload.h"
#include "support/tempdata.h"
#include "window/iface.h"

TFlickrConfig PeerConfig(const TFakeFlickr& fake) {
    TFlickrConfig config = TFlickrConfig::AllAt(fake.BaseUrl());
    config.ApiKey = fake.ApiKey;
    config.SharedSecret = fake.SharedSecret;
    config.AuthScheme = fake.Scheme;
    return config;
}

void WriteFlickrSettings(const QString& dataFolder, const TFakeFlickr& fake) {
    const QString base = fake.BaseUrl();
    WriteBytes(dataFolder + QStringLiteral("flickr.ini"),
               QStringLiteral("[Flickr]\nRestHost=%1\nUploadHost=%1\nReplaceHost=%1\nAuthHost=%1\n"
                              "WebHost=%1\nStaticHost=%1\nFarmHost=%1\nApiKey=%2\n"
                              "SharedSecret=%3\nAuthScheme=%4\n")
                   .arg(base, fake.ApiKey, fake.SharedSecret, fake.Scheme)
                   .toUtf8());
}

// CheckToken's answer is the result. Under OAuth, the secret issued with the token is passed along
// as well.
bool SignInClient(TFlickr& client, TFakeFlickr& fake, const QString& nsid, const QString& perms) {
    if (fake.UsesOAuth()) {
        const TFakeFlickr::TOAuthPair pair = fake.IssueOAuthToken(nsid, perms);
        return client.CheckToken(pair.Token, perms, pair.Secret);
    }
    return client.CheckToken(fake.IssueToken(nsid, perms), perms);
}

bool SignInSession(TFlickrSession& session, TFakeFlickr& fake, const QString& nsid,
                   const QString& perms) {
    // A user already listed under this NSID is reused and its token overwritten, so a second
    // sign-in adds no second entry.
    TFlickrUserList& users = session.Users();
    TFlickrUserInfo* user = users.FindByNSID(nsid);
    if (!user) {
        auto info = std::make_unique<TFlickrUserInfo>();
        info->NSID = nsid;
        user = users.Add(std::move(info));
    }
    user->Perms = perms;
    if (fake.UsesOAuth()) {
        const TFakeFlickr::TOAuthPair pair = fake.IssueOAuthToken(nsid, perms);
        user->Token = pair.Token;
        user->TokenSecret = pair.Secret;
        user->Scheme = QStringLiteral("oauth");
    } else {
        user->Token = fake.IssueToken(nsid, perms);
        // A reused user carries no secret or scheme from an earlier OAuth sign-in.
        user->TokenSecret.clear();
        user->Scheme.clear();
    }
    if (!session.StartLogin(user, false)) {
        return false;
    }
    // True only if the sign-in ended within 10 seconds and the account is the one asked for.
    const QDeadlineTimer deadline(10000);
    while (session.SignInRunning() && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    return session.SignedIn() && session.Account().NSID == nsid;
}

bool SignInPro(TForm1& window, TFakeFlickr& fake) {
    // The tests speak to no keyring, so the first sign-in tells where it is kept instead;
    // that notice is taken here, not shown, so that it does not take the keyboard.
    window.frm_Flickr->ShowNotice = [](const QString&) {};
    return SignInSession(window.Session(), fake, TFakeFlickr::ProNsid());
}

bool WaitForFlickr(const TFrame_ImportEdit& page, int ms) {
    const QDeadlineTimer deadline(ms);
    while (page.FlickrRunning() && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    return !page.FlickrRunning();
}

bool WaitForFlickr(const TFrame_SaveUpload& page, int ms) {
    const QDeadlineTimer deadline(ms);
    while (page.FlickrRunning() && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    return !page.FlickrRunning();
}

void TFlickrWindowTest::SetUp() {
    TTempDataTest::SetUp();
    // Resets the global flags so none set by an earlier test carry over.
    AppFlags() = TAppFlags();
    Fake.Scheme = SchemeUnderTest();
    ASSERT_TRUE(Fake.Start());
    // Written before the window is made, with every Flickr host at the fake.
    WriteFlickrSettings(Data(), Fake);
    Window = std::make_unique<TForm1>();
    Window->show();
    ASSERT_TRUE(SignInPro(*Window, Fake));
}

void TFlickrWindowTest::TearDown() {
    // The window goes first, while the data folder it was set up with still exists.
    Window.reset();
    TTempDataTest::TearDown();
}
