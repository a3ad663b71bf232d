#include "support/flickrwindow.h"

#include <QDeadlineTimer>
#include <QTest>

#include "accounts/frm_flickr.h"
#include "core/appflags.h"
#include "fakeflickr.h"
#include "flickr/dFlickr.h"
#include "importedit/frm_importedit.h"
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

bool SignInClient(TFlickr& client, TFakeFlickr& fake, const QString& nsid, const QString& perms) {
    if (fake.UsesOAuth()) {
        const TFakeFlickr::TOAuthPair pair = fake.IssueOAuthToken(nsid, perms);
        return client.CheckToken(pair.Token, perms, pair.Secret);
    }
    return client.CheckToken(fake.IssueToken(nsid, perms), perms);
}

bool SignInPro(TForm1& window, TFakeFlickr& fake) {
    TFrame_Flickr& frame = *window.frm_Flickr;
    if (!SignInClient(*frame.Flickr, fake, TFakeFlickr::ProNsid(), QStringLiteral("write"))) {
        return false;
    }
    frame.IsPro = true;
    frame.SetLoginState(lsSignedIn);
    return true;
}

bool WaitForFlickr(const TFrame_ImportEdit& page, int ms) {
    const QDeadlineTimer deadline(ms);
    while (page.FlickrRunning() && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    return !page.FlickrRunning();
}

void TFlickrWindowTest::SetUp() {
    TTempDataTest::SetUp();
    AppFlags() = TAppFlags();
    Fake.Scheme = SchemeUnderTest();
    ASSERT_TRUE(Fake.Start());
    WriteFlickrSettings(Data(), Fake);
    Window = std::make_unique<TForm1>();
    Window->show();
    ASSERT_TRUE(SignInPro(*Window, Fake));
}

void TFlickrWindowTest::TearDown() {
    Window.reset();
    TTempDataTest::TearDown();
}
