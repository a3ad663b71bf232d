// What each kind of request looks like on the wire, in each sign-in scheme, read back from
// the bytes the loopback peer received and checked here without any of the program's own
// signing code.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <functional>
#include <thread>

#include "fakeflickr.h"
#include "flickr/dFlickr.h"
#include "support/flickrwindow.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"

namespace {

using TPairs = std::vector<std::pair<QByteArray, QByteArray>>;

// One request as it crossed the wire.
struct TWire {
    QByteArray Method;
    QByteArray Host;
    QByteArray Path;  // without the query
    QByteArray ContentType;
    bool HasAuthorization = false;
    TPairs Query;  // percent-decoded, in order
    TPairs Form;   // the multipart form fields, in order; a file part has the value "<file>"
};

// Each line of the head is checked for a name before its first colon. The name is trimmed and
// lowercased, so `name` must be given in lower case. The first match wins. A line with no colon,
// or with the colon first, is skipped. Splitting on LF alone leaves a CR at the end of each line,
// which trimmed() removes from the value. A header that never appears gives an empty array, the
// same as one sent empty.
QByteArray HeaderOf(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return QByteArray();
}

// The query is split on '&', and empty pieces from a leading, trailing or doubled '&' are dropped.
// Name and value are each percent-decoded on their own, so 'a%26b=c' gives the pair ('a&b', 'c')
// and stays one pair. A piece with no '=' gets an empty value. Order and duplicates are kept as
// sent.
TPairs QueryOf(const QByteArray& query) {
    TPairs pairs;
    for (const QByteArray& pair : query.split('&')) {
        if (pair.isEmpty()) {
            continue;
        }
        const qsizetype eq = pair.indexOf('=');
        pairs.emplace_back(
            QByteArray::fromPercentEncoding(pair.left(eq)),
            eq < 0 ? QByteArray() : QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
    }
    return pairs;
}

// The boundary is everything after 'boundary=' to the end of the header value. The body gets a CR
// LF in front, so the first delimiter, which opens the body with no line break before it, matches
// the same 'CR LF --boundary' pattern as the later ones. A content type without a boundary gives
// no fields, which is what a GET produces.
TPairs FormOf(const QByteArray& contentType, const QByteArray& body) {
    TPairs fields;
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0) {
        return fields;
    }
    const QByteArray delimiter = "\r\n--" + contentType.mid(at + 9);
    const QByteArray all = "\r\n" + body;
    // Group 1 is the field name. Group 2 matches only when '; filename=' follows straight after
    // the closing quote of the name, and that is how a file part is told apart.
    static const QRegularExpression name(QStringLiteral("name=\"([^\"]*)\"(; filename=)?"));
    // Each delimiter found opens a part that runs to the next delimiter. The closing delimiter
    // '--boundary--' begins with the same bytes, so it is found as the next one and ends the last
    // part. The search from it then finds nothing, which ends the loop without adding a field.
    for (qsizetype pos = all.indexOf(delimiter); pos >= 0;) {
        const qsizetype start = pos + delimiter.size();
        const qsizetype next = all.indexOf(delimiter, start);
        if (next < 0) {
            break;  // the closing delimiter
        }
        // The +2 skips the CR LF that ends the delimiter line. The part stops before the CR LF
        // that begins the next delimiter, so a value carries no trailing line break. For example,
        // 'tags' with value 'a b' comes back as exactly 'a b'.
        const QByteArray part = all.mid(start + 2, next - start - 2);  // past the CR LF
        const qsizetype headEnd = part.indexOf("\r\n\r\n");
        const auto m = name.match(QString::fromUtf8(part.left(headEnd)));
        fields.emplace_back(m.captured(1).toUtf8(),
                            m.capturedStart(2) >= 0 ? QByteArray("<file>") : part.mid(headEnd + 4));
        pos = next;
    }
    return fields;
}

// The request is split at the first blank line into head and body. The request line's first two
// space-separated words give the method and the target. The target is cut at its first '?' into
// the path and the percent-decoded query. For a GET the body is empty and there is no content
// type, so Form stays empty.
TWire Parse(const QByteArray& raw) {
    TWire w;
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    const QByteArray head = raw.left(headEnd);
    // value() returns an empty array for a missing word, so a short request line gives empty
    // fields instead of an out-of-range read.
    const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
    w.Method = line.value(0);
    const QByteArray target = line.value(1);
    const qsizetype question = target.indexOf('?');
    w.Path = question < 0 ? target : target.left(question);
    w.Query = QueryOf(question < 0 ? QByteArray() : target.mid(question + 1));
    w.Host = HeaderOf(head, "host");
    w.ContentType = HeaderOf(head, "content-type");
    w.HasAuthorization = !HeaderOf(head, "authorization").isEmpty();
    w.Form = FormOf(w.ContentType, raw.mid(headEnd + 4));
    return w;
}

// "name,name,..." in wire order, for messages a person can read.
std::string NamesOf(const TPairs& pairs) {
    // Only the names are joined, so comparing against a TShape checks which fields were sent and
    // in what order, not their values.
    QByteArrayList names;
    for (const auto& [name, value] : pairs) {
        names << name;
    }
    return names.join(',').toStdString();
}

// The query is searched first, then the form, and the first match is returned. A name in neither
// gives an empty array, which looks the same as a field sent with an empty value.
QByteArray ValueOf(const TWire& w, const QByteArray& name) {
    for (const TPairs* list : {&w.Query, &w.Form}) {
        for (const auto& [n, v] : *list) {
            if (n == name) {
                return v;
            }
        }
    }
    return QByteArray();
}

// RFC 3986, written out byte by byte: only A-Z a-z 0-9 - . _ ~ stay.
QByteArray Rfc3986(const QByteArray& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char ch : bytes) {
        // The byte is read as unsigned so UTF-8 bytes above 0x7F index the hex table directly. For
        // 0xC3, c >> 4 is 12 ('C') and c & 15 is 3, giving '%C3'. A space, 0x20, gives '%20',
        // never '+'.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Every field but the signature and the photo, as RFC 5849 section 3.4.1 builds it from the
// query and the body.
QByteArray BaseStringOf(const TWire& w) {
    // Names and values are encoded before sorting. std::pair then orders them by encoded name, and
    // by encoded value for equal names, comparing byte by byte.
    std::vector<std::pair<QByteArray, QByteArray>> pairs;
    for (const TPairs* list : {&w.Query, &w.Form}) {
        for (const auto& [name, value] : *list) {
            if (name != "oauth_signature" && value != "<file>") {
                pairs.emplace_back(Rfc3986(name), Rfc3986(value));
            }
        }
    }
    std::sort(pairs.begin(), pairs.end());
    QByteArray joined;
    for (const auto& [name, value] : pairs) {
        joined += (joined.isEmpty() ? "" : "&") + name + '=' + value;
    }
    return w.Method + '&' + Rfc3986("http://" + w.Host + w.Path) + '&' + Rfc3986(joined);
}

// The frob era's api_sig: MD5 of the secret and every name+value but api_sig and the photo,
// sorted without regard to case with the underscore first.
QByteArray LegacySignatureOf(const TWire& w, const QString& secret) {
    // Each entry is a name and its value run together with no separator, for example
    // 'photo_id123'.
    QList<QByteArray> entries;
    for (const TPairs* list : {&w.Query, &w.Form}) {
        for (const auto& [name, value] : *list) {
            if (name != "api_sig" && value != "<file>") {
                entries << name + value;
            }
        }
    }
    // The sort key lowercases the entry and maps '_' to byte 1, which is below every digit and
    // letter. So 'a_' sorts before 'a0' and before 'aZ', although '_' has a higher code than 'Z'.
    // Two entries equal except for case compare equal, and std::sort leaves their relative order
    // unspecified.
    const auto key = [](QByteArray e) { return e.toLower().replace('_', '\x01'); };
    std::sort(entries.begin(), entries.end(),
              [&](const QByteArray& a, const QByteArray& b) { return key(a) < key(b); });
    QByteArray text = secret.toUtf8();
    for (const QByteArray& e : entries) {
        text += e;
    }
    // The digest comes out as lowercase hex, which is the form api_sig is compared in.
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// These are the oauth fields of a signed REST call in the order the client is expected to send
// them, with the signature last. restFields puts 'method' in front of them, and each call's own
// arguments go before that.
const QStringList kCallOAuth{
    "oauth_nonce",   "oauth_timestamp", "oauth_consumer_key", "oauth_signature_method",
    "oauth_version", "oauth_token",     "oauth_signature"};
// These are the oauth fields of an upload or replace. They are alphabetical except that the
// signature comes last, and in the expected form they come before the upload's own fields and the
// photo.
const QStringList kFileOAuth{"oauth_consumer_key", "oauth_nonce", "oauth_signature_method",
                             "oauth_timestamp",    "oauth_token", "oauth_version",
                             "oauth_signature"};
const QStringList kUploadFields{"title",        "description",  "tags",
                                "is_friend",    "is_public",    "is_family",
                                "safety_level", "content_type", "hidden"};
// This value holds a reserved '&', spaces and two non-ASCII letters. The test follows it through
// the query, the form and the base string.
const QString kAwkward = QStringLiteral("S\u00e3o Jorge & caf\u00e9");

// What a request kind must look like in one scheme.
struct TShape {
    // The HTTP method expected on the request line, as it is written there.
    const char* Method;
    const char* Path;
    QStringList Query;  // the names in the query, in order
    QStringList Form;   // the names of the form fields, in order
};

// The fixture runs once per sign-in scheme, with the scheme name as the parameter. The fake is
// started in that scheme before the client is built against it.
class FlickrWireTest : public TTempDataTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        Fake.Scheme = QLatin1String(GetParam());
        ASSERT_TRUE(Fake.Start());
        Client = std::make_unique<TFlickr>(Fake.ApiKey, Fake.SharedSecret, PeerConfig(Fake));
        // This is the scratch JPEG sent by the upload and replace kinds, written 64 by 48.
        Photo = Scratch(QStringLiteral("p.jpg"));
        WritePattern(Photo, 64, 48);
        // The fake's photo and set lists are read under its lock. OwnPhoto becomes the last photo
        // owned by the pro account. OwnSet becomes the last such set that does not yet contain
        // OwnPhoto, so the final check that the set holds the photo proves the write kind added
        // it.
        const std::lock_guard lock(Fake.Lock());
        for (const TFakeFlickr::TPhoto& p : Fake.Photos()) {
            if (p.Owner == TFakeFlickr::ProNsid()) {
                OwnPhoto = p.Id;
            }
        }
        for (const TFakeFlickr::TSet& s : Fake.Sets()) {
            if (s.Owner == TFakeFlickr::ProNsid() && !s.Photos.contains(OwnPhoto)) {
                OwnSet = s.Id;
            }
        }
    }

    // The one request at `path` since the log was cleared.
    TWire Captured(const char* path) {
        std::vector<TWire> found;
        for (const std::string& raw : Fake.RawRequests()) {
            TWire w = Parse(QByteArray::fromStdString(raw));
            if (w.Path == path) {
                found.push_back(std::move(w));
            }
        }
        // Exactly one request is expected at the path. With none, an empty TWire is returned so
        // the checks that follow fail on its empty fields. With several, only the first is
        // inspected.
        EXPECT_EQ(found.size(), 1u) << path;
        return found.empty() ? TWire() : found.front();
    }

    TFakeFlickr Fake;
    std::unique_ptr<TFlickr> Client;
    QString Photo;
    QString OwnPhoto;
    QString OwnSet;
    QString SecretOfToken;  // the token secret the request is signed with (OAuth)
};

TEST_P(FlickrWireTest, EachKindOfRequestHasItsShapeAndItsSignature) {
    // This decides which of each kind's two expected shapes applies.
    const bool oauth = Fake.UsesOAuth();
    ASSERT_FALSE(OwnPhoto.isEmpty());
    ASSERT_FALSE(OwnSet.isEmpty());
    // In the frob scheme a signed REST call puts method, key, signature and token in the query,
    // and sends the call's own arguments as multipart fields.
    const QStringList legacyQuery{"method", "api_key", "api_sig", "auth_token"};
    const QStringList restFields = QStringList{"method"} + kCallOAuth;
    // The kinds run in this order because each depends on the one before. The access-token kind
    // needs the request token or frob from the first kind, and the calls after it need the token
    // it obtains.
    const struct {
        const char* Kind;
        std::function<void()> Call;
        TShape OAuth;
        TShape Frob;
    } kinds[] = {
        {"sign-in: request token / frob",
         [&] {
             // The request-token step is signed with the consumer secret alone, so the token half
             // of the OAuth key is empty.
             SecretOfToken.clear();
             Client->GenerateLoginURL(QStringLiteral("write"));
         },
         {"GET",
          "/services/oauth/request_token",
          {"oauth_consumer_key", "oauth_nonce", "oauth_signature_method", "oauth_timestamp",
           "oauth_version", "oauth_callback", "oauth_signature"},
          {}},
         {"POST", "/services/rest/", {"method", "api_key", "api_sig"}, {}}},
        {"sign-in: access token / token",
         [&] {
             QString code;
             if (oauth) {
                 // The fake approves the request token for the pro account and returns the
                 // verifier code. The access-token request is signed with the request token's
                 // secret.
                 code = Fake.ApproveRequestToken(Client->RequestToken, TFakeFlickr::ProNsid(),
                                                 QStringLiteral("write"));
                 SecretOfToken = Client->RequestTokenSecret;
             } else {
                 // Approving a frob yields no code, so GenerateToken is called with an empty one
                 // in this scheme.
                 Fake.Approve(Client->Frob, TFakeFlickr::ProNsid(), QStringLiteral("write"));
             }
             ASSERT_FALSE(Client->GenerateToken(code).isEmpty());
         },
         {"GET",
          "/services/oauth/access_token",
          {"oauth_consumer_key", "oauth_nonce", "oauth_signature_method", "oauth_timestamp",
           "oauth_token", "oauth_version", "oauth_verifier", "oauth_signature"},
          {}},
         {"POST", "/services/rest/", {"method", "api_key", "api_sig", "frob"}, {}}},
        {"read",
         [&] {
             // From this kind on, requests are signed with the access token's secret.
             SecretOfToken = Client->TokenSecret;
             TFlickrPhoto photo(Client.get(), OwnPhoto);
             Client->PhotosGetSizes(photo);
         },
         {"GET", "/services/rest/", QStringList{"photo_id"} + restFields, {}},
         {"POST", "/services/rest/", legacyQuery, {"photo_id"}}},
        {"read with reserved and non-ASCII characters",
         [&] {
             try {
                 // No user has that name, so the call must end in error code 1. A refusal of the
                 // request would fail the code check, so a pass shows the awkward value was
                 // encoded and signed acceptably.
                 Client->PeopleFindByUsername(kAwkward);
                 ADD_FAILURE() << "nobody has that name";
             } catch (const EFlickrError& e) {
                 EXPECT_EQ(e.Error.Code, QStringLiteral("1")) << "not found, not refused";
             }
         },
         {"GET", "/services/rest/", QStringList{"username"} + restFields, {}},
         {"POST", "/services/rest/", legacyQuery, {"username"}}},
        {"unsigned read",
         [&] {
             // Perms is saved and restored around the call so that the kinds after it are signed
             // again.
             const QString perms = Client->Perms;
             Client->Perms.clear();  // an optional-read call without a word goes unsigned
             Client->PeopleFindByUsername(QStringLiteral("tester"));
             Client->Perms = perms;
         },
         {"GET", "/services/rest/", {"username", "method", "api_key"}, {}},
         {"POST", "/services/rest/", {"method", "api_key"}, {"username"}}},
        {"write",
         [&] { Client->PhotosetsAddPhoto(OwnSet, OwnPhoto); },
         {"POST", "/services/rest/", {}, QStringList{"photoset_id", "photo_id"} + restFields},
         {"POST", "/services/rest/", legacyQuery, {"photoset_id", "photo_id"}}},
        {"write with reserved and non-ASCII characters",
         [&] { Client->PhotosSetMeta(OwnPhoto, kAwkward, kAwkward + QStringLiteral(" 100%")); },
         {"POST",
          "/services/rest/",
          {},
          QStringList{"photo_id", "title", "description"} + restFields},
         {"POST", "/services/rest/", legacyQuery, {"photo_id", "title", "description"}}},
        {"upload",
         [&] {
             // The upload sends a title and tags. In the frob scheme its key, token and signature
             // travel as form fields, and nothing travels in the query.
             Client->Send({.FileName = Photo, .Title = kAwkward, .Tags = QStringLiteral("a b")});
         },
         {"POST", "/services/upload/", {}, kFileOAuth + kUploadFields + QStringList{"photo"}},
         {"POST",
          "/services/upload/",
          {},
          QStringList{"api_sig", "api_key", "auth_token"} + kUploadFields + QStringList{"photo"}}},
        {"replace",
         [&] { Client->Send({.FileName = Photo, .IsReplace = true, .PhotoId = OwnPhoto}); },
         {"POST", "/services/replace/", {}, kFileOAuth + QStringList{"photo_id", "photo"}},
         {"POST",
          "/services/replace/",
          {},
          {"api_sig", "api_key", "auth_token", "photo_id", "photo"}}},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.Kind);
        const TShape& shape = oauth ? kind.OAuth : kind.Frob;
        // The log is cleared so that only this kind's requests are inspected.
        Fake.ClearLog();
        try {
            kind.Call();
        } catch (const std::exception& e) {
            // A call that throws is recorded as a failure, but the checks still run so the shape
            // of whatever went out is reported as well.
            ADD_FAILURE() << "refused: " << e.what();
        }
        // The secrets only key the signatures: none of them travels, in a query least of all.
        for (const std::string& raw : Fake.RawRequests()) {
            // Every secret known so far, including the one the current request is signed with,
            // must be absent from every raw request of this kind. Empty secrets are skipped,
            // because an empty string is found in any text.
            for (const QString& secret : {Fake.SharedSecret, Client->TokenSecret,
                                          Client->RequestTokenSecret, SecretOfToken}) {
                EXPECT_TRUE(secret.isEmpty() ||
                            raw.find(secret.toStdString()) == std::string::npos);
            }
        }
        // The expected path picks the request to check, and Captured fails unless exactly one
        // request went there.
        const TWire w = Captured(shape.Path);
        EXPECT_EQ(w.Method.toStdString(), shape.Method);
        EXPECT_EQ(NamesOf(w.Query), shape.Query.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(NamesOf(w.Form), shape.Form.join(QLatin1Char(',')).toStdString());
        EXPECT_FALSE(w.HasAuthorization) << "nothing travels in a header";
        // A POST must carry a multipart body whatever the scheme, and a GET must carry no content
        // type.
        if (w.Method == "POST") {
            EXPECT_TRUE(w.ContentType.startsWith("multipart/form-data; boundary="))
                << w.ContentType.constData();
        } else {
            EXPECT_TRUE(w.ContentType.isEmpty()) << "a GET has no body";
        }
        // The base string is rebuilt from the received bytes alone, without the program's signing
        // code.
        const QByteArray base = BaseStringOf(w);
        // The signature to check is chosen from the expected shape, not from what arrived, so a
        // request that lacks the field shows up as a mismatch instead of being skipped.
        const auto carries = [&](const char* field) {
            return shape.Query.contains(QLatin1String(field)) ||
                   shape.Form.contains(QLatin1String(field));
        };
        if (carries("oauth_signature")) {
            // The address part must be the loopback host and port with the expected path exactly,
            // including its trailing slash.
            EXPECT_TRUE(base.startsWith(
                w.Method + '&' +
                Rfc3986("http://127.0.0.1:" + QByteArray::number(Fake.Port()) + shape.Path) + '&'))
                << "the address as sent, trailing slash and all: " << base.constData();
            // The HMAC key is the encoded consumer secret and the encoded token secret joined by
            // '&'. For the request-token kind SecretOfToken is empty, so the key ends in '&'.
            const QByteArray key =
                Rfc3986(Fake.SharedSecret.toUtf8()) + '&' + Rfc3986(SecretOfToken.toUtf8());
            // The Base64 of the SHA-1 HMAC is compared with oauth_signature as decoded from the
            // query or the form.
            EXPECT_EQ(
                ValueOf(w, "oauth_signature"),
                QMessageAuthenticationCode::hash(base, key, QCryptographicHash::Sha1).toBase64())
                << base.constData();
        } else if (carries("api_sig")) {
            // The frob-era signature is recomputed from the received fields with the shared secret
            // and compared as hex text.
            EXPECT_EQ(ValueOf(w, "api_sig").toStdString(),
                      LegacySignatureOf(w, Fake.SharedSecret).toStdString());
        }
        // A value with reserved and non-ASCII characters: its UTF-8 bytes as they are in a
        // form field, percent-encoded in a query, and encoded twice in the base string.
        if (QByteArray(kind.Kind).contains("non-ASCII")) {
            // Each awkward kind carries exactly one of username and title, so joining the two
            // values gives the one that was sent. It must equal the plain UTF-8 bytes, whether it
            // came decoded from a query or raw from a form field.
            const QByteArray raw = kAwkward.toUtf8();
            EXPECT_EQ((ValueOf(w, "username") + ValueOf(w, "title")).toStdString(),
                      raw.toStdString());
            if (oauth) {
                // In the base string each byte is encoded twice. 'ã' is C3 A3 in UTF-8, which
                // gives %C3%A3 and then %25C3%25A3. A space gives %20 and then %2520, and '&'
                // gives %26 and then %2526.
                EXPECT_TRUE(base.contains("S%25C3%25A3o%2520Jorge%2520%2526%2520caf%25C3%25A9"))
                    << base.constData();
            }
        }
        // For the OAuth read, the raw request line must carry the username encoded once, with %20
        // for spaces and %26 for '&', and 'method' must be the field right after it.
        if (QByteArray(kind.Kind) == "read with reserved and non-ASCII characters" && oauth) {
            const std::string raw = Fake.RawRequests().back();
            EXPECT_NE(raw.find("username=S%C3%A3o%20Jorge%20%26%20caf%C3%A9&method="),
                      std::string::npos)
                << raw.substr(0, 200);
        }
    }
    // The replace reached the photo, the upload carried its title: the peer took them whole.
    const std::lock_guard lock(Fake.Lock());
    // After all kinds have run, the replace kind must have replaced OwnPhoto once. The title still
    // on OwnPhoto is the one the write kind's setMeta gave it.
    EXPECT_EQ(Fake.Photo(OwnPhoto)->Replaced, 1);
    EXPECT_EQ(Fake.Photo(OwnPhoto)->Title, kAwkward);
    EXPECT_TRUE(Fake.Set(OwnSet)->Photos.contains(OwnPhoto));
}

// A REST call's own options reach the transport for that call alone: a cancel flag set from
// another thread and a time limit end only the call that carries them, read or write.
TEST_P(FlickrWireTest, ACancelAndATimeLimitEndOnlyTheirOwnCall) {
    // The client is signed in first because both calls below are signed.
    ASSERT_TRUE(SignInClient(*Client, Fake, TFakeFlickr::ProNsid(), QStringLiteral("write")));
    const TFlickrParamArray add{{QStringLiteral("photoset_id"), OwnSet},
                                {QStringLiteral("photo_id"), OwnPhoto}};
    // The REST route is scripted to hold the next request unanswered, so only the cancel flag can
    // end the call.
    Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Stall);
    TFlickrRequestOptions cancellable;
    cancellable.Cancel = TFlickrRequestOptions::NewCancelFlag();
    // The canceller polls, for up to 20 seconds, until the peer reports a held request. That way
    // the flag is set while the call is in flight rather than before it starts.
    std::thread cancel([&] {
        const QDeadlineTimer deadline(20000);
        while (Fake.Stalled() == 0 && !deadline.hasExpired()) {
            QThread::msleep(2);
        }
        cancellable.Cancel->store(true);
    });
    try {
        Client->DoRequest(QStringLiteral("flickr.photosets.addPhoto"), add, alDelete, cancellable);
        ADD_FAILURE() << "a cancelled call went on";
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.Cause, THttpCause::Cancelled) << e.Message().toStdString();
    }
    cancel.join();
    // Exactly one request was held, and the call gave up while it was still held.
    EXPECT_EQ(Fake.Stalled(), 1) << "given up while the server still held it";
    Fake.ReleaseStalls();

    // The REST route is scripted to answer slowly. The call's one-second limit must end it with
    // TimedOut, and the error must report that limit.
    Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Slow, 2000);
    TFlickrRequestOptions limited;
    limited.TimeoutSeconds = 1;
    try {
        Client->DoRequest(QStringLiteral("flickr.photos.getNotInSet"), {}, alRead, limited);
        ADD_FAILURE() << "a slow answer was waited for beyond the call's limit";
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.Cause, THttpCause::TimedOut) << e.Message().toStdString();
        EXPECT_EQ(e.Limit, 1);
    }
    // Neither stays on the client: the next calls, without options, are answered.
    EXPECT_TRUE(Client->PhotosetsAddPhoto(OwnSet, OwnPhoto));
    EXPECT_GT(Client->PhotosGetNotInSet(10, 1)->Count(), 0);
}

INSTANTIATE_FOR_BOTH_SCHEMES(FlickrWireTest);

// Flickr's official JavaScript client decides GET or POST by its own list of write methods
// (flickr-sdk 7.1.0, POST_REGEXP, as it ships). Every method our catalogue calls must be
// classed the same way, including any added later.
TEST(FlickrWriteMethodsTest, TheCatalogueAgreesWithTheOfficialClient) {
    // Each alternative ends in '$' and the whole pattern starts with '^', so a method matches only
    // when its full name is one listed. The unescaped dots match any character.
    const QRegularExpression official(QStringLiteral(
        R"((^flickr.(g(alleries.(addPhoto$|create$|edit(Meta$|Photo($|s$))|removePhoto$)|)"
        R"(roups.(discuss.(replies.(add$|delete$|edit$)|topics.add$)|join($|Request$)|)"
        R"(leave$|pools.(add$|remove$)))|blogs.postPhoto$|favorites.(add$|remove$)|)"
        R"(photos(.(s(et(ContentType$|Dates$|Meta$|Perms$|SafetyLevel$|Tags$)|)"
        R"(uggestions.(approveSuggestion$|re(jectSuggestion$|moveSuggestion$)|)"
        R"(suggestLocation$))|addTags$|comments.(addComment$|deleteComment$|)"
        R"(editComment$)|delete$|geo.(batchCorrectLocation$|correctLocation$|)"
        R"(removeLocation$|set(Context$|Location$|Perms$))|licenses.setLicense$|)"
        R"(notes.(add$|delete$|edit$)|people.(add$|delete($|Coords$)|editCoords$)|)"
        R"(removeTag$|transform.rotate$)|ets.(c(omments.(addComment$|deleteComment$|)"
        R"(editComment$)|reate$)|addPhoto$|delete$|edit(Meta$|Photos$)|orderSets$|)"
        R"(re(movePhoto($|s$)|orderPhotos$)|setPrimaryPhoto$))|testimonials.)"
        R"((a(ddTestimonial$|pproveTestimonial$)|deleteTestimonial$|editTestimonial$))))"));
    ASSERT_TRUE(official.isValid()) << official.errorString().toStdString();
    QSet<QString> methods;
    // Method names are gathered from string literals of the form "flickr.x.y" in three source
    // files. A name quoted more than once counts once in the set.
    for (const char* file : {"/src/flickr/FlickrMethods.cpp", "/src/flickr/FlickrResponses.cpp",
                             "/src/flickr/dFlickr.cpp"}) {
        QFile source(QStringLiteral(BRONTAIL_SOURCE_DIR) + QLatin1String(file));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file;
        static const QRegularExpression name(QStringLiteral("\"(flickr\\.[A-Za-z.]+)\""));
        for (auto it = name.globalMatch(QString::fromUtf8(source.readAll())); it.hasNext();) {
            methods.insert(it.next().captured(1));
        }
    }
    // This guards against a wrong source path or pattern, either of which would leave the set
    // nearly empty and make the checks below pass for nothing.
    ASSERT_GT(methods.size(), 60) << "the catalogue was not found";
    int writes = 0;
    for (const QString& method : methods) {
        const bool write = official.match(method).hasMatch();
        writes += write;
        // IsWriteMethod must class a name as a write exactly when the official pattern matches it.
        EXPECT_EQ(TFlickr::IsWriteMethod(method), write) << method.toStdString();
    }
    // Of the gathered names, 20 match the pattern.
    EXPECT_EQ(writes, 20);
}

}  // namespace
