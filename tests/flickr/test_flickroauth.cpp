/*
 * Checks the program's OAuth 1.0 signing against published vectors and against the peeroauth
 * signer, then drives TFlickr through TFakeFlickr in its OAuth scheme. The fixture starts the peer
 * and builds a client from PeerConfig. It then reads back each request the peer recorded as raw
 * HTTP text, so tests can inspect request lines, headers and multipart bodies byte for byte.
 * Sign-in runs in a fixed order: request token, browser approval through ApproveInBrowser, then
 * GenerateToken with the shown code. Later tests sign in first, then call, upload, tamper and
 * resend, changing peer settings such as OAuthWindowSeconds or scripted faults between calls.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QUrlQuery>

#include "fakeflickr.h"
#include "flickr/dFlickr.h"
#include "flickr/oauth1.h"
#include "peeroauth.h"
#include "support/flickrwindow.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"

namespace {

// One signing case. Name labels the trace and Address is the base URL without a query. Params
// holds every parameter, the oauth_ fields included, and Expected is the base64 signature both
// signers must give for a GET.
struct TVector {
    const char* Name;
    const char* Address;
    TFlickrParamArray Params;
    const char* ConsumerSecret;
    const char* TokenSecret;
    const char* Expected;
};

// Builds the three cases on each call. The second has an empty token secret and the third has no
// oauth_version field, so both of those inputs are covered.
std::vector<TVector> Vectors() {
    // Wraps one name/value pair as a TFlickrParam, reading the name as Latin-1 and the value as
    // UTF-8.
    auto p = [](const char* n, const char* v) {
        return TFlickrParam{QLatin1String(n), QString::fromUtf8(v)};
    };
    return {
        {"flickr.test.echo",
         "https://api.flickr.com/services/rest",
         {p("method", "flickr.test.echo"), p("foo", "bar"), p("oauth_consumer_key", "consumer key"),
          p("oauth_nonce", "p2m2bnHdXVIsQH0FUv0oN9XrJU57ak7dSSpHU36mn4k="),
          p("oauth_signature_method", "HMAC-SHA1"), p("oauth_timestamp", "499166400"),
          p("oauth_token", "oauth token"), p("oauth_version", "1.0")},
         "consumer secret",
         "oauth token secret",
         "Dz9rJCs/jKRPMeLztpj7T9Ur9m0="},
        {"request_token",
         "https://www.flickr.com/services/oauth/request_token",
         {p("oauth_callback", "http://www.example.com"),
          p("oauth_consumer_key", "653e7a6ecc1d528c516cc8f92cf98611"), p("oauth_nonce", "95613465"),
          p("oauth_signature_method", "HMAC-SHA1"), p("oauth_timestamp", "1305586162"),
          p("oauth_version", "1.0")},
         "a9567d986a7539fe",
         "",
         "2zL7aYEzEEY0IvEgQjT7IqB518U="},
        {"RFC 5849 1.2",
         "http://photos.example.net/photos",
         {p("file", "vacation.jpg"), p("size", "original"),
          p("oauth_consumer_key", "dpx95u4j0o4d8s18"), p("oauth_token", "nnpp935s01sl7vtp"),
          p("oauth_signature_method", "HMAC-SHA1"), p("oauth_timestamp", "137131202"),
          p("oauth_nonce", "chapoH")},
         "kd94hf93k423kf44",
         "pfkkdhi9sl3r4s00",
         "MdpQcU8iPSUjWoN/UDMsK2sui9I="},
    };
}

}  // namespace

// The published vectors, through the program's signer and through the peer's own.
TEST(OAuthSignerTest, PublishedVectorsHoldForTheClientAndThePeer) {
    // Both signers must reproduce the same published value, so the client and the peer cannot pass
    // by agreeing on a shared mistake.
    for (const TVector& v : Vectors()) {
        SCOPED_TRACE(v.Name);
        const QString address = QLatin1String(v.Address);
        const QString secret = QLatin1String(v.ConsumerSecret);
        const QString tokenSecret = QLatin1String(v.TokenSecret);
        // The client gets the method as "GET" and the peer as "get". Both must hit the same
        // signature, so the peer's base string must upper-case the method, as the client's does
        // with "post" in the last check of this test.
        EXPECT_EQ(OAuthSignature(OAuthBaseString("GET", address, v.Params), secret, tokenSecret),
                  QLatin1String(v.Expected));
        // The pairs are copied in the vector's own order, which is not sorted (the third vector
        // starts with file and size), so BaseString must do the sorting itself.
        peeroauth::TPairs pairs;
        for (const TFlickrParam& param : v.Params) {
            pairs.emplace_back(param.Name, param.Value);
        }
        EXPECT_EQ(
            peeroauth::Sign(peeroauth::BaseString("get", address, pairs), secret, tokenSecret),
            QLatin1String(v.Expected));
    }
    // RFC 3986 encoding: the unreserved set stays, a space is %20, bytes of UTF-8 upper-case.
    EXPECT_EQ(OAuthEncode(QStringLiteral("a-Z.0_~ +/=&\u00e9")),
              QByteArray("a-Z.0_~%20%2B%2F%3D%26%C3%A9"));
    // Pairs sort by encoded name, then value, in byte order; the query is not in the address.
    EXPECT_EQ(OAuthBaseString("post", QStringLiteral("http://h/p?x=1"),
                              {{QStringLiteral("b"), QStringLiteral("2")},
                               {QStringLiteral("a"), QStringLiteral("z")},
                               {QStringLiteral("a"), QStringLiteral("Z")},
                               {QStringLiteral("a_"), QString()}}),
              QByteArray("POST&http%3A%2F%2Fh%2Fp&a%3DZ%26a%3Dz%26a_%3D%26b%3D2"));
}

// The client against the peer in the OAuth scheme.
class FlickrOAuthPeerTest : public TTempDataTest {
protected:
    // Fails early unless the peer is in its OAuth scheme and the client, built from the peer's
    // config, also takes the OAuth path; each test here relies on both.
    void SetUp() override {
        TTempDataTest::SetUp();
        ASSERT_TRUE(Fake.UsesOAuth()) << "the peer speaks OAuth unless told otherwise";
        ASSERT_TRUE(Fake.Start());
        // The client gets the peer's own key and secret, so the peer can check the signatures it
        // makes.
        Client = std::make_unique<TFlickr>(Fake.ApiKey, Fake.SharedSecret, PeerConfig(Fake));
        ASSERT_TRUE(Client->UsesOAuth());
    }
    // The person in the browser: opens the approval page and presses OK; returns the code the
    // page shows.
    QString ApproveInBrowser(const QString& url) {
        // Fetches the approval page the login URL points at, as a browser would, and checks that
        // the approve button's text is on it.
        const QString page = QString::fromUtf8(Client->Http->Get(url));
        EXPECT_TRUE(page.contains(QStringLiteral("OK, I'll authorize it")));
        // The request token travels in the login URL's query. It is posted back with perms=write,
        // as the page's form would send it.
        const QString token = QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("oauth_token"));
        const QString done = QString::fromUtf8(
            Client->Http->Post(Fake.BaseUrl() + QStringLiteral("/services/oauth/authorize"),
                               QStringLiteral("application/x-www-form-urlencoded"),
                               "oauth_token=" + QUrl::toPercentEncoding(token) + "&perms=write"));
        // Takes the digits-and-dashes text of the element with id "code". If there is no match,
        // the capture is an empty string, which the caller's size check then catches.
        return QRegularExpression(QStringLiteral("id=\"code\">([0-9-]+)<")).match(done).captured(1);
    }
    // Returns the newest raw request the peer recorded, or an empty array if none has been
    // recorded.
    QByteArray LastRaw() const {
        const auto raw = Fake.RawRequests();
        return raw.empty() ? QByteArray() : QByteArray::fromStdString(raw.back());
    }
    // Everything before the first CRLF, e.g. "GET /services/rest/?... HTTP/1.1".
    static QByteArray RequestLine(const QByteArray& raw) { return raw.left(raw.indexOf("\r\n")); }
    // Everything after the blank line that ends the headers.
    static QByteArray Body(const QByteArray& raw) { return raw.mid(raw.indexOf("\r\n\r\n") + 4); }
    static QByteArray Header(const QByteArray& raw, const QByteArray& name) {
        // Searches for "\r\n<name>: " in lower case, so the header name matches in any case. For
        // "Content-Type" (12 bytes) found at offset at, the value starts at at + 2 + 12 + 2 = at +
        // 16 and runs up to the next CRLF.
        const qsizetype at = raw.toLower().indexOf("\r\n" + name.toLower() + ": ");
        return at < 0 ? QByteArray()
                      : raw.mid(at + name.size() + 4,
                                raw.indexOf("\r\n", at + 2) - at - name.size() - 4);
    }
    // Sends a recorded request again, with `body` in place of its own.
    QString Resend(const QByteArray& raw, const QByteArray& body) {
        // The second space-separated field of the request line is the target, path and query
        // included, so the resend reaches the same endpoint.
        const QByteArray target = RequestLine(raw).split(' ').value(1);
        // The recorded Content-Type, which for a multipart form carries the boundary, is reused so
        // the new body still parses as the same form.
        try {
            return QString::fromUtf8(
                Client->Http->Post(Fake.BaseUrl() + QString::fromUtf8(target),
                                   QString::fromUtf8(Header(raw, "Content-Type")), body));
        } catch (const EHttpError& e) {
            // A refusal becomes "<status> <body>" text, so callers can compare the peer's problem
            // report as a string, e.g. "401 oauth_problem=nonce_used".
            return QStringLiteral("%1 %2").arg(e.Status).arg(QString::fromUtf8(e.Body));
        }
    }

    TFakeFlickr Fake;
    // Declared after Fake, so Client is destroyed first, since members are destroyed in reverse
    // order of declaration.
    std::unique_ptr<TFlickr> Client;
};

TEST_F(FlickrOAuthPeerTest, SignInWithTheCodeTheTokenCheckAndRefusals) {
    // Asking for a login URL makes the client fetch a request token first, so that fetch is the
    // newest recorded request.
    const QString url = Client->GenerateLoginURL(QStringLiteral("write"));
    // The request token: a signed GET with the "oob" callback, nothing of the frob era.
    const QByteArray request = RequestLine(LastRaw());
    EXPECT_TRUE(request.startsWith("GET /services/oauth/request_token?")) << request.constData();
    EXPECT_TRUE(request.contains("oauth_callback=oob"));
    EXPECT_TRUE(request.contains("oauth_signature="));
    EXPECT_FALSE(request.contains("api_sig") || request.contains("frob"));
    EXPECT_TRUE(
        url.startsWith(Fake.BaseUrl() + QStringLiteral("/services/oauth/authorize?oauth_token=")));
    EXPECT_TRUE(url.endsWith(QStringLiteral("&perms=write")));
    // The URL is kept on the client, but no token exists until a code is traded for one.
    EXPECT_EQ(Client->LoginURL, url);
    EXPECT_TRUE(Client->Token.isEmpty());

    // A wrong code is refused with Flickr's word for it and leaves nobody signed in.
    const QString code = ApproveInBrowser(url);
    ASSERT_EQ(code.size(), 11) << "a code like 123-456-789";
    // The code shown on the page is the verifier the peer recorded as issued.
    EXPECT_EQ(code, Fake.LastVerifier());
    try {
        // A made-up code must raise EOAuthRefused; reaching the next line means the client took
        // it.
        Client->GenerateToken(QStringLiteral("000-000-000"));
        ADD_FAILURE() << "a wrong code was taken";
    } catch (const EOAuthRefused& e) {
        EXPECT_EQ(e.Problem, QStringLiteral("verifier_invalid"));
    }
    EXPECT_TRUE(Client->Token.isEmpty());

    // The right code, as a person pastes it, with spaces around.
    const QString again = Client->GenerateLoginURL(QStringLiteral("write"));
    const QString token =
        Client->GenerateToken(QLatin1Char(' ') + ApproveInBrowser(again) + QLatin1Char('\n'));
    EXPECT_FALSE(token.isEmpty());
    EXPECT_FALSE(Client->TokenSecret.isEmpty());
    EXPECT_EQ(Client->NSID, TFakeFlickr::ProNsid());
    EXPECT_EQ(Client->Username, QStringLiteral("tester"));
    EXPECT_EQ(Client->Fullname, QStringLiteral("Test User"));
    EXPECT_EQ(Client->Perms, QStringLiteral("write")) << "from flickr.auth.oauth.checkToken";
    EXPECT_TRUE(Client->RequestToken.isEmpty()) << "a request token buys one access token";
    // No secret travels: the token secret and the shared secret only key the signatures.
    for (const std::string& raw : Fake.RawRequests()) {
        EXPECT_EQ(raw.find(Client->TokenSecret.toStdString()), std::string::npos);
        EXPECT_EQ(raw.find(Fake.SharedSecret.toStdString()), std::string::npos);
    }
    // Saved now, because the refused CheckToken further down empties TokenSecret.
    const QString secret = Client->TokenSecret;

    // Stored tokens: the check keeps the downgrade rule and needs the right secret.
    const struct {
        const char* Stored;
        const char* Granted;
        bool SignedIn;
    } cases[] = {{"write", "read", false}, {"write", "delete", true}, {"read", "write", true}};
    for (const auto& c : cases) {
        // Each case gets its own token and secret from the peer, so no case depends on another.
        const TFakeFlickr::TOAuthPair pair =
            Fake.IssueOAuthToken(TFakeFlickr::ProNsid(), QLatin1String(c.Granted));
        EXPECT_EQ(Client->CheckToken(pair.Token, QLatin1String(c.Stored), pair.Secret), c.SignedIn)
            << c.Stored << " " << c.Granted;
    }
    // The right token with a wrong secret yields a signature the peer refuses, which arrives as
    // EFlickrError.
    EXPECT_THROW(Client->CheckToken(token, QStringLiteral("write"), QStringLiteral("wrong")),
                 EFlickrError);
    // The refused check signs the client out, clearing both token and secret.
    EXPECT_TRUE(Client->Token.isEmpty() && Client->TokenSecret.isEmpty());
    // With the saved secret the same token checks out again and leaves no error code behind.
    EXPECT_TRUE(Client->CheckToken(token, QStringLiteral("write"), secret));
    EXPECT_EQ(Client->LastError.Code, QString());
}

TEST_F(FlickrOAuthPeerTest, EveryCallIsSignedAndAChangedByteIsRefused) {
    // Signs in through the shared helper, so this test starts with a write token.
    ASSERT_TRUE(SignInClient(*Client, Fake, TFakeFlickr::ProNsid(), QStringLiteral("write")));
    // A REST read: a GET with the parameters, the method and the protocol fields all in the
    // query, nothing of the frob era, no body.
    const auto photos = Client->PhotosGetNotInSet(20, 3);
    // 45 photos at 20 per page give pages of 20, 20 and 5, so page 3 holds 5.
    EXPECT_EQ(photos->Photos.size(), 5u) << "45 photos outside sets";
    const QByteArray rest = RequestLine(LastRaw());
    // The call's own parameters come first in the order given, then method, then the oauth_
    // fields.
    EXPECT_TRUE(
        rest.startsWith("GET /services/rest/?per_page=20&page=3&method=flickr.photos."
                        "getNotInSet&oauth_"))
        << rest.constData();
    for (const char* field :
         {"oauth_consumer_key=", "oauth_nonce=", "oauth_signature_method=HMAC-SHA1",
          "oauth_timestamp=", "oauth_token=", "oauth_version=1.0", "oauth_signature="}) {
        EXPECT_TRUE(rest.contains(field)) << field;
    }
    // The leading & on auth_token= keeps oauth_token= from matching, since that text contains
    // auth_token=.
    EXPECT_FALSE(rest.contains("api_key=") || rest.contains("api_sig=") ||
                 rest.contains("&auth_token="));
    // A GET carries no body.
    EXPECT_TRUE(Body(LastRaw()).isEmpty());

    // Upload: the protocol fields first, then the form's own in its order, the photo last.
    const QString file = Scratch(QStringLiteral("Porto \u00e0 noite.jpg"));
    // Writes a 160 by 120 picture to a scratch file whose name contains a non-ASCII letter.
    WritePattern(file, 160, 120);
    const QString title = QStringLiteral("Caf\u00e9 100% pure \u2615");
    // Every optional field is set, so the wire order of all of them can be checked.
    const auto photo = Client->Send({.FileName = file,
                                     .Title = title,
                                     .Description = QStringLiteral("d"),
                                     .Tags = QStringLiteral("sea"),
                                     .IsPublic = QStringLiteral("0"),
                                     .IsFriend = QStringLiteral("1"),
                                     .IsFamily = QStringLiteral("0"),
                                     .SafetyLevel = QStringLiteral("2"),
                                     .ContentType = QStringLiteral("1"),
                                     .Hidden = QStringLiteral("1")});
    ASSERT_FALSE(photo->Id.isEmpty());
    {
        // The peer's stored photos are read while holding its lock.
        const std::lock_guard lock(Fake.Lock());
        EXPECT_EQ(Fake.Photo(photo->Id)->Title, title);
    }
    const QByteArray upload = LastRaw();
    EXPECT_TRUE(RequestLine(upload).startsWith("POST /services/upload/ HTTP/1.1"));
    const QByteArray body = Body(upload);
    // at holds the offset of the last field found. Each field must start after it, so the list is
    // checked as an order and not only as a set.
    qsizetype at = 0;
    for (const char* field : {"oauth_consumer_key", "oauth_nonce", "oauth_signature_method",
                              "oauth_timestamp", "oauth_token", "oauth_version", "oauth_signature",
                              "title", "description", "tags", "is_friend", "is_public", "is_family",
                              "safety_level", "content_type", "hidden", "photo"}) {
        const qsizetype next = body.indexOf("name=\"" + QByteArray(field) + "\"", at);
        EXPECT_GT(next, at) << field;
        at = next;
    }
    // Neither the frob-era signature nor its token may appear as form fields.
    EXPECT_FALSE(body.contains("name=\"api_sig\"") || body.contains("name=\"auth_token\""));

    // One byte of the title changed: refused as Flickr refuses a bad signature.
    QByteArray changed = body;
    // Finds the UTF-8 bytes of "Café" in the body. Writing 'K' over the first byte alters only the
    // title's content, not the form's framing.
    const qsizetype titleAt = changed.indexOf("Caf\xc3\xa9");
    ASSERT_GT(titleAt, 0);
    changed[titleAt] = 'K';
    // The peer answers 401 with signature_invalid followed by a debug_sbs field.
    EXPECT_TRUE(Resend(upload, changed)
                    .startsWith(QStringLiteral("401 oauth_problem=signature_invalid&debug_sbs=")));
    // The same request again, untouched: its nonce was spent.
    EXPECT_EQ(Resend(upload, body), QStringLiteral("401 oauth_problem=nonce_used"));
    // A REST call refused the same way reaches the program as a failure answer with a code.
    Fake.OAuthWindowSeconds = -1;  // every timestamp is now too far off
    // On the REST path the OAuth refusal arrives as EFlickrError code 96, with the problem name in
    // parentheses in its message.
    try {
        Client->PhotosGetNotInSet(20, 1);
        ADD_FAILURE() << "a stale call was taken";
    } catch (const EFlickrError& e) {
        EXPECT_EQ(e.Error.Code, QStringLiteral("96"));
        EXPECT_EQ(e.Error.Message, QStringLiteral("Invalid signature (timestamp_refused)"));
    }
    // Set back to 600 seconds so the replace below is accepted.
    Fake.OAuthWindowSeconds = 600;

    // Replace: signed the same way, the photo keeps its id.
    const auto replaced = Client->Send({.FileName = file, .IsReplace = true, .PhotoId = photo->Id});
    // A replace answers with the same id.
    EXPECT_EQ(replaced->Id, photo->Id);
    EXPECT_TRUE(Body(LastRaw()).contains("name=\"oauth_signature\""));
    // This guard holds the peer's lock until the end of the test.
    const std::lock_guard lock(Fake.Lock());
    EXPECT_EQ(Fake.Photo(photo->Id)->Replaced, 1);
}

TEST_F(FlickrOAuthPeerTest, ATokenOfTheFrobEraIsTradedOnce) {
    // A token of the frob-era scheme, issued directly by the peer.
    const QString legacy = Fake.IssueToken(TFakeFlickr::ProNsid(), QStringLiteral("write"));
    // Trades the old token for an OAuth token and secret, stored on the client.
    Client->ExchangeLegacyToken(legacy);
    EXPECT_FALSE(Client->Token.isEmpty());
    EXPECT_FALSE(Client->TokenSecret.isEmpty());
    // Signed the old way, with the old token.
    const QByteArray line = RequestLine(LastRaw());
    EXPECT_TRUE(line.contains("method=flickr.auth.oauth.getAccessToken&api_key="));
    EXPECT_TRUE(line.contains("&api_sig=") && line.contains("&auth_token=" + legacy.toUtf8()));
    EXPECT_FALSE(Fake.LegacyTokenKnown(legacy)) << "spent by the trade";
    // The new pair passes the OAuth check at write.
    EXPECT_TRUE(Client->CheckToken(Client->Token, QStringLiteral("write"), Client->TokenSecret));

    // A second trade of the spent token is refused, and the refusal clears any token and secret
    // the client held.
    EXPECT_THROW(Client->ExchangeLegacyToken(legacy), EFlickrError);
    EXPECT_TRUE(Client->Token.isEmpty() && Client->TokenSecret.isEmpty());
}

// A client that nobody here wrote (Debian's python3-flickrapi) against the peer: the peer
// must read signatures the way Flickr's real clients make them.
TEST_F(FlickrOAuthPeerTest, ThePythonFlickrClientSignsInUploadsAndReplaces) {
    // Uses the system Python 3; the test stops at once if it is not installed.
    const QString python = QStringLiteral("/usr/bin/python3");
    ASSERT_TRUE(QFile::exists(python));
    const QString photo = Scratch(QStringLiteral("lisboa.jpg"));
    WritePattern(photo, 64, 48);
    // The script path is assembled at compile time from the source directory macro.
    const QString script =
        QStringLiteral(BRONTAIL_SOURCE_DIR "/tests/fakeflickr/flickrapi_client.py");
    const QString out =
        RunTool(python, {script, Fake.BaseUrl(), Fake.ApiKey, Fake.SharedSecret, photo});
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Five lines: sign-in, login check, upload, replace, and the refused wrong secret.
    ASSERT_EQ(lines.size(), 5) << out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("signed in 12345678@N00 tester"));
    EXPECT_EQ(lines[1], QStringLiteral("login tester"));
    // The photo id is the text after the first space of the upload line, so "uploaded 42" gives
    // "42".
    const QString id = lines[2].section(QLatin1Char(' '), 1);
    EXPECT_EQ(lines[2], QStringLiteral("uploaded ") + id);
    EXPECT_EQ(lines[3], QStringLiteral("replaced ") + id);
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("wrong secret refused")))
        << lines[4].toStdString();
    const std::lock_guard lock(Fake.Lock());
    const TFakeFlickr::TPhoto* stored = Fake.Photo(id);
    ASSERT_NE(stored, nullptr);
    // The stored title is checked letter for letter, non-ASCII included.
    EXPECT_EQ(stored->Title, QStringLiteral("S\u00e3o Jorge \u2014 caf\u00e9"));
    EXPECT_EQ(stored->Replaced, 1);
}

// What comes from outside is bounded: time, size and scheme.
TEST_F(FlickrOAuthPeerTest, AStalledAHugeAndAForeignAnswerAreRefused) {
    ASSERT_TRUE(SignInClient(*Client, Fake, TFakeFlickr::ProNsid(), QStringLiteral("write")));
    // One second is all a stalled answer gets before the client gives up.
    Client->RestTimeoutSeconds = 1;
    // The peer holds the next /services/rest/ request without answering it.
    Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Stall);
    EXPECT_THROW(Client->PhotosGetNotInSet(20, 1), EHttpError);
    EXPECT_EQ(Fake.Stalled(), 1) << "given up while the server still held it";
    // Lets go of the request the peer was holding.
    Fake.ReleaseStalls();

    // The size bound alone: on a busy machine 20 MB may take longer than the second above.
    Client->RestTimeoutSeconds = 30;
    // The Huge fault with 20 sends a 20 MB answer; the client must stop once the answer passes its
    // 8 MB bound.
    Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Huge, 20);
    try {
        Client->PhotosGetNotInSet(20, 1);
        ADD_FAILURE() << "a 20 MB answer was read";
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The answer is larger than 8 MB"));
    }

    const QString local = Scratch(QStringLiteral("secret.txt"));
    WriteBytes(local, "not for the network");
    for (const QString& address :
         {QStringLiteral("file://") + local, QStringLiteral("dict://127.0.0.1:1/x")}) {
        EXPECT_THROW(Client->Http->Get(address), EHttpError) << address.toStdString();
    }
}
