// The loopback peer on its own wire, spoken to by hand: requests are built and signed here
// with the peer's signer (never the program's client), so that what the peer accepts and
// refuses is pinned apart from what the client sends.

#include <gtest/gtest.h>
#include <httplib.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <functional>

#include "fakeflickr.h"
#include "flickr/dFlickr.h"
#include "peerlegacy.h"
#include "peeroauth.h"
#include "support/flickrwindow.h"
#include "support/tempdata.h"

namespace {

// Status, body and Content-Type of one answer. The default value, with status 0 and an empty body,
// stands for no answer at all.
struct TAnswer {
    int Status = 0;
    std::string Body;
    std::string Type;
};

// A failed request is recorded as a failure and yields the empty TAnswer, so the status checks
// that follow fail instead of reading from an empty result.
TAnswer Answer(const httplib::Result& result) {
    if (!result) {
        ADD_FAILURE() << "no answer from the peer: " << httplib::to_string(result.error());
        return {};
    }
    return {result->status, result->body, result->get_header_value("Content-Type")};
}

// A client that sends the request target exactly as written here.
httplib::Client Peer(const TFakeFlickr& fake) {
    httplib::Client client("127.0.0.1", fake.Port());
    // URL encoding is turned off because every target here is built already encoded. Encoding it
    // again would change the bytes from what was signed.
    client.set_url_encode(false);
    // A read waits up to 30 seconds, as httplib counts this timeout in seconds.
    client.set_read_timeout(30);
    return client;
}

QString Nonce() {
    // The nonce is a random 64-bit number written in base 36, at most 13 characters, so two nonces
    // made in one test almost never repeat.
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

// The protocol fields of a request signed for `address`, added to its own parameters.
struct TSigning {
    QString ConsumerSecret;
    QString Token;
    QString TokenSecret;
    // The timestamp and nonce are fixed when the TSigning is made, so signing twice with one
    // TSigning reuses both.
    qint64 Timestamp = QDateTime::currentSecsSinceEpoch();
    QString Nonce = ::Nonce();
};

// A request without a token, as the first step of sign-in.
TSigning AsConsumer(const TFakeFlickr& fake) {
    TSigning s;
    s.ConsumerSecret = fake.SharedSecret;
    return s;
}

peeroauth::TPairs Signed(const TFakeFlickr& fake, const std::string& httpMethod,
                         const QString& address, peeroauth::TPairs params, const TSigning& s) {
    // The oauth fields are appended after the call's own parameters, and oauth_token is added only
    // when a token is set. The whole list is signed, using the base string peeroauth builds for
    // `httpMethod` and `address`, and oauth_signature is appended last. The address is the one
    // signed for, which need not be where the request is sent.
    params.emplace_back(QStringLiteral("oauth_consumer_key"), fake.ApiKey);
    params.emplace_back(QStringLiteral("oauth_nonce"), s.Nonce);
    params.emplace_back(QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1"));
    params.emplace_back(QStringLiteral("oauth_timestamp"), QString::number(s.Timestamp));
    params.emplace_back(QStringLiteral("oauth_version"), QStringLiteral("1.0"));
    if (!s.Token.isEmpty()) {
        params.emplace_back(QStringLiteral("oauth_token"), s.Token);
    }
    const QString signature = peeroauth::Sign(peeroauth::BaseString(httpMethod, address, params),
                                              s.ConsumerSecret, s.TokenSecret);
    params.emplace_back(QStringLiteral("oauth_signature"), signature);
    return params;
}

// The pairs are joined in list order as name=value with '&', each side encoded by
// peeroauth::Encode. An empty list gives an empty string.
std::string Query(const peeroauth::TPairs& params) {
    QByteArray out;
    for (const auto& [name, value] : params) {
        out +=
            (out.isEmpty() ? "" : "&") + peeroauth::Encode(name) + '=' + peeroauth::Encode(value);
    }
    return out.toStdString();
}

const char kBoundary[] = "----peerwire7MA4YWxkTrZu0gW";

// There is one part per pair, with only a Content-Disposition header and the value written raw,
// followed by the closing delimiter. No part is a file.
std::string Multipart(const peeroauth::TPairs& params) {
    std::string body;
    for (const auto& [name, value] : params) {
        body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" +
                name.toStdString() + "\"\r\n\r\n" + value.toStdString() + "\r\n";
    }
    return body + "--" + kBoundary + "--\r\n";
}

// This builds 'OAuth name="value", ...'. The ', ' separator is added once the header is longer
// than 'OAuth ', which is 6 characters, so it comes before every field but the first. Names go in
// as they are and values are encoded.
std::string Header(const peeroauth::TPairs& oauthFields) {
    std::string header = "OAuth ";
    for (const auto& [name, value] : oauthFields) {
        header += (header.size() > 6 ? ", " : "") + name.toStdString() + "=\"" +
                  peeroauth::Encode(value).toStdString() + '"';
    }
    return header;
}

// How a request carries its fields.
enum class TShape { Query, Form, Multipart, Header };

// This names each shape for the trace. The final return covers a value outside the four.
const char* Name(TShape shape) {
    switch (shape) {
        case TShape::Query:
            return "GET with every field in the query";
        case TShape::Form:
            return "POST with a form-encoded body";
        case TShape::Multipart:
            return "POST with every field in a multipart body";
        case TShape::Header:
            return "POST with the oauth fields in the Authorization header";
    }
    return "";
}

TAnswer Send(const TFakeFlickr& fake, TShape shape, const std::string& path, const QString& address,
             const peeroauth::TPairs& params, const TSigning& s) {
    // A GET is signed with method GET and puts every field in the query. The three POST shapes are
    // signed with POST and differ only in where the fields travel.
    httplib::Client client = Peer(fake);
    if (shape == TShape::Query) {
        return Answer(
            client.Get((path + '?' + Query(Signed(fake, "GET", address, params, s))).c_str()));
    }
    const peeroauth::TPairs all = Signed(fake, "POST", address, params, s);
    if (shape == TShape::Form) {
        return Answer(client.Post(path.c_str(), Query(all), "application/x-www-form-urlencoded"));
    }
    if (shape == TShape::Multipart) {
        return Answer(client.Post(path.c_str(), Multipart(all),
                                  std::string("multipart/form-data; boundary=") + kBoundary));
    }
    peeroauth::TPairs own;
    peeroauth::TPairs oauth;
    // In the Header shape the fields are split by prefix. Those starting with 'oauth_', the
    // signature included, go to the Authorization header. The rest go to the query, with an empty
    // form-encoded body.
    for (const auto& pair : all) {
        (pair.first.startsWith(QLatin1String("oauth_")) ? oauth : own).push_back(pair);
    }
    const httplib::Headers headers{{"Authorization", Header(oauth)}};
    return Answer(client.Post((path + '?' + Query(own)).c_str(), headers, std::string(),
                              "application/x-www-form-urlencoded"));
}

// Returns the first value for `name` in a form-encoded body, read by peeroauth::FromForm, or an
// empty string when it is absent.
QString FormValue(const std::string& body, const char* name) {
    for (const auto& [n, v] : peeroauth::FromForm(body)) {
        if (n == QLatin1String(name)) {
            return v;
        }
    }
    return QString();
}

// A parse error or a document that is not an object is recorded as a failure, and an empty object
// is returned in that case.
QJsonObject Json(const TAnswer& answer) {
    QJsonParseError error{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(answer.Body), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << answer.Body;
    EXPECT_TRUE(doc.isObject()) << answer.Body;
    return doc.object();
}

// REST calls are signed for this address, which has no trailing slash. The fixture makes the peer
// stand for Flickr's addresses, so its own base strings use this host.
const QString kRestAddress = QStringLiteral("https://api.flickr.com/services/rest");

}  // namespace

// The peer as Flickr's clients meet it: standing for Flickr's own addresses.
class PeerWireTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        // The peer is told to stand for Flickr's public addresses, so it checks signatures against
        // these and not its loopback address. Signing for the loopback address is therefore
        // refused, as the last bad-request case shows.
        Fake.PublicRestUrl = QStringLiteral("https://api.flickr.com");
        Fake.PublicUploadUrl = QStringLiteral("https://up.flickr.com");
        Fake.PublicAuthUrl = QStringLiteral("https://www.flickr.com/");
        ASSERT_TRUE(Fake.Start());
        // An access token with write permission for the pro account, issued by the fake directly
        // without going through sign-in.
        Access = Fake.IssueOAuthToken(TFakeFlickr::ProNsid(), QStringLiteral("write"));
    }
    TSigning AsUser() const {
        TSigning s = AsConsumer(Fake);
        s.Token = Access.Token;
        s.TokenSecret = Access.Secret;
        return s;
    }
    // Sends an unsigned GET to the REST path without a trailing slash, with the api key first.
    // `query` must already be encoded, since Peer sends targets as written.
    TAnswer Rest(const QString& query) {
        return Answer(Peer(Fake).Get(
            (QStringLiteral("/services/rest?api_key=") + Fake.ApiKey + QLatin1Char('&') + query)
                .toStdString()
                .c_str()));
    }

    TFakeFlickr Fake;
    TFakeFlickr::TOAuthPair Access;
};

// A request token and a signed call are taken in each of the shapes real clients send, and
// a well-signed request is taken before any refusal below means anything.
TEST_F(PeerWireTest, EveryShapeOfARequestIsRead) {
    // Both steps are tried in every shape, and a failure names its shape through the trace.
    for (const TShape shape : {TShape::Query, TShape::Form, TShape::Multipart, TShape::Header}) {
        SCOPED_TRACE(Name(shape));
        // Each request gets a fresh TSigning and so its own nonce, so no request in the loop is
        // refused as a replay.
        const TSigning consumer = AsConsumer(Fake);
        const TAnswer token =
            Send(Fake, shape, "/services/oauth/request_token",
                 QStringLiteral("https://www.flickr.com/services/oauth/request_token"),
                 {{QStringLiteral("oauth_callback"), QStringLiteral("oob")}}, consumer);
        EXPECT_EQ(token.Status, 200) << token.Body;
        EXPECT_EQ(FormValue(token.Body, "oauth_callback_confirmed"), QStringLiteral("true"));
        EXPECT_FALSE(FormValue(token.Body, "oauth_token").isEmpty()) << token.Body;

        // The login is sent to '/services/rest/' and signed for the REST address with the trailing
        // slash added, so the path sent and the address signed agree.
        const TAnswer login = Send(Fake, shape, "/services/rest/", kRestAddress + QLatin1Char('/'),
                                   {{QStringLiteral("method"), QStringLiteral("flickr.test.login")},
                                    {QStringLiteral("format"), QStringLiteral("json")},
                                    {QStringLiteral("nojsoncallback"), QStringLiteral("1")}},
                                   AsUser());
        EXPECT_EQ(login.Status, 200) << login.Body;
        // The JSON answer must name the account the token was issued for.
        EXPECT_EQ(Json(login).value(QStringLiteral("user")).toObject().value(QStringLiteral("id")),
                  TFakeFlickr::ProNsid());
    }
}

TEST_F(PeerWireTest, BadRequestsAreRefusedWithFlickrsProblemWord) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // This is the loopback address the request actually reaches. Signing for it instead of the
    // public address must be refused.
    const QString asCalled = Fake.BaseUrl() + QStringLiteral("/services/rest");
    const struct {
        const char* Name;
        QString SignedFor;
        qint64 Timestamp;
        bool Tamper;  // a parameter changed after signing
        int Sends;    // the same request this many times; the last answer counts
        const char* Problem;
    } cases[] = {
        {"a changed parameter", kRestAddress, now, true, 1, "signature_invalid"},
        {"a nonce used before", kRestAddress, now, false, 2, "nonce_used"},
        {"a timestamp an hour old", kRestAddress, now - 3600, false, 1, "timestamp_refused"},
        {"signed for the address as called", asCalled, now, false, 1, "signature_invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets a fresh TSigning, so the only nonce reused is the one the second case
        // sends twice on purpose.
        TSigning signing = AsUser();
        signing.Timestamp = c.Timestamp;
        // Each case signs a setMeta call that would change the first photo's title if the peer
        // carried it out.
        peeroauth::TPairs params =
            Signed(Fake, "GET", c.SignedFor,
                   {{QStringLiteral("method"), QStringLiteral("flickr.photos.setMeta")},
                    {QStringLiteral("photo_id"), Fake.Photos().front().Id},
                    {QStringLiteral("title"), QStringLiteral("Signed")}},
                   signing);
        if (c.Tamper) {
            // Index 2 is the title, because the call's three own pairs come before the oauth
            // fields that Signed appends.
            params[2].second = QStringLiteral("Changed");
        }
        TAnswer answer;
        // The same query is sent each time. On the second send its nonce has already been seen,
        // and the last answer is the one checked.
        for (int i = 0; i < c.Sends; ++i) {
            answer = Answer(Peer(Fake).Get(("/services/rest?" + Query(params)).c_str()));
        }
        // Every case must be refused with 401 and name its problem in a form-encoded body.
        EXPECT_EQ(answer.Status, 401);
        EXPECT_EQ(FormValue(answer.Body, "oauth_problem"), QLatin1String(c.Problem)) << answer.Body;
        if (QLatin1String(c.Problem) == QLatin1String("signature_invalid")) {
            // The base string the peer signed names the address it stands for.
            EXPECT_TRUE(FormValue(answer.Body, "debug_sbs")
                            .startsWith(QStringLiteral("GET&https%3A%2F%2Fapi.flickr.com%2F"
                                                       "services%2Frest&")))
                << answer.Body;
        }
        // Whatever the refusal, the first photo's title must not become 'Changed', so no bad
        // request was carried out.
        const std::lock_guard lock(Fake.Lock());
        EXPECT_NE(Fake.Photos().front().Title, QStringLiteral("Changed"));
    }
}

TEST_F(PeerWireTest, JsonAnswersHaveFlickrsShape) {
    // A list with one member is still a list; attributes are strings.
    const QJsonObject one = Json(Rest(QStringLiteral(
        "method=flickr.photos.search&text=Street%2001&format=json&nojsoncallback=1")));
    EXPECT_EQ(one.value(QStringLiteral("stat")), QStringLiteral("ok"));
    const QJsonObject photos = one.value(QStringLiteral("photos")).toObject();
    // Counts such as total come back as strings, not numbers.
    EXPECT_EQ(photos.value(QStringLiteral("total")), QStringLiteral("1"));
    const QJsonArray found = photos.value(QStringLiteral("photo")).toArray();
    ASSERT_EQ(found.size(), 1) << QJsonDocument(one).toJson().toStdString();
    EXPECT_EQ(found[0].toObject().value(QStringLiteral("title")), QStringLiteral("Street 01"));
    EXPECT_EQ(found[0].toObject().value(QStringLiteral("ispublic")), QStringLiteral("1"));

    // Several members, each with text children as {"_content": ...}, an empty one too.
    const QJsonObject sets = Json(Rest(QStringLiteral(
        "method=flickr.photosets.getList&user_id=12345678%40N00&format=json&nojsoncallback=1")));
    const QJsonArray list = sets.value(QStringLiteral("photosets"))
                                .toObject()
                                .value(QStringLiteral("photoset"))
                                .toArray();
    // The pro account has three sets. The second has an empty description, which still appears as
    // an object with an empty _content.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("title")).toObject(),
              QJsonObject({{QStringLiteral("_content"), QStringLiteral("Holidays")}}));
    EXPECT_EQ(list[1].toObject().value(QStringLiteral("description")).toObject(),
              QJsonObject({{QStringLiteral("_content"), QString()}}));
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("photos")), QStringLiteral("5"));

    // A whole answer: the payload element an object, every attribute a string member, every
    // text child {"_content": ...}.
    QJsonObject expected;
    QString setId;
    {
        const std::lock_guard lock(Fake.Lock());
        // The third set and its primary photo are read under the lock to build the expected
        // getInfo answer member by member. farm is '1' and the set holds 4 photos.
        const TFakeFlickr::TSet& best = Fake.Sets()[2];
        const TFakeFlickr::TPhoto& primary = *Fake.Photo(best.Primary);
        setId = best.Id;
        expected = {{QStringLiteral("stat"), QStringLiteral("ok")},
                    {QStringLiteral("photoset"),
                     QJsonObject{{QStringLiteral("id"), best.Id},
                                 {QStringLiteral("owner"), TFakeFlickr::ProNsid()},
                                 {QStringLiteral("primary"), primary.Id},
                                 {QStringLiteral("secret"), primary.Secret},
                                 {QStringLiteral("server"), primary.Server},
                                 {QStringLiteral("farm"), QStringLiteral("1")},
                                 {QStringLiteral("photos"), QStringLiteral("4")},
                                 {QStringLiteral("title"),
                                  QJsonObject{{QStringLiteral("_content"), best.Title}}},
                                 {QStringLiteral("description"),
                                  QJsonObject{{QStringLiteral("_content"), best.Description}}}}}};
    }
    // The whole object must match, so any extra member, or a number where a string is expected,
    // fails the check.
    EXPECT_EQ(Json(Rest(QStringLiteral("method=flickr.photosets.getInfo&photoset_id=") + setId +
                        QStringLiteral("&format=json&nojsoncallback=1"))),
              expected);

    // An object with text children and nested objects.
    const QJsonObject person =
        Json(Rest(QStringLiteral("method=flickr.people.getInfo&user_id=12345678%40N00&format=json&"
                                 "nojsoncallback=1")))
            .value(QStringLiteral("person"))
            .toObject();
    EXPECT_EQ(person.value(QStringLiteral("ispro")), QStringLiteral("1"));
    EXPECT_EQ(person.value(QStringLiteral("username")).toObject(),
              QJsonObject({{QStringLiteral("_content"), QStringLiteral("tester")}}));
    EXPECT_EQ(person.value(QStringLiteral("photos"))
                  .toObject()
                  .value(QStringLiteral("count"))
                  .toObject()
                  .value(QStringLiteral("_content")),
              QStringLiteral("55"))
        << "45 photos outside sets and 10 in them";

    // An empty list is an empty array.
    const QJsonObject none = Json(Rest(
        QStringLiteral("method=flickr.photos.search&text=nowhere&format=json&nojsoncallback=1")));
    // The member is still present when nothing matches, as an empty array rather than missing or
    // null.
    EXPECT_EQ(none.value(QStringLiteral("photos")).toObject().value(QStringLiteral("photo")),
              QJsonArray());

    // Failures: the code is a number.
    const struct {
        const char* Query;
        int Code;
        const char* Message;
    } failures[] = {
        {"method=flickr.photosets.getInfo&photoset_id=1", 1, "Photoset not found"},
        {"method=flickr.test.login&api_sig=0123", 96, "Invalid signature"},
        {"method=flickr.test.login", 97, "Missing signature"},
    };
    // Each failure is answered as UTF-8 JSON with stat 'fail' and a numeric code. The codes
    // expected are 1 for an unknown set, 96 for a wrong api_sig and 97 for a signed method called
    // without one.
    for (const auto& f : failures) {
        const TAnswer answer =
            Rest(QLatin1String(f.Query) + QStringLiteral("&format=json&nojsoncallback=1"));
        EXPECT_EQ(answer.Type, "application/json; charset=utf-8");
        EXPECT_EQ(Json(answer),
                  QJsonObject({{QStringLiteral("stat"), QStringLiteral("fail")},
                               {QStringLiteral("code"), f.Code},
                               {QStringLiteral("message"), QLatin1String(f.Message)}}))
            << answer.Body;
    }

    // Without nojsoncallback Flickr wraps the answer in a call; without format it is XML.
    const TAnswer wrapped =
        Rest(QStringLiteral("method=flickr.photosets.getInfo&photoset_id=1&"
                            "format=json"));
    // The wrapped body is compared whole, with its members in the order code, message, stat.
    EXPECT_EQ(wrapped.Body,
              R"(jsonFlickrApi({"code":1,"message":"Photoset not found","stat":"fail"}))");
    const TAnswer xml = Rest(QStringLiteral("method=flickr.photosets.getInfo&photoset_id=1"));
    // The XML answer is compared byte for byte, including the tab and line breaks.
    EXPECT_EQ(xml.Body,
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"fail\">\n"
              "\t<err code=\"1\" msg=\"Photoset not found\" />\n</rsp>\n");
}

// Every service answers with and without the closing slash, as Flickr's do.
TEST_F(PeerWireTest, RoutesAnswerWithAndWithoutTheClosingSlash) {
    // Every POST route gets the same body, a multipart form with a single title field.
    const std::string form = Multipart({{QStringLiteral("title"), QStringLiteral("x")}});
    const struct {
        const char* Method;
        const char* Path;
        int Status;
        const char* Says;
    } routes[] = {
        {"GET", "/services/rest", 200, "<err code=\"112\""},
        {"POST", "/services/rest", 200, "<err code=\"112\""},
        {"POST", "/services/upload", 200, "<err code=\"100\""},
        {"POST", "/services/replace", 200, "<err code=\"100\""},
        {"GET", "/services/oauth/request_token", 401, "oauth_problem=consumer_key_unknown"},
        {"GET", "/services/oauth/access_token", 401, "oauth_problem=consumer_key_unknown"},
        {"GET", "/services/oauth/authorize", 400, "not valid"},
        {"POST", "/services/oauth/authorize", 400, "not valid"},
        {"GET", "/services/auth", 400, "not valid"},
        {"POST", "/services/auth/approve", 400, "not valid"},
    };
    for (const auto& r : routes) {
        // Each route is tried without and then with the trailing slash, and both must give the
        // same status and text.
        for (const std::string slash : {"", "/"}) {
            const std::string path = r.Path + slash;
            SCOPED_TRACE(std::string(r.Method) + ' ' + path);
            // REST paths get the api key in the query, so the answer is the error code checked
            // for. Other paths are sent bare, and the OAuth ones are refused as unsigned.
            const std::string target =
                path + (path.find("/services/rest") == 0 ? "?api_key=" + Fake.ApiKey.toStdString()
                                                         : std::string());
            httplib::Client client = Peer(Fake);
            const TAnswer answer = Answer(
                std::string(r.Method) == "GET"
                    ? client.Get(target.c_str())
                    : client.Post(target.c_str(), form,
                                  std::string("multipart/form-data; boundary=") + kBoundary));
            EXPECT_EQ(answer.Status, r.Status) << answer.Body;
            EXPECT_NE(answer.Body.find(r.Says), std::string::npos) << answer.Body;
        }
    }
}

TEST_F(PeerWireTest, TheDefaultBuddyIconIsAGifWhereFlickrDocumentsIt) {
    const struct {
        const char* Path;
        const char* Type;
        const char* Magic;
    } icons[] = {{"/images/buddyicon.gif", "image/gif", "GIF89a"},
                 {"/images/buddyicon.jpg", "image/jpeg", "\xFF\xD8\xFF"}};
    for (const auto& icon : icons) {
        SCOPED_TRACE(icon.Path);
        const TAnswer answer = Answer(Peer(Fake).Get(icon.Path));
        EXPECT_EQ(answer.Status, 200);
        EXPECT_EQ(answer.Type, icon.Type);
        // rfind with start 0 looks only at position 0, so this checks that the body begins with
        // the format's magic bytes.
        EXPECT_EQ(answer.Body.rfind(icon.Magic, 0), 0u);
        const QImage image = QImage::fromData(QByteArray::fromStdString(answer.Body));
        // Both icons must decode to 48 by 48 pixels.
        EXPECT_EQ(image.size(), QSize(48, 48));
    }
}

// Request tokens, their secrets and the codes differ from one start of the peer to the next.
TEST(PeerStartTest, EachStartHandsOutFreshTokensAndCodes) {
    struct TIssued {
        QString Token;
        QString Secret;
        QString Code;
    };
    // Each call starts its own fake, asks for a request token in the query shape, and approves it
    // for the pro account. It keeps the token, its secret and the verifier code, and the fake is
    // destroyed when the lambda returns.
    auto issue = [] {
        TFakeFlickr fake;
        EXPECT_TRUE(fake.Start());
        const TAnswer answer =
            Send(fake, TShape::Query, "/services/oauth/request_token",
                 fake.BaseUrl() + QStringLiteral("/services/oauth/request_token"),
                 {{QStringLiteral("oauth_callback"), QStringLiteral("oob")}}, AsConsumer(fake));
        EXPECT_EQ(answer.Status, 200) << answer.Body;
        TIssued issued{FormValue(answer.Body, "oauth_token"),
                       FormValue(answer.Body, "oauth_token_secret"), QString()};
        issued.Code =
            fake.ApproveRequestToken(issued.Token, TFakeFlickr::ProNsid(), QStringLiteral("write"));
        // The verifier code is 11 characters long.
        EXPECT_EQ(issued.Code.size(), 11) << issued.Code.toStdString();
        return issued;
    };
    const TIssued first = issue();
    const TIssued second = issue();
    // Two separate starts must differ in all three values.
    EXPECT_NE(first.Token, second.Token);
    EXPECT_NE(first.Secret, second.Secret);
    EXPECT_NE(first.Code, second.Code);
}

TEST(PeerLegacySortTest, EntriesSortAsTheFrobSchemeSays) {
    const struct {
        const char* Before;
        const char* After;
    } orders[] = {
        {"a_", "a0"},           // the underscore before digits
        {"a9", "aA"},           // digits before letters
        {"a_", "aZ"},           // the underscore before capitals too, though its code is higher
        {"aB", "ac"},           // letters without regard to case
        {"az", "a~"},           // the rest after letters
        {"photo", "photo_id"},  // a string before a longer one that begins with it
        {"date_taken_granularity0", "date_taken2026-01-02 03:04:05"},
    };
    for (const auto& o : orders) {
        const QString before = QString::fromUtf8(o.Before);
        const QString after = QString::fromUtf8(o.After);
        // Each pair must be ordered one way only: the first less than the second, and never the
        // reverse.
        EXPECT_TRUE(peerlegacy::EntryLess(before, after)) << o.Before << " < " << o.After;
        EXPECT_FALSE(peerlegacy::EntryLess(after, before)) << o.After << " < " << o.Before;
    }
    // Entries equal except for case are neither less than the other.
    EXPECT_FALSE(peerlegacy::EntryLess(QStringLiteral("aB"), QStringLiteral("ab")));
    EXPECT_FALSE(peerlegacy::EntryLess(QStringLiteral("ab"), QStringLiteral("aB")));
    // The published example of the frob scheme.
    EXPECT_EQ(peerlegacy::Signature(
                  QStringLiteral("000005fab4534d05"),
                  {{QStringLiteral("method"), QStringLiteral("flickr.auth.getFrob")},
                   {QStringLiteral("api_key"), QStringLiteral("9a6911e5e161a2824c6f147fd2022a17")},
                   {QStringLiteral("api_sig"), QStringLiteral("ignored")}}),
              QStringLiteral("8ad70cd3888ce493c8dde4931f7d6bd0"));
}

// Calls of the program's client whose signed entries sort otherwise by name alone than by
// name and value together: the peer in the frob scheme takes them.
class PeerLegacySignatureTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        // The fake runs the frob scheme and the client signs in before each test, so every call
        // carries an api_sig.
        Fake.Scheme = QStringLiteral("frob");
        ASSERT_TRUE(Fake.Start());
        Client = std::make_unique<TFlickr>(Fake.ApiKey, Fake.SharedSecret, PeerConfig(Fake));
        ASSERT_TRUE(SignInClient(*Client, Fake, TFakeFlickr::ProNsid(), QStringLiteral("write")));
    }
    // The signature of the last request as a peer that sorts by name alone would make it.
    QString NameOnlySignature() const {
        // Params is a QMap, which iterates keys in plain, case-sensitive code-unit order. So the
        // text here joins name and value with entries sorted by name alone, and '_' compares after
        // capitals.
        const QMap<QString, QString> args = Fake.Requests().back().Params;
        QString text = Fake.SharedSecret;
        for (auto it = args.cbegin(); it != args.cend(); ++it) {
            if (it.key() != QLatin1String("api_sig")) {
                text += it.key() + it.value();
            }
        }
        return QString::fromLatin1(
            QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
    }
    QString SentSignature() const {
        // This is the api_sig the client actually sent on the last request the fake logged.
        return Fake.Requests().back().Params.value(QStringLiteral("api_sig"));
    }

    TFakeFlickr Fake;
    std::unique_ptr<TFlickr> Client;
};

TEST_F(PeerLegacySignatureTest, ADateTakenAndAnUnderscoreBeforeACapitalAreTaken) {
    QString photoId;
    {
        const std::lock_guard lock(Fake.Lock());
        photoId = Fake.Photos().front().Id;
    }
    const struct {
        const char* Name;
        std::function<bool()> Call;
    } calls[] = {
        // "date_taken2026-..." and "date_taken_granularity0": by name the shorter name
        // first, by entry the underscore before the digit.
        {"setDates with a date taken",
         [&] {
             return Client->PhotosSetDates(
                 photoId, QString(), QStringLiteral("2026-01-02 03:04:05"), QStringLiteral("0"));
         }},
        // "textPorto" and "text_langpt": the underscore before a capital letter, though its
        // code is higher. Flickr ignores an argument it does not know, but signs it all the
        // same.
        {"an underscore against a capital",
         [&] {
             // The call goes through DoRequest so text_lang is sent exactly as given. Success is
             // read from the XML status line.
             return Client
                 ->DoRequest(QStringLiteral("flickr.photos.search"),
                             {{QStringLiteral("text"), QStringLiteral("Porto")},
                              {QStringLiteral("text_lang"), QStringLiteral("pt")}},
                             alRead)
                 .contains(QStringLiteral("<rsp stat=\"ok\">"));
         }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.Name);
        try {
            EXPECT_TRUE(c.Call());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused: " << e.what();
        }
        // The two signatures must differ, which shows that sorting by name alone and sorting by
        // whole entry disagree for this call. Its acceptance therefore means the peer sorted by
        // whole entry.
        EXPECT_NE(NameOnlySignature(), SentSignature()) << "the case shows the order";
    }
    const std::lock_guard lock(Fake.Lock());
    // The setDates call must have stored the date taken on the photo exactly as sent.
    EXPECT_EQ(Fake.Photo(photoId)->Taken.toStdString(), "2026-01-02 03:04:05");
}
