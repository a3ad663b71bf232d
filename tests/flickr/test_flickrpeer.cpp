/*
 * Drives TFlickr through TFakeFlickr in its frob scheme, checking both what the client sends and
 * how it reads the answers. The fixture starts the peer, builds a client from PeerConfig, and
 * reads the peer's recorded raw requests; LastFields turns the newest multipart body into a
 * name=value list in wire order. Tests cover frob sign-in and token checks, paging, getters that
 * load lazily and keep what they fetched, uploads with progress and replace, scripted faults, the
 * peer's Flickr error codes, and the exact fields and signing level of each list call. Many steps
 * clear the peer's log first, then count methods or requests to show a getter asked exactly once.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <set>

#include "fakeflickr.h"
#include "flickr/dFlickr.h"
#include "support/flickrwindow.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"

// The client against the loopback Flickr peer, as the program uses it.
class FlickrPeerTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        Fake.Scheme = QStringLiteral("frob");  // the frob-era wire, byte for byte
        ASSERT_TRUE(Fake.Start());
        // The client gets the peer's key and secret so its api_sig values match what the peer
        // computes.
        Client = std::make_unique<TFlickr>(Fake.ApiKey, Fake.SharedSecret, PeerConfig(Fake));
    }
    // Signs in by checking a token the peer issues at perms against the same stored level, so the
    // check must pass.
    void SignIn(const QString& nsid, const QString& perms) {
        ASSERT_TRUE(Client->CheckToken(Fake.IssueToken(nsid, perms), perms));
    }
    // Returns the newest raw request the peer recorded, or an empty array if none has been
    // recorded.
    QByteArray LastRaw() const {
        const auto raw = Fake.RawRequests();
        return raw.empty() ? QByteArray() : QByteArray::fromStdString(raw.back());
    }
    // Everything before the first CRLF of a raw request, and, for Body, everything after the blank
    // line that ends the headers.
    static QByteArray RequestLine(const QByteArray& raw) { return raw.left(raw.indexOf("\r\n")); }
    static QByteArray Body(const QByteArray& raw) { return raw.mid(raw.indexOf("\r\n\r\n") + 4); }
    // The form fields of the last request in the order they went out: "name=value&...".
    QString LastFields() const {
        // The pattern needs name="..." followed directly by a blank line, so a part whose header
        // line goes on, like the photo part with filename=, is skipped. Each value runs lazily to
        // the next "\r\n--". A title part x and a tags part "a b" give "title=x&tags=a b", with
        // values left unencoded.
        static const QRegularExpression field(
            QStringLiteral("name=\"([^\"]*)\"\r\n\r\n(.*?)\r\n--"),
            QRegularExpression::DotMatchesEverythingOption);
        QStringList fields;
        // The body is read as UTF-8, so non-ASCII values come out as text.
        for (auto it = field.globalMatch(QString::fromUtf8(Body(LastRaw()))); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            fields << m.captured(1) + QLatin1Char('=') + m.captured(2);
        }
        return fields.join(QLatin1Char('&'));
    }

    TFakeFlickr Fake;
    std::unique_ptr<TFlickr> Client;
};

TEST_F(FlickrPeerTest, SignInWithFrobApprovalAndTokenChecks) {
    const QString url = Client->GenerateLoginURL(QStringLiteral("write"));
    const QString frob = Client->Frob;
    ASSERT_FALSE(frob.isEmpty());
    // The expected api_sig is the MD5 hex of the shared secret followed by each name and value in
    // name order: api_key, frob, perms. The URL lists them as api_key, perms, frob, so sorting
    // happens only inside signing.
    const QString signature = QString::fromLatin1(
        QCryptographicHash::hash(
            (Fake.SharedSecret + QStringLiteral("api_key") + Fake.ApiKey + QStringLiteral("frob") +
             frob + QStringLiteral("perms") + QStringLiteral("write"))
                .toUtf8(),
            QCryptographicHash::Md5)
            .toHex());
    EXPECT_EQ(url, Fake.BaseUrl() + QStringLiteral("/services/auth/?api_key=") + Fake.ApiKey +
                       QStringLiteral("&perms=write&frob=") + frob + QStringLiteral("&api_sig=") +
                       signature);
    EXPECT_EQ(Client->LoginURL, url);
    // The getFrob call: signed in the address, an empty form in the body.
    const QByteArray getFrob = LastRaw();
    EXPECT_TRUE(RequestLine(getFrob).startsWith(
        "POST /services/rest/?method=flickr.auth.getFrob&api_key="));
    EXPECT_TRUE(RequestLine(getFrob).contains("&api_sig="));
    // An empty multipart form: only the boundary framing, no parts.
    EXPECT_TRUE(Body(getFrob).startsWith("\r\n--") && Body(getFrob).endsWith("--\r\n"));

    // The page the browser opens accepts the address; the person approves with one click.
    const QString page = QString::fromUtf8(Client->Http->Get(url));
    EXPECT_TRUE(page.contains(QStringLiteral("OK, I'll authorize it")));
    // The approval click, posted as the browser form would send it, with frob and perms in the
    // address.
    Client->Http->Post(Fake.BaseUrl() + QStringLiteral("/services/auth/approve?frob=") + frob +
                           QStringLiteral("&perms=write"),
                       QStringLiteral("application/x-www-form-urlencoded"), QByteArray());
    // Trades the approved frob for a token, filling NSID, names and Perms from the answer.
    const QString token = Client->GenerateToken();
    EXPECT_FALSE(token.isEmpty());
    EXPECT_EQ(Client->Perms, QStringLiteral("write"));
    EXPECT_EQ(Client->NSID, TFakeFlickr::ProNsid());
    EXPECT_EQ(Client->Username, QStringLiteral("tester"));
    EXPECT_EQ(Client->Fullname, QStringLiteral("Test User"));
    // The token request is signed and carries the frob last in the address.
    EXPECT_TRUE(RequestLine(LastRaw()).endsWith(("&frob=" + frob + " HTTP/1.1").toUtf8()));
    // A frob is good for one token only.
    EXPECT_THROW(Client->GenerateToken(), EFlickrError);
    EXPECT_TRUE(Client->Token.isEmpty()) << "a refused exchange signs out";

    // Checking stored tokens: one that grants less than stored is refused.
    const struct {
        const char* Stored;
        const char* Granted;
        bool SignedIn;
        const char* PermsAfter;
    } checks[] = {{"write", "read", false, ""},
                  {"write", "delete", true, "delete"},
                  {"read", "write", true, "write"},
                  {"delete", "write", false, ""},
                  {"write", "write", true, "write"}};
    for (const auto& c : checks) {
        SCOPED_TRACE(std::string(c.Stored) + " -> " + c.Granted);
        const QString t = Fake.IssueToken(TFakeFlickr::ProNsid(), QLatin1String(c.Granted));
        // The check also sets Token, NSID and Perms, and a refusal clears them.
        EXPECT_EQ(Client->CheckToken(t, QLatin1String(c.Stored)), c.SignedIn);
        EXPECT_EQ(Client->Perms, QLatin1String(c.PermsAfter));
        EXPECT_EQ(Client->Token.isEmpty(), !c.SignedIn);
        EXPECT_EQ(Client->NSID.isEmpty(), !c.SignedIn);
    }
    // Without a stored word the check goes out unsigned, and Flickr refuses it.
    const QString t = Fake.IssueToken(TFakeFlickr::ProNsid(), QStringLiteral("write"));
    try {
        Client->CheckToken(t, QString());
        ADD_FAILURE() << "an unsigned check is refused";
    } catch (const EFlickrError& e) {
        EXPECT_EQ(e.Error.Code, QStringLiteral("97"));
    }
    // The token went in the form body, not the address, and no api_sig was added.
    const QByteArray unsignedCheck = LastRaw();
    EXPECT_FALSE(RequestLine(unsignedCheck).contains("api_sig"));
    EXPECT_FALSE(RequestLine(unsignedCheck).contains("auth_token"));
    EXPECT_TRUE(Body(unsignedCheck).contains(("name=\"auth_token\"\r\n\r\n" + t).toUtf8()));
    // An empty token sends nothing.
    const size_t sent = Fake.RawRequests().size();
    EXPECT_FALSE(Client->CheckToken(QString(), QStringLiteral("write")));
    EXPECT_EQ(Fake.RawRequests().size(), sent);
    EXPECT_EQ(Client->Perms, QStringLiteral("write"));

    // getToken keeps a word already held.
    Client->GenerateLoginURL(QStringLiteral("write"));
    // The peer approves the frob at delete, which is more than the read the client holds next.
    ASSERT_TRUE(Fake.Approve(Client->Frob, TFakeFlickr::ProNsid(), QStringLiteral("delete")));
    Client->Perms = QStringLiteral("read");
    // The answer grants delete, yet Perms stays read because the client already held a level.
    Client->GenerateToken();
    EXPECT_EQ(Client->Perms, QStringLiteral("read"));
}

TEST_F(FlickrPeerTest, ListingsPagingSizesAndLazyLoading) {
    SignIn(TFakeFlickr::ProNsid(), QStringLiteral("write"));
    std::set<QString> ids;
    // Three pages of 20 over 45 photos: 20, 20, then 5 on the last.
    for (int page = 1; page <= 3; ++page) {
        const auto list = Client->PhotosGetNotInSet(20, page);
        EXPECT_EQ(list->Total, 45);
        EXPECT_EQ(list->Pages, 3);
        EXPECT_EQ(list->Page, page);
        EXPECT_EQ(list->Count(), page < 3 ? 20 : 5);
        for (qsizetype i = 0; i < list->Count(); ++i) {
            ids.insert(list->GetPhoto(i)->Id);
        }
    }
    // 45 distinct ids over three pages, so no photo came back on two pages.
    EXPECT_EQ(ids.size(), 45u);

    // The account object for the signed-in NSID; its getters fetch on demand.
    TFlickrPeople me(Client.get(), Client->NSID);
    TFlickrPhotosetList* sets = me.GetPhotosets();
    ASSERT_EQ(sets->Count(), 3);
    EXPECT_EQ(sets->GetPhotoset(0)->Title, QStringLiteral("Holidays"));
    EXPECT_EQ(sets->GetPhotoset(1)->Description, QString()) << "empty description, not unset";
    // 500 per page takes each set's whole list in one page here.
    TFlickrPhotoList* best = sets->GetPhotoset(2)->GetPhotos(500, 1);
    TFlickrPhotoList* holidays = sets->GetPhotoset(0)->GetPhotos(500, 1);
    ASSERT_EQ(best->Count(), 4);
    // The second photo of the third set is the first photo of Holidays, so one photo sits in two
    // sets.
    EXPECT_EQ(best->GetPhoto(1)->Id, holidays->GetPhoto(0)->Id) << "one photo in two sets";
    EXPECT_TRUE(holidays->GetPhoto(0)->GetIsPrimary());

    // A photo from a list knows its title; its description costs one getInfo, after which
    // the owner's location is known too.
    TFlickrPhoto* photo = holidays->GetPhoto(1);
    // Clears the peer's log so the counts below cover only these getters.
    Fake.ClearLog();
    EXPECT_EQ(photo->GetTitle(), QStringLiteral("Holidays 2"));
    // The title came with the list, so no getInfo has been sent yet.
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.photos.getInfo")), 0);
    EXPECT_EQ(photo->GetDescription(), QString());
    EXPECT_EQ(photo->GetOwnerLocation(), QStringLiteral("Lisbon, Portugal"));
    EXPECT_EQ(photo->GetTags()->Count(), 1);
    // Description, owner location and tags together cost one getInfo: the first of them loads all
    // three.
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.photos.getInfo")), 1);

    // Sizes: the largest is the original, and its file is the picture the sizes describe.
    TFlickrSizeList* sizes = photo->GetSizes();
    ASSERT_GT(sizes->Count(), 1);
    const TFlickrSize* largest = sizes->GetSize(0);
    // Picks the entry with the greatest width.
    for (qsizetype i = 1; i < sizes->Count(); ++i) {
        if (sizes->GetSize(i)->Width > largest->Width) {
            largest = sizes->GetSize(i);
        }
    }
    EXPECT_EQ(largest->Label, QStringLiteral("Original"));
    // Downloads the largest size and decodes it; its pixel size must equal the listed width and
    // height.
    const QImage original = QImage::fromData(Client->Http->Get(largest->Source));
    EXPECT_EQ(original.size(), QSize(largest->Width, largest->Height));
    EXPECT_EQ(photo->GetOriginalUrl(), largest->Source);
    // The thumbnail URL also serves a picture that decodes.
    EXPECT_FALSE(QImage::fromData(Client->Http->Get(photo->GetThumbUrl())).isNull());
    EXPECT_EQ(photo->GetSizes(), sizes) << "kept, not asked again";
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.photos.getSizes")), 1);

    // The account: pro, its icon, its allowance, its upload defaults (asked every time).
    EXPECT_TRUE(me.GetIsPro());
    EXPECT_EQ(me.GetUrlBuddyIcon(),
              Fake.BaseUrl() + QStringLiteral("/5/buddyicons/12345678@N00.jpg"));
    EXPECT_FALSE(QImage::fromData(Client->Http->Get(me.GetUrlBuddyIcon())).isNull());
    EXPECT_EQ(me.GetUrlProfile(), Fake.BaseUrl() + QStringLiteral("/people/12345678@N00/"));
    // The pro account reports -1 sets remaining, while the free account reaches 0 in a later test.
    EXPECT_EQ(me.GetSetsRemaining(), -1);
    EXPECT_EQ(me.GetBandWidth().MaxKB, 2097152);
    EXPECT_EQ(me.GetFileMaxKb(), 10240);
    // The preferences object is fetched, then the log cleared, so only the getter calls that
    // follow are counted.
    const auto prefs = Client->PrefsGet();
    Fake.ClearLog();
    EXPECT_EQ(prefs->GetPrivacy(), 1);
    EXPECT_EQ(prefs->GetSafetyLevel(), 1);
    EXPECT_EQ(prefs->GetPrivacy(), 1);
    // Three getter calls made three requests, so preferences are asked each time rather than kept.
    EXPECT_EQ(Fake.Requests().size(), 3u);

    // An optional-read call without a permission word goes unsigned, without the token.
    Client->Perms.clear();
    // A list call that can go out unsigned when no permission word is held.
    Client->PhotosetsGetList(TFakeFlickr::ProNsid());
    EXPECT_FALSE(RequestLine(LastRaw()).contains("api_sig"));
    EXPECT_FALSE(RequestLine(LastRaw()).contains("auth_token"));
}

TEST_F(FlickrPeerTest, UploadSetsMetadataReplaceAndFaults) {
    SignIn(TFakeFlickr::ProNsid(), QStringLiteral("write"));
    const QString file = Scratch(QStringLiteral("Porto \u00e0 noite.jpg"));
    WritePattern(file, 320, 240);
    const QString title = QStringLiteral("Caf\u00e9 100% pure \u2615");
    const QString description = QStringLiteral("Noite \u2014 \u00fcn\u00efcode");
    // Records each progress report as (mode, count) during the upload.
    std::vector<std::pair<int, qint64>> work;
    TFlickrRequestOptions progress;
    progress.OnWork = [&](int mode, qint64 count) { work.emplace_back(mode, count); };
    // Every optional field is set so their wire order can be checked; the quoted phrase in Tags
    // should become a single tag.
    const auto photo = Client->Send({.FileName = file,
                                     .Title = title,
                                     .Description = description,
                                     .Tags = QStringLiteral("lisboa \"rua augusta\""),
                                     .IsPublic = QStringLiteral("1"),
                                     .IsFriend = QStringLiteral("0"),
                                     .IsFamily = QStringLiteral("1"),
                                     .SafetyLevel = QStringLiteral("1"),
                                     .ContentType = QStringLiteral("1"),
                                     .Hidden = QStringLiteral("2")},
                                    progress);
    ASSERT_FALSE(photo->Id.isEmpty());
    EXPECT_EQ(photo->Title, NotLoadedMark) << "everything but the id loads on demand";

    // On the wire: fields in the form's order, text as UTF-8, the file part as specified.
    const QByteArray body = Body(LastRaw());
    // Same order check as elsewhere: each field must start after the one before, beginning with
    // api_sig, api_key and auth_token.
    qsizetype at = 0;
    for (const char* field :
         {"api_sig", "api_key", "auth_token", "title", "description", "tags", "is_friend",
          "is_public", "is_family", "safety_level", "content_type", "hidden"}) {
        const qsizetype next = body.indexOf("name=\"" + QByteArray(field) + "\"", at);
        EXPECT_GT(next, at) << field;
        at = next;
    }
    // The title part carries its raw UTF-8 bytes, with no escaping.
    EXPECT_TRUE(body.contains("name=\"title\"\r\n\r\n" + title.toUtf8() + "\r\n--"));
    // The photo part names the file by its UTF-8 base name and sends an empty Content-Type.
    EXPECT_TRUE(body.contains("Content-Disposition: form-data; name=\"photo\"; filename=\"" +
                              QStringLiteral("Porto \u00e0 noite.jpg").toUtf8() +
                              "\"\r\nContent-Type: \r\n\r\n"));
    QFile source(file);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    // The file's bytes appear unchanged in the body.
    EXPECT_TRUE(body.contains(bytes));
    // Progress: bytes written up to the whole body, then the answer read.
    ASSERT_FALSE(work.empty());
    EXPECT_EQ(work.front().first, 1);
    EXPECT_EQ(work.back().first, 0);
    // Mode 1 counts never go down, and the last one equals the whole body's size.
    qint64 written = 0;
    for (const auto& [mode, count] : work) {
        if (mode == 1) {
            EXPECT_GE(count, written);
            written = count;
        }
    }
    EXPECT_EQ(written, body.size());

    {
        const std::lock_guard lock(Fake.Lock());
        const TFakeFlickr::TPhoto* stored = Fake.Photo(photo->Id);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->Title, title);
        EXPECT_EQ(stored->Description, description);
        ASSERT_EQ(stored->Tags.size(), 2u);
        // "lisboa \"rua augusta\"" gives two tags; the quoted words form the second, stored
        // without quotes.
        EXPECT_EQ(stored->Tags[1].Raw, QStringLiteral("rua augusta"));
        EXPECT_EQ(stored->File, bytes);
        EXPECT_EQ(stored->IsFriend, QStringLiteral("0"));
        EXPECT_EQ(stored->IsFamily, QStringLiteral("1"));
    }
    EXPECT_EQ(photo->GetTitle(), title) << "read back through getInfo";

    // A set with it as the primary photo, then a second photo added.
    const auto set =
        Client->PhotosetsCreate(QStringLiteral("Trip \u2708"), QStringLiteral("Two"), photo->Id);
    EXPECT_FALSE(set->Id.isEmpty());
    EXPECT_TRUE(set->Url.contains(set->Id));
    // A second upload with only a file name.
    const auto second = Client->Send({.FileName = file});
    // Each call returns true once the peer accepts the change.
    EXPECT_TRUE(second->PhotosetAddPhoto(set->Id));
    EXPECT_TRUE(second->MetaSet(QStringLiteral("Second"), QStringLiteral("Desc \u00e7")));
    EXPECT_TRUE(second->TagsSet(QStringLiteral("one two")));
    {
        const std::lock_guard lock(Fake.Lock());
        const TFakeFlickr::TSet* s = Fake.Set(set->Id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Title, QStringLiteral("Trip \u2708"));
        EXPECT_EQ(s->Primary, photo->Id);
        // The set lists the primary first, then the added photo.
        EXPECT_EQ(s->Photos, (QStringList{photo->Id, second->Id}));
        EXPECT_EQ(Fake.Photo(second->Id)->Description, QStringLiteral("Desc \u00e7"));
        EXPECT_EQ(Fake.Photo(second->Id)->Tags.size(), 2u);
    }
    EXPECT_EQ(second->GetTitle(), QStringLiteral("Second"));
    EXPECT_EQ(second->GetTags()->Count(), 2);
    EXPECT_THROW(Client->PhotosetsAddPhoto(set->Id, second->Id), EFlickrError)
        << "already in the set";

    // Replace on the pro account; refused on a free one.
    const QString other = Scratch(QStringLiteral("new.png"));
    WritePattern(other, 64, 48);
    // Replace keeps the id; the stored width becomes the new 64-pixel picture's.
    const auto replaced =
        Client->Send({.FileName = other, .IsReplace = true, .PhotoId = photo->Id});
    EXPECT_EQ(replaced->Id, photo->Id);
    {
        const std::lock_guard lock(Fake.Lock());
        EXPECT_EQ(Fake.Photo(photo->Id)->Replaced, 1);
        EXPECT_EQ(Fake.Photo(photo->Id)->Width, 64);
    }
    // A second client, signed in as the free account.
    TFlickr freeClient(Fake.ApiKey, Fake.SharedSecret, PeerConfig(Fake));
    ASSERT_TRUE(
        freeClient.CheckToken(Fake.IssueToken(TFakeFlickr::FreeNsid(), QStringLiteral("write")),
                              QStringLiteral("write")));
    // Uploads a photo of its own, so the replace targets a photo it owns.
    const auto own = freeClient.Send({.FileName = other, .Title = QStringLiteral("mine")});
    try {
        freeClient.Send({.FileName = file, .IsReplace = true, .PhotoId = own->Id});
        ADD_FAILURE() << "a free account cannot replace";
    } catch (const EFlickrError& e) {
        // The message reads "<code>=<text>", here code 1.
        EXPECT_EQ(e.Message(), QStringLiteral("1=Not a pro account"));
        // The whole answer text is kept in LastError.Response, CRLFs included.
        EXPECT_TRUE(freeClient.LastError.Response.contains(QStringLiteral("\r\n")));
    }

    // Scripted faults: a failed upload, a server error, an answer that is not XML.
    Fake.ScriptFault("/services/upload/", TFakeFlickr::TFault::UploadFailure, 6);
    EXPECT_THROW(Client->Send({.FileName = file}), EFlickrError);
    Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Http500);
    EXPECT_THROW(Client->PhotosGetNotInSet(10, 1), EHttpError);
    Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Garbage);
    // An answer that is not XML raises EFlickrBase.
    EXPECT_THROW(Client->PhotosGetNotInSet(10, 1), EFlickrBase);
    // A fourth call succeeds with 10 photos, so each fault served exactly one request.
    EXPECT_EQ(Client->PhotosGetNotInSet(10, 1)->Count(), 10) << "the faults are used up";
    // A missing file fails before anything is sent.
    const size_t sent = Fake.RawRequests().size();
    EXPECT_THROW(Client->Send({.FileName = Scratch(QStringLiteral("gone.jpg"))}), EFlickrBase);
    EXPECT_EQ(Fake.RawRequests().size(), sent);
}

TEST_F(FlickrPeerTest, ThePeerRefusesAsFlickrDoesAndEmptyArgumentsGoOut) {
    // A read-only token, used later where write is needed.
    const QString readToken = Fake.IssueToken(TFakeFlickr::ProNsid(), QStringLiteral("read"));
    const QString file = Scratch(QStringLiteral("p.jpg"));
    WritePattern(file, 64, 48);
    const QString empty = Scratch(QStringLiteral("empty.jpg"));
    // Empty, text-only and oversized files for the upload refusals.
    WriteBytes(empty, QByteArray());
    const QString text = Scratch(QStringLiteral("notes.jpg"));
    WriteBytes(text, "just some words");
    const QString huge = Scratch(QStringLiteral("huge.jpg"));
    // Four leading bytes plus 6 * 1024 * 1024 = 6,291,456 zero bytes.
    WriteBytes(huge, QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(6 * 1024 * 1024, '\0'));
    // Uploads with nothing but the file name.
    auto upload = [](TFlickr& c, const QString& path) { c.Send({.FileName = path}); };
    const struct {
        const char* What;
        int Code;
        // Changes a fresh client, then makes the one call the peer must refuse with Code.
        std::function<void(TFlickr&)> Call;
    } cases[] = {
        {"wrong key", 100,
         [](TFlickr& c) {
             c.ApiKey = QStringLiteral("0123");
             c.PhotosetsGetList(TFakeFlickr::ProNsid());
         }},
        {"wrong secret", 96,
         [](TFlickr& c) {
             c.SharedSecret = QStringLiteral("0123");
             // A wrong shared secret spoils the getFrob signature, so sign-in fails on its first
             // request.
             c.GenerateLoginURL(QStringLiteral("write"));
         }},
        {"unknown token", 98,
         [](TFlickr& c) {
             c.Token = QStringLiteral("nope");
             c.Perms = QStringLiteral("write");
             // Perms is set so the call goes out signed, but the token is one the peer never
             // issued.
             c.PhotosGetNotInSet(1, 1);
         }},
        {"read token writing", 99,
         [&](TFlickr& c) {
             c.Token = readToken;
             c.Perms = QStringLiteral("write");
             // The read token is sent for a tag change, which needs write.
             c.PhotosSetTags(QStringLiteral("5504567801"), QStringLiteral("x"));
         }},
        {"not signed in", 99,
         [](TFlickr& c) {
             // A signed call with no token at all.
             c.Perms = QStringLiteral("read");
             c.PhotosGetNotInSet(1, 1);
         }},
        {"unknown frob", 108,
         [](TFlickr& c) {
             // A frob the peer never issued.
             c.Frob = QStringLiteral("123-456");
             c.GenerateToken();
         }},
        {"empty file", 4,
         [&](TFlickr& c) {
             c.Token = Fake.IssueToken(TFakeFlickr::ProNsid(), QStringLiteral("write"));
             upload(c, empty);
         }},
        {"not a picture", 5,
         [&](TFlickr& c) {
             c.Token = Fake.IssueToken(TFakeFlickr::ProNsid(), QStringLiteral("write"));
             upload(c, text);
         }},
        {"over the free limit", 6,
         [&](TFlickr& c) {
             // The free account's upload of the oversized file.
             c.Token = Fake.IssueToken(TFakeFlickr::FreeNsid(), QStringLiteral("write"));
             upload(c, huge);
         }},
        {"upload without token", 98, [&](TFlickr& c) { upload(c, file); }},
    };
    // Each case gets a new client, so changes made by one case cannot reach another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TFlickr client(Fake.ApiKey, Fake.SharedSecret, PeerConfig(Fake));
        try {
            c.Call(client);
            // Reaching this line means the peer accepted the call.
            ADD_FAILURE() << "accepted";
        } catch (const EFlickrError& e) {
            EXPECT_EQ(e.Error.Code, QString::number(c.Code)) << e.Message().toStdString();
        }
    }

    // The free account's allowance of sets runs out.
    TFlickr free(Fake.ApiKey, Fake.SharedSecret, PeerConfig(Fake));
    ASSERT_TRUE(free.CheckToken(Fake.IssueToken(TFakeFlickr::FreeNsid(), QStringLiteral("write")),
                                QStringLiteral("write")));
    const auto mine = free.Send({.FileName = file});
    // Three sets use up the free account's allowance.
    for (int i = 0; i < 3; ++i) {
        free.PhotosetsCreate(QStringLiteral("Set %1").arg(i), QString(), mine->Id);
    }
    TFlickrPeople me(&free, free.NSID);
    EXPECT_EQ(me.GetSetsRemaining(), 0);
    EXPECT_THROW(free.PhotosetsCreate(QStringLiteral("One more"), QString(), mine->Id),
                 EFlickrError);

    // Counts and pages of 0 and an unknown sort go out as empty fields; an unloaded secret too.
    Fake.ClearLog();
    // Counts and pages of 0 go out as empty fields, as does sort 7; the empty tags and extras
    // strings go out empty too.
    free.PhotosSearch(TFakeFlickr::ProNsid(), QString(), QString(), QString(), QString(), QString(),
                      QString(), QString(), QString(), QString(), 0, 0, 7);
    // A photo known only by id has no secret loaded, so its getInfo sends secret empty.
    TFlickrPhoto bare(&free, mine->Id);
    bare.GetTitle();
    const auto seen = Fake.Requests();
    // Two requests: the search and the getInfo.
    ASSERT_EQ(seen.size(), 2u);
    for (const char* field : {"per_page", "page", "sort", "tags", "extras"}) {
        // Each field must be present but empty, not left out.
        EXPECT_TRUE(seen[0].Params.contains(QLatin1String(field))) << field;
        EXPECT_TRUE(seen[0].Params.value(QLatin1String(field)).isEmpty()) << field;
    }
    EXPECT_TRUE(seen[1].Params.contains(QStringLiteral("secret")));
    EXPECT_TRUE(seen[1].Params.value(QStringLiteral("secret")).isEmpty());
}

TEST_F(FlickrPeerTest, ListMembersSendTheirFieldsInOrderAtTheirLevel) {
    // Signed in at delete, so every call in the table can go out signed.
    SignIn(TFakeFlickr::ProNsid(), QStringLiteral("delete"));
    const struct {
        const char* Method;
        std::function<void(TFlickr&)> Call;
        const char* Fields;
        const char* Refusal;  // told to an account without a permission word; nullptr: sent
    } cases[] = {
        {"flickr.photos.getNotInSet", [](TFlickr& c) { c.PhotosGetNotInSet(20, 3); },
         "per_page=20&page=3", nullptr},
        {"flickr.photos.getRecent", [](TFlickr& c) { c.PhotosGetRecent(0, 2); }, "per_page=&page=2",
         nullptr},
        {"flickr.photos.getUntagged", [](TFlickr& c) { c.PhotosGetUntagged(5, -1); },
         "per_page=5&page=", nullptr},
        {"flickr.photos.getContactsPhotos",
         [](TFlickr& c) { c.PhotosGetContactsPhotos(10, true, false, true); },
         "count=10&just_friends=1&single_photo=&include_self=1", nullptr},
        {"flickr.photos.getContactsPublicPhotos",
         [](TFlickr& c) {
             // Booleans go out as 1 for true and empty for false; a count of 0 goes out empty.
             c.PhotosGetContactsPublicPhotos(QStringLiteral("u1"), false, true, false, 0);
         },
         "user_id=u1&count=&just_friends=&single_photo=1&include_self=", nullptr},
        {"flickr.photos.getSizes",
         [](TFlickr& c) {
             // A photo known only by id is enough for getSizes.
             TFlickrPhoto photo(&c, QStringLiteral("p1"));
             c.PhotosGetSizes(photo);
         },
         "photo_id=p1", nullptr},
        {"flickr.people.findByEmail",
         [](TFlickr& c) { c.PeopleFindByEmail(QStringLiteral("tester@example.com")); },
         "find_email=tester@example.com", nullptr},
        {"flickr.people.findByUsername",
         [](TFlickr& c) { c.PeopleFindByUsername(QStringLiteral("tester")); }, "username=tester",
         nullptr},
        {"flickr.people.getPublicPhotos",
         [](TFlickr& c) { c.PeopleGetPublicPhotos(QStringLiteral("u1"), 3, 0); },
         "user_id=u1&per_page=3&page=", nullptr},
        {"flickr.people.getOnlineList", [](TFlickr& c) { c.PeopleGetOnlineList(); }, "", nullptr},
        {"flickr.contacts.getList", [](TFlickr& c) { c.ContactsGetList(); }, "",
         " (read required)"},
        {"flickr.contacts.getPublicList",
         [](TFlickr& c) { c.ContactsGetPublicList(QStringLiteral("u1")); }, "user_id=u1", nullptr},
        {"flickr.tags.getListUser", [](TFlickr& c) { c.TagsGetListUser(QStringLiteral("u1")); },
         "user_id=u1", nullptr},
        {"flickr.tags.getListUserPopular",
         [](TFlickr& c) { c.TagsGetListUserPopular(QStringLiteral("u1"), 0); },
         "user_id=u1&count=0", nullptr},
        {"flickr.favorites.getList",
         [](TFlickr& c) { c.FavoritesGetList(QStringLiteral("u1"), 1, 2); },
         "user_id=u1&per_page=1&page=2", " (read required)"},
        {"flickr.favorites.getPublicList",
         [](TFlickr& c) { c.FavoritesGetPublicList(QStringLiteral("u1"), 0, 0); },
         "user_id=u1&per_page=&page=", nullptr},
        {"flickr.photosets.getList", [](TFlickr& c) { c.PhotosetsGetList(QStringLiteral("u1")); },
         "user_id=u1", nullptr},
        {"flickr.photosets.getPhotos",
         [](TFlickr& c) { c.PhotosetsGetPhotos(QStringLiteral("s1"), 500, 1); },
         "photoset_id=s1&per_page=500&page=1", nullptr},
        {"flickr.groups.getActiveList", [](TFlickr& c) { c.GroupsGetActiveList(); }, "", nullptr},
        {"flickr.groups.browse", [](TFlickr& c) { c.GroupsBrowse(QStringLiteral("72")); },
         "cat_id=72", " (read required)"},
        {"flickr.groups.pools.getGroups", [](TFlickr& c) { c.GroupsPoolsGetGroups(); }, "",
         " (read required)"},
        {"flickr.groups.pools.getPhotos",
         [](TFlickr& c) {
             // The tag text keeps its space, unencoded, in the multipart value.
             c.GroupsPoolsGetPhotos(QStringLiteral("g1"), QStringLiteral("a b"), 2, 3);
         },
         "group_id=g1&tags=a b&per_page=2&page=3", nullptr},
        {"flickr.blogs.getList", [](TFlickr& c) { c.BlogsGetList(); }, "", " (read required)"},
    };
    // Runs one call and returns the message of any EFlickrBase failure other than EFlickrError,
    // else an empty string. A client-side permission refusal shows up as that message.
    auto call = [](const std::function<void(TFlickr&)>& member, TFlickr& client) {
        try {
            member(client);
        } catch (const EFlickrError&) {
            // the peer refusing a made-up id or an unsigned call: the request went out
        } catch (const EFlickrBase& e) {
            return e.Message();
        }
        return QString();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Method);
        // The method must open the query and be followed by more fields.
        const QByteArray method = QByteArray("?method=") + c.Method + "&";
        size_t sent = Fake.RawRequests().size();
        EXPECT_EQ(call(c.Call, *Client), QString());
        // Exactly one request per call.
        ASSERT_EQ(Fake.RawRequests().size(), sent + 1);
        EXPECT_TRUE(RequestLine(LastRaw()).contains(method));
        // From the signed-in client, every call is signed.
        EXPECT_TRUE(RequestLine(LastRaw()).contains("&api_sig="));
        // Body fields in order. PhotosGetRecent(0, 2) gives "per_page=&page=2", with the 0 count
        // empty, while TagsGetListUserPopular with a count of 0 keeps "0".
        EXPECT_EQ(LastFields(), QLatin1String(c.Fields));

        // A client that never signed in, to see which calls need read.
        TFlickr anonymous(Fake.ApiKey, Fake.SharedSecret, PeerConfig(Fake));
        sent = Fake.RawRequests().size();
        const QString refusal = call(c.Call, anonymous);
        // Calls with a refusal text must fail on the client with that message and send nothing.
        if (c.Refusal) {
            EXPECT_EQ(refusal, QStringLiteral("Not enough permissions to run ") +
                                   QLatin1String(c.Method) + QLatin1String(c.Refusal));
            EXPECT_EQ(Fake.RawRequests().size(), sent);
        } else {
            // The rest go out unsigned.
            EXPECT_EQ(refusal, QString());
            EXPECT_TRUE(RequestLine(LastRaw()).contains(method));
            EXPECT_FALSE(RequestLine(LastRaw()).contains("api_sig"));
        }
    }
}

TEST_F(FlickrPeerTest, GettersAskOnceAndKeepWhatTheyGot) {
    SignIn(TFakeFlickr::ProNsid(), QStringLiteral("write"));
    const QString me = TFakeFlickr::ProNsid();
    const QString groupId = QStringLiteral("34427469792@N01");
    const auto sets = Client->PhotosetsGetList(me);
    const TFlickrPhotoset* listed = sets->GetPhotoset(0);
    // Known by id only: the first getter asks for the whole, the others read what came.
    TFlickrGroup group(Client.get());
    group.Id = groupId;
    TFlickrPhotoset set(Client.get(), listed->Id);
    TFlickrPeople person(Client.get(), me);
    // Log cleared so the counts below cover just these getters.
    Fake.ClearLog();
    // The first group getter fetches groups.getInfo, and the next five read from what came back.
    EXPECT_EQ(group.GetName(), QStringLiteral("Loopback Central"));
    EXPECT_EQ(group.GetMembers(), 3);
    EXPECT_EQ(group.GetOnline(), 1);
    EXPECT_EQ(group.GetPrivacy(), QStringLiteral("3"));
    EXPECT_EQ(group.GetChatId(), groupId);
    EXPECT_EQ(group.GetChatCount(), 0);
    EXPECT_EQ(set.GetTitle(), QStringLiteral("Holidays"));
    EXPECT_EQ(set.GetDescription(), QStringLiteral("Trip photos"));
    EXPECT_EQ(set.GetOwnerId(), me);
    EXPECT_EQ(set.GetPrimaryPhotoId(), listed->PrimaryPhotoId);
    EXPECT_EQ(person.GetUsername(), QStringLiteral("tester"));
    EXPECT_EQ(person.GetRealname(), QStringLiteral("Test User"));
    EXPECT_EQ(person.GetLocation(), QStringLiteral("Lisbon, Portugal"));
    EXPECT_EQ(person.GetIconServer(), 5);
    EXPECT_EQ(person.GetIconFarm(), 1);
    EXPECT_FALSE(person.GetIsAdmin());
    EXPECT_EQ(person.GetPhotosFirstDate(), QStringLiteral("1700000000"));
    EXPECT_EQ(person.GetPhotosFirstDateTaken(), QStringLiteral("2026-01-10 10:00:00"));
    EXPECT_GT(person.GetPhotosCount(), 0);
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.groups.getInfo")), 1);
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.photosets.getInfo")), 1);
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.people.getInfo")), 1);
    // 19 getter calls across three objects cost three requests, one getInfo each.
    EXPECT_EQ(Fake.Requests().size(), 3u);

    // Lists: asked for the first time with the owner's id, then kept.
    const struct {
        const char* Method;
        // Returns the list's address, so the second call can be compared by pointer.
        std::function<const void*()> Get;
        QString Id;  // the owner's, the %1 of the fields
        const char* Fields;
    } kept[] = {
        {"flickr.people.getPublicPhotos", [&] { return person.GetPublicPhotos(); }, me,
         "user_id=%1&per_page=&page="},
        {"flickr.photos.getContactsPublicPhotos",
         [&] { return person.ContactsPublicPhotos(true, false, true, 4); }, me,
         "user_id=%1&count=4&just_friends=1&single_photo=&include_self=1"},
        {"flickr.contacts.getPublicList", [&] { return person.GetPublicContacts(); }, me,
         "user_id=%1"},
        {"flickr.tags.getListUser", [&] { return person.GetTags(); }, me, "user_id=%1"},
        {"flickr.tags.getListUserPopular", [&] { return person.GetTagsPopular(); }, me,
         "user_id=%1&count=10"},
        {"flickr.favorites.getList", [&] { return person.GetFavorites(); }, me,
         "user_id=%1&per_page=&page="},
        {"flickr.favorites.getPublicList", [&] { return person.GetFavoritesPublic(); }, me,
         "user_id=%1&per_page=&page="},
        {"flickr.photosets.getList", [&] { return person.GetPhotosets(); }, me, "user_id=%1"},
        {"flickr.groups.pools.getPhotos",
         [&] { return group.GetPhotos(QStringLiteral("x"), 10, 2); }, groupId,
         "group_id=%1&tags=x&per_page=10&page=2"},
    };
    // GetTagsPopular takes no count, yet its request sends count=10.
    for (const auto& k : kept) {
        SCOPED_TRACE(k.Method);
        // The first call fetches and returns a non-null list.
        const void* first = k.Get();
        EXPECT_NE(first, nullptr);
        // Fields with the owner's id put in for %1, e.g. "user_id=%1" with the pro NSID.
        EXPECT_EQ(LastFields(), QLatin1String(k.Fields).arg(k.Id));
        // The second call returns the same object.
        EXPECT_EQ(k.Get(), first);
        // Still one request for this method, so the second call sent nothing.
        EXPECT_EQ(Fake.CountMethod(QLatin1String(k.Method)), 1);
    }
}
