/*
 * Exercises TFlickrSession with no widget against a TFakeFlickr peer that each test starts,
 * keeping the account list in users.ini inside the test's temporary data folder. Open wires every
 * StateChanged, Failed, AuthorizationNeeded and LoginAddressReady emission into the fixture's
 * lists and counter, so tests assert on the recorded sequence and not only on the final state.
 * Helpers store accounts with tokens the peer issued or never knew, poll until a worker-side
 * sign-in ends, and act out the browser approval. A sign-in by code follows a fixed order:
 * RequestLoginAddress, wait, approve, ExchangeCode, wait. Parametrized tests repeat this for
 * whichever scheme they are given.
 */
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include "accounts/engine/FlickrUserList.h"
#include "accounts/engine/flickrsession.h"
#include "fakeflickr.h"
#include "flickr/dFlickr.h"
#include "flickr/failuretext.h"
#include "flickr/flickrtypes.h"
#include "support/flickrwindow.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"

// The session alone, without any widget, against the loopback peer: what a view sees of it is
// its signals and its state.
class FlickrSessionTest : public TTempDataTest {
protected:
    // The fixture's default scheme is "oauth"; FlickrSessionSchemeTest overrides it with its
    // parameter.
    virtual QString SchemeUnderTest() const { return QStringLiteral("oauth"); }
    void SetUp() override {
        TTempDataTest::SetUp();
        // The scheme must be set before Start so the peer serves it from the first request.
        Fake.Scheme = SchemeUnderTest();
        ASSERT_TRUE(Fake.Start());
    }
    QString UsersFile() const { return Data() + QStringLiteral("users.ini"); }
    // The signals are connected before the session is returned, so nothing emitted by the first
    // call is missed. The lambdas capture this, and every session opened in one test appends to
    // the same lists, which is why tests clear them before opening a second session.
    std::unique_ptr<TFlickrSession> Open(const TFlickrConfig& config) {
        auto session = std::make_unique<TFlickrSession>(config, UsersFile());
        QObject::connect(session.get(), &TFlickrSession::StateChanged,
                         [this](TLoginState state) { States << state; });
        QObject::connect(session.get(), &TFlickrSession::Failed,
                         [this](const QString& sentence) { Failures << sentence; });
        QObject::connect(session.get(), &TFlickrSession::AuthorizationNeeded,
                         [this] { ++AuthorizationsNeeded; });
        QObject::connect(session.get(), &TFlickrSession::LoginAddressReady,
                         [this](const QString& address) { Addresses << address; });
        return session;
    }
    std::unique_ptr<TFlickrSession> Open() { return Open(PeerConfig(Fake)); }
    // A stored account whose token the peer issued (or one it never knew).
    void StoreAccount(const QString& nsid, bool valid, bool last) {
        TFlickrUserList list;
        ASSERT_TRUE(list.Load(UsersFile()));
        auto info = std::make_unique<TFlickrUserInfo>();
        info->NSID = nsid;
        info->DisplayName = QStringLiteral("stored ") + nsid;
        info->Perms = QStringLiteral("write");
        if (!valid) {
            info->Token = QStringLiteral("72157600000000-revoked");
            info->TokenSecret = Fake.UsesOAuth() ? QStringLiteral("0123456789abcdef") : QString();
        } else if (Fake.UsesOAuth()) {
            const TFakeFlickr::TOAuthPair pair = Fake.IssueOAuthToken(nsid, info->Perms);
            info->Token = pair.Token;
            info->TokenSecret = pair.Secret;
        } else {
            info->Token = Fake.IssueToken(nsid, info->Perms);
        }
        // Frob-scheme accounts are stored with an empty Scheme.
        info->Scheme = Fake.UsesOAuth() ? QStringLiteral("oauth") : QString();
        list.Add(std::move(info));
        if (last) {
            list.SetLastUser(nsid);
        }
        ASSERT_TRUE(list.Save(QString()));
    }
    // Sleeping through QTest::qWait keeps the event loop running, so signals queued from the
    // worker arrive while we wait. The final assertion fails the test if sign-in is still running
    // after ten seconds, though in gtest it only returns from this helper.
    static void WaitWhileSigningIn(const TFlickrSession& session) {
        QDeadlineTimer deadline(10000);
        while (session.SignInRunning() && !deadline.hasExpired()) {
            QTest::qWait(5);
        }
        ASSERT_FALSE(session.SignInRunning());
    }
    // The browser step as the person would take it: the peer's approval for `nsid`; returns
    // the code Flickr shows (none in the frob scheme).
    QString ApproveAs(const QString& address, const QString& nsid) {
        const QUrlQuery query(QUrl(address).query());
        if (Fake.UsesOAuth()) {
            return Fake.ApproveRequestToken(query.queryItemValue(QStringLiteral("oauth_token")),
                                            nsid, QStringLiteral("write"));
        }
        EXPECT_TRUE(Fake.Approve(query.queryItemValue(QStringLiteral("frob")), nsid,
                                 QStringLiteral("write")));
        return QString();
    }
    // The one token check of each scheme.
    int TokenChecks() const {
        return Fake.CountMethod(Fake.UsesOAuth() ? QStringLiteral("flickr.auth.oauth.checkToken")
                                                 : QStringLiteral("flickr.auth.checkToken"));
    }
    // Sign-in by code as `nsid`; the address is asked for and approved first.
    void SignInByCode(TFlickrSession& session, const QString& nsid) {
        ASSERT_TRUE(session.RequestLoginAddress());
        WaitWhileSigningIn(session);
        ASSERT_FALSE(Addresses.isEmpty());
        const QString code = ApproveAs(Addresses.last(), nsid);
        Fake.ClearLog();
        ASSERT_TRUE(session.ExchangeCode(code));
        WaitWhileSigningIn(session);
    }

    // The loopback peer; its call log and raw requests are what the tests count.
    TFakeFlickr Fake;
    // Each state reported by StateChanged, in order, across every session opened in the test.
    QList<TLoginState> States;
    QStringList Failures;
    QStringList Addresses;
    int AuthorizationsNeeded = 0;
};

class FlickrSessionSchemeTest : public FlickrSessionTest,
                                public ::testing::WithParamInterface<const char*> {
protected:
    QString SchemeUnderTest() const override { return QLatin1String(GetParam()); }
};

// A full sign-in by code, the calls it costs, what it stores, and how the stored account signs in
// on the next start.
TEST_P(FlickrSessionSchemeTest, ACodeSignsInWithOneCallOfEachKindAndTheNextStartToo) {
    auto session = Open();
    EXPECT_EQ(session->LoginState(), lsNotLoggedIn);
    EXPECT_FALSE(session->AutoLogin()) << "nobody to sign in";

    ASSERT_TRUE(session->RequestLoginAddress());
    EXPECT_EQ(session->LoginState(), lsLoggingIn) << "the request waits on a worker";
    // A second request while the first one runs is refused.
    EXPECT_FALSE(session->RequestLoginAddress()) << "one step at a time";
    WaitWhileSigningIn(*session);
    ASSERT_EQ(Addresses.size(), 1);
    EXPECT_TRUE(Addresses[0].startsWith(Fake.BaseUrl() + QStringLiteral("/services/")));
    const QString code = ApproveAs(Addresses[0], TFakeFlickr::ProNsid());
    // Clearing the log here limits the method counts below to the code exchange.
    Fake.ClearLog();
    QSignalSpy icons(session.get(), &TFlickrSession::IconArrived);
    QSignalSpy users(session.get(), &TFlickrSession::UserChanged);
    ASSERT_TRUE(session->ExchangeCode(code));
    WaitWhileSigningIn(*session);

    // The address request goes from logging in back to not logged in once the address arrives;
    // only the exchange ends signed in.
    EXPECT_EQ(States, (QList<TLoginState>{lsLoggingIn, lsNotLoggedIn, lsLoggingIn, lsSignedIn}));
    EXPECT_TRUE(Failures.isEmpty()) << Failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(users.count(), 1);
    ASSERT_TRUE(session->SignedIn());
    EXPECT_TRUE(session->IsPro());
    EXPECT_EQ(session->Account().DisplayName, QStringLiteral("tester"));
    EXPECT_EQ(session->Account().ProfileUrl,
              Fake.BaseUrl() + QStringLiteral("/people/12345678@N00/"));
    EXPECT_EQ(session->Client().NSID, TFakeFlickr::ProNsid());
    EXPECT_FALSE(session->Client().Token.isEmpty());

    // After the token: one check (the frob scheme's getToken is its own check), one profile
    // address, one person.
    EXPECT_EQ(TokenChecks(), Fake.UsesOAuth() ? 1 : 0);
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.auth.getToken")), Fake.UsesOAuth() ? 0 : 1);
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.urls.getUserProfile")), 1);
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.people.getInfo")), 1);

    // Remembered with the token the client holds, as the next start's account.
    TFlickrUserList stored;
    ASSERT_TRUE(stored.Load(UsersFile()));
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.LastUser(), TFakeFlickr::ProNsid());
    EXPECT_EQ(stored.At(0)->Token, session->Client().Token);
    EXPECT_EQ(stored.At(0)->TokenSecret, session->Client().TokenSecret);

    // The picture comes decoded, from the address Flickr gave.
    ASSERT_TRUE(icons.count() > 0 || icons.wait(5000));
    // IconArrived carries the decoded image first and its source address second.
    EXPECT_EQ(icons.first().at(1).toString(), session->Account().BuddyIconUrl);
    EXPECT_EQ(qvariant_cast<QImage>(icons.first().at(0)).size(), QSize(48, 48));

    // The next start: the stored account is checked once, its profile read once.
    const QString token = session->Client().Token;
    // The first session is destroyed so that the second one starts only from what was saved to
    // users.ini.
    session.reset();
    Fake.ClearLog();
    States.clear();
    const auto next = Open();
    ASSERT_TRUE(next->AutoLogin());
    WaitWhileSigningIn(*next);
    // Starting from a stored account skips the address step, so only two states are reported.
    EXPECT_EQ(States, (QList<TLoginState>{lsLoggingIn, lsSignedIn}));
    EXPECT_EQ(next->Client().Token, token);
    EXPECT_EQ(TokenChecks(), 1);
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.urls.getUserProfile")), 1);
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.people.getInfo")), 1);
}

TEST_P(FlickrSessionSchemeTest, ARevokedTokenAtStartEndsSignedOutWithoutAWord) {
    // A stored, last-used account holding a token the peer never issued.
    StoreAccount(TFakeFlickr::ProNsid(), false, true);
    const auto session = Open();
    ASSERT_TRUE(session->AutoLogin());
    WaitWhileSigningIn(*session);
    EXPECT_EQ(States, (QList<TLoginState>{lsLoggingIn, lsNotLoggedIn}));
    EXPECT_TRUE(Failures.isEmpty());
    EXPECT_EQ(AuthorizationsNeeded, 0);
    EXPECT_TRUE(session->Client().Token.isEmpty());
    // Besides being signed out, the refused account stops being the last user.
    EXPECT_TRUE(session->Users().LastUser().isEmpty()) << "the next start signs nobody in";

    // Chosen by the person, the same refusal asks for a new authorization.
    ASSERT_TRUE(session->StartLogin(session->Users().At(0), true));
    WaitWhileSigningIn(*session);
    EXPECT_EQ(AuthorizationsNeeded, 1);
    EXPECT_TRUE(Failures.isEmpty());
}

// What fails after an account is signed in leaves that account signed in: a code Flickr
// refuses (in the frob scheme, an approval never given), and another stored account whose
// token was revoked.
TEST_P(FlickrSessionSchemeTest, AFailedSignInKeepsTheAccountInUse) {
    // A valid Pro account the start signs in with, and a Free account holding a token the peer
    // never issued.
    StoreAccount(TFakeFlickr::ProNsid(), true, true);
    StoreAccount(TFakeFlickr::FreeNsid(), false, false);
    const auto session = Open();
    ASSERT_TRUE(session->AutoLogin());
    WaitWhileSigningIn(*session);
    ASSERT_TRUE(session->SignedIn());
    const QString token = session->Client().Token;
    States.clear();

    ASSERT_TRUE(session->RequestLoginAddress());
    // Asking for a new address does not yet touch the client already in use.
    EXPECT_EQ(session->Client().Token, token) << "the new sign-in has a client of its own";
    WaitWhileSigningIn(*session);
    ASSERT_EQ(Addresses.size(), 1);
    // A code the peer never issued; in the frob scheme the frob was never approved, so the
    // exchange fails too.
    ASSERT_TRUE(session->ExchangeCode(QStringLiteral("111-222-333")));
    WaitWhileSigningIn(*session);
    // Each step returns to signed in, not to not logged in, because the earlier account is still
    // in use.
    EXPECT_EQ(States, (QList<TLoginState>{lsLoggingIn, lsSignedIn, lsLoggingIn, lsSignedIn}));
    ASSERT_EQ(Failures.size(), 1);
    // An underscore would mean a raw Flickr problem word reached the person.
    EXPECT_FALSE(Failures[0].contains(QLatin1Char('_'))) << Failures[0].toStdString();
    EXPECT_TRUE(session->SignedIn());
    EXPECT_EQ(session->Account().NSID, TFakeFlickr::ProNsid());
    EXPECT_EQ(session->Client().Token, token);
    EXPECT_EQ(session->Users().LastUser(), TFakeFlickr::ProNsid());
    TFlickrUserList stored;
    ASSERT_TRUE(stored.Load(UsersFile()));
    ASSERT_EQ(stored.Count(), 2);
    EXPECT_EQ(stored.LastUser(), TFakeFlickr::ProNsid());
    EXPECT_EQ(stored.FindByNSID(TFakeFlickr::ProNsid())->Token, token);
    // The client still works for the pages.
    TFlickrPeople me(&session->Client(), session->Client().NSID);
    // The kept client must still make authenticated calls after the failed exchange.
    EXPECT_NO_THROW(me.UpdateUploadStatus());

    // Choosing the revoked account asks for authorization and leaves the Pro account in place.
    ASSERT_TRUE(session->StartLogin(session->Users().FindByNSID(TFakeFlickr::FreeNsid()), true));
    WaitWhileSigningIn(*session);
    EXPECT_EQ(AuthorizationsNeeded, 1);
    EXPECT_TRUE(session->SignedIn());
    EXPECT_EQ(session->Account().NSID, TFakeFlickr::ProNsid());
    EXPECT_EQ(session->Client().Token, token);
}

INSTANTIATE_FOR_BOTH_SCHEMES(FlickrSessionSchemeTest);

// Without an API key neither sign-in starts, and no request reaches the peer.
TEST_F(FlickrSessionTest, NothingStartsWhileBusyOrWithoutAKeyAndAKeyGivenLaterIsUsed) {
    StoreAccount(TFakeFlickr::ProNsid(), true, true);
    TFlickrConfig config = PeerConfig(Fake);
    config.ApiKey.clear();
    const auto session = Open(config);
    EXPECT_FALSE(session->HasApiKey());
    EXPECT_FALSE(session->RequestLoginAddress());
    EXPECT_FALSE(session->AutoLogin());
    EXPECT_TRUE(Fake.RawRequests().empty());

    session->SetApplicationKey(Fake.ApiKey, Fake.SharedSecret);
    // A busy session refuses AutoLogin even with a key.
    session->SetBusy(true);
    EXPECT_FALSE(session->AutoLogin()) << "a Flickr run is under way";
    session->SetBusy(false);
    // The refused attempts reported no state change at all.
    EXPECT_TRUE(States.isEmpty());
    ASSERT_TRUE(session->AutoLogin());
    WaitWhileSigningIn(*session);
    EXPECT_TRUE(session->SignedIn());
}

// The profile picture Flickr gives an account without one of its own.
TEST_F(FlickrSessionTest, AnAccountWithoutAPictureAsksForFlickrsDefaultGif) {
    // A Free account is stored; the peer gives it no picture of its own, so its profile must point
    // at the default gif under the peer's base address.
    StoreAccount(TFakeFlickr::FreeNsid(), true, true);
    const auto session = Open();
    ASSERT_TRUE(session->AutoLogin());
    WaitWhileSigningIn(*session);
    ASSERT_TRUE(session->SignedIn());
    EXPECT_EQ(session->Account().BuddyIconUrl,
              Fake.BaseUrl() + QStringLiteral("/images/buddyicon.gif"));
    const QDeadlineTimer deadline(5000);
    // The icon is fetched asynchronously, so the peer's raw request lines are polled for up to
    // five seconds. The trailing space makes the match require exactly that path, with no query
    // string or longer name.
    auto asked = [this] {
        for (const std::string& request : Fake.RawRequests()) {
            if (request.starts_with("GET /images/buddyicon.gif ")) {
                return true;
            }
        }
        return false;
    };
    while (!asked() && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    EXPECT_TRUE(asked());
}

TEST_F(FlickrSessionTest, AProfilePictureDecodesWhateverItsFormat) {
    // The same 48 by 48 pattern is written under each extension and must come back at that size.
    for (const char* extension : {"gif", "jpg", "png", "bmp"}) {
        const QString path = Scratch(QStringLiteral("icon.") + QLatin1String(extension));
        WritePattern(path, 48, 48);
        const QImage icon = TFlickrSession::DecodeIcon(ReadBytes(path));
        EXPECT_EQ(icon.size(), QSize(48, 48)) << extension;
    }
    // Not a picture, and a picture far larger than any icon, give nothing.
    EXPECT_TRUE(TFlickrSession::DecodeIcon(QByteArrayLiteral("<html>404</html>")).isNull());
    const QString huge = Scratch(QStringLiteral("huge.png"));
    WritePattern(huge, 3000, 20);
    // 3000 by 20 is rejected for its size even though it decodes as a valid picture.
    EXPECT_TRUE(TFlickrSession::DecodeIcon(ReadBytes(huge)).isNull());
}

// Each case turns one error into a sentence and checks a phrase in it; the loop also checks that
// no raw problem word or Flickr's own message leaks through.
TEST(FlickrSessionText, FlickrsRefusalsBecomePlainSentences) {
    auto timedOut = [] {
        // The limit set on the error is the number that appears in the sentence, here "120
        // seconds".
        EHttpError e(QStringLiteral("timeout"), 0, {}, 0, THttpCause::TimedOut);
        e.Limit = 120;
        return e;
    };
    auto answer = [](const char* code, const char* response) {
        TFlickrError error;
        error.Code = QLatin1String(code);
        error.Message = QStringLiteral("whatever Flickr says");
        error.Response = QLatin1String(response);
        return EFlickrError(error);
    };
    const EHttpError refused(QStringLiteral("refused"), 0, {}, 0, THttpCause::Refused);
    const struct {
        std::function<QString()> text;
        const char* expected;
    } cases[] = {
        {[] {
             return TFlickrSession::FailureText(EOAuthRefused(QStringLiteral("verifier_invalid")));
         },
         "The code was not accepted: it may be mistyped or expired. Please sign in again to get "
         "a new code."},
        {[] {
             return TFlickrSession::FailureText(EOAuthRefused(QStringLiteral("token_rejected")));
         },
         "expired or was revoked"},
        {[] { return TFlickrSession::FailureText(EOAuthRefused(QStringLiteral("token_expired"))); },
         "expired or was revoked"},
        {[] {
             return TFlickrSession::FailureText(EOAuthRefused(QStringLiteral("signature_invalid")));
         },
         "program's Flickr key or secret"},
        {[] {
             return TFlickrSession::FailureText(
                 EOAuthRefused(QStringLiteral("consumer_key_unknown")));
         },
         "program's Flickr key or secret"},
        {[] { return TFlickrSession::FailureText(EOAuthRefused(QStringLiteral("nonce_used"))); },
         "this computer's clock is wrong"},
        {[] {
             return TFlickrSession::FailureText(EOAuthRefused(QStringLiteral("timestamp_refused")));
         },
         "this computer's clock is wrong"},
        {[] { return TFlickrSession::FailureText(EOAuthRefused(QStringLiteral("odd_new_word"))); },
         "Flickr did not complete the sign-in. Please try again."},
        // A REST call Flickr refused under OAuth carries the problem word in its answer.
        {[&] { return TFlickrSession::FailureText(answer("98", "oauth_problem=token_revoked")); },
         "expired or was revoked"},
        {[&] {
             return TFlickrSession::FailureText(answer("96", "oauth_problem=signature_invalid"));
         },
         "program's Flickr key or secret"},
        {[&] { return TFlickrSession::FailureText(answer("98", "<rsp stat=\"fail\">")); },
         "expired or was revoked"},
        {[&] { return TFlickrSession::FailureText(answer("100", "<rsp stat=\"fail\">")); },
         "program's Flickr key or secret"},
        {[&] { return TFlickrSession::FailureText(answer("105", "<rsp stat=\"fail\">")); },
         "Flickr refused the sign-in (error 105). Please try again."},
        {[&] { return TFlickrSession::FailureText(timedOut()); }, "timed out after 120 seconds"},
        {[&] { return TFlickrSession::FailureText(refused); }, "connection to Flickr was refused"},
    };
    for (const auto& c : cases) {
        const QString text = c.text();
        EXPECT_TRUE(text.contains(QLatin1String(c.expected))) << text.toStdString();
        // Neither an underscore nor Flickr's message text "whatever" may appear in any sentence.
        EXPECT_FALSE(text.contains(QLatin1Char('_')) || text.contains(QLatin1String("whatever")))
            << "no raw word: " << text.toStdString();
    }
    // A transport failure reads as everywhere else in the program.
    EXPECT_EQ(TFlickrSession::FailureText(refused), FlickrFailureText(refused));
}

// The same sentences for what the peer really refuses.
TEST_F(FlickrSessionTest, WhatThePeerRefusesReadsAsASentence) {
    // Each case spoils either the config or the peer, then checks that the one Failed sentence
    // names the cause.
    const struct {
        const char* name;
        std::function<void(TFlickrConfig&)> spoil;
        const char* expected;
    } cases[] = {
        {"wrong secret",
         [](TFlickrConfig& c) { c.SharedSecret = QStringLiteral("0000000000000000"); },
         "program's Flickr key or secret"},
        {"unknown key",
         [](TFlickrConfig& c) { c.ApiKey = QStringLiteral("0123456789abcdef0123456789abcdef"); },
         "program's Flickr key or secret"},
        {"clock", [this](TFlickrConfig&) { Fake.OAuthWindowSeconds = -1; },
         "this computer's clock is wrong"},
    };
    for (const auto& c : cases) {
        Failures.clear();
        // Reset on each pass so the clock case's spoiled window does not carry over into the next
        // case.
        Fake.OAuthWindowSeconds = 600;
        TFlickrConfig config = PeerConfig(Fake);
        c.spoil(config);
        const auto session = Open(config);
        ASSERT_TRUE(session->RequestLoginAddress());
        WaitWhileSigningIn(*session);
        ASSERT_EQ(Failures.size(), 1) << c.name;
        EXPECT_TRUE(Failures[0].contains(QLatin1String(c.expected)))
            << c.name << ": " << Failures[0].toStdString();
        // A refused address request ends signed out.
        EXPECT_EQ(session->LoginState(), lsNotLoggedIn);
    }
}

// A run on a worker gets a client of its own, signed in as the session's account: its
// Cancel ends its own request, and the session's client and any other run go on serving.
TEST_F(FlickrSessionTest, ARunsOwnClientIsCancelledAloneAndSignedInAsTheSession) {
    auto session = Open();
    // SignInSession signs the session in as the Pro account against the peer.
    ASSERT_TRUE(SignInSession(*session, Fake, TFakeFlickr::ProNsid()));
    const std::unique_ptr<TFlickr> run = session->RunClient();
    const std::unique_ptr<TFlickr> other = session->RunClient();
    EXPECT_EQ(run->NSID, session->Client().NSID);
    EXPECT_EQ(run->Token, session->Client().Token);
    EXPECT_EQ(run->Perms, session->Client().Perms);
    // Aborting the run's own Http makes its next call throw, while the session's client and the
    // other run still receive the peer's three photosets.
    run->Http->Abort();
    EXPECT_THROW(run->PhotosetsGetList(run->NSID), EHttpError);
    for (TFlickr* client : {&session->Client(), other.get()}) {
        const auto sets = client->PhotosetsGetList(client->NSID);
        EXPECT_EQ(sets->Count(), 3);
    }
}

// An account whose sign-in is in a keyring that does not answer (the tests have no bus) is
// not a revoked one: the person is told why, and the next start tries it again.
TEST_F(FlickrSessionTest, ASignInInAKeyringThatDoesNotAnswerIsSaidAndTriedAgainNextStart) {
    const QString nsid = TFakeFlickr::ProNsid();
    // users.ini is written by hand with Secrets=keyring and no token, so the sign-in can only come
    // from the keyring, which has no bus to answer on.
    WriteBytes(UsersFile(), QStringLiteral("[USER%1]\nDisplayName=tester\nFullName=\nNSID=%1\n"
                                           "Perms=write\nScheme=oauth\nSecrets=keyring\n\n"
                                           "[COMMON]\nLastUser=%1\n\n")
                                .arg(nsid)
                                .toUtf8());
    {
        auto session = Open();
        ASSERT_TRUE(session->AutoLogin());
        // The deadline is longer than WaitWhileSigningIn allows, since the keyring gives no answer
        // and sign-in waits on it.
        const QDeadlineTimer deadline(20000);
        while (session->SignInRunning() && !deadline.hasExpired()) {
            QTest::qWait(5);
        }
        EXPECT_EQ(session->LoginState(), lsNotLoggedIn);
        ASSERT_EQ(Failures.size(), 1);
        EXPECT_TRUE(Failures[0].contains(QStringLiteral("keyring"))) << Failures[0].toStdString();
        // An unreachable keyring is reported as a failure naming the keyring, not as a revoked
        // token needing new authorization.
        EXPECT_EQ(AuthorizationsNeeded, 0);
    }
    TFlickrUserList list;
    ASSERT_TRUE(list.Load(UsersFile()));
    // Unlike a revoked token, the account stays last user, so the next start tries it again.
    EXPECT_EQ(list.LastUser(), nsid);
}
