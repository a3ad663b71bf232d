#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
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
        Client = std::make_unique<TFlickr>(Fake.ApiKey, Fake.SharedSecret, PeerConfig(Fake));
    }
    void SignIn(const QString& nsid, const QString& perms) {
        ASSERT_TRUE(Client->CheckToken(Fake.IssueToken(nsid, perms), perms));
    }
    QByteArray LastRaw() const {
        const auto raw = Fake.RawRequests();
        return raw.empty() ? QByteArray() : QByteArray::fromStdString(raw.back());
    }
    static QByteArray RequestLine(const QByteArray& raw) { return raw.left(raw.indexOf("\r\n")); }
    static QByteArray Body(const QByteArray& raw) { return raw.mid(raw.indexOf("\r\n\r\n") + 4); }

    TFakeFlickr Fake;
    std::unique_ptr<TFlickr> Client;
};

TEST_F(FlickrPeerTest, SignInWithFrobApprovalAndTokenChecks) {
    const QString url = Client->GenerateLoginURL(QStringLiteral("write"));
    const QString frob = Client->Frob;
    ASSERT_FALSE(frob.isEmpty());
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
    EXPECT_TRUE(Body(getFrob).startsWith("\r\n--") && Body(getFrob).endsWith("--\r\n"));

    // The page the browser opens accepts the address; the person approves with one click.
    const QString page = QString::fromUtf8(Client->Http->Get(url));
    EXPECT_TRUE(page.contains(QStringLiteral("OK, I'll authorize it")));
    Client->Http->Post(Fake.BaseUrl() + QStringLiteral("/services/auth/approve?frob=") + frob +
                           QStringLiteral("&perms=write"),
                       QStringLiteral("application/x-www-form-urlencoded"), QByteArray());
    const QString token = Client->GenerateToken();
    EXPECT_FALSE(token.isEmpty());
    EXPECT_EQ(Client->Perms, QStringLiteral("write"));
    EXPECT_EQ(Client->NSID, TFakeFlickr::ProNsid());
    EXPECT_EQ(Client->Username, QStringLiteral("tester"));
    EXPECT_EQ(Client->Fullname, QStringLiteral("Test User"));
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
    ASSERT_TRUE(Fake.Approve(Client->Frob, TFakeFlickr::ProNsid(), QStringLiteral("delete")));
    Client->Perms = QStringLiteral("read");
    Client->GenerateToken();
    EXPECT_EQ(Client->Perms, QStringLiteral("read"));
}

TEST_F(FlickrPeerTest, ListingsPagingSizesAndLazyLoading) {
    SignIn(TFakeFlickr::ProNsid(), QStringLiteral("write"));
    std::set<QString> ids;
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
    EXPECT_EQ(ids.size(), 45u);

    TFlickrPeople me(Client.get(), Client->NSID);
    TFlickrPhotosetList* sets = me.GetPhotosets();
    ASSERT_EQ(sets->Count(), 3);
    EXPECT_EQ(sets->GetPhotoset(0)->Title, QStringLiteral("Holidays"));
    EXPECT_EQ(sets->GetPhotoset(1)->Description, QString()) << "empty description, not unset";
    TFlickrPhotoList* best = sets->GetPhotoset(2)->GetPhotos(500, 1);
    TFlickrPhotoList* holidays = sets->GetPhotoset(0)->GetPhotos(500, 1);
    ASSERT_EQ(best->Count(), 4);
    EXPECT_EQ(best->GetPhoto(1)->Id, holidays->GetPhoto(0)->Id) << "one photo in two sets";
    EXPECT_TRUE(holidays->GetPhoto(0)->GetIsPrimary());

    // A photo from a list knows its title; its description costs one getInfo, after which
    // the owner's location is known too.
    TFlickrPhoto* photo = holidays->GetPhoto(1);
    Fake.ClearLog();
    EXPECT_EQ(photo->GetTitle(), QStringLiteral("Holidays 2"));
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.photos.getInfo")), 0);
    EXPECT_EQ(photo->GetDescription(), QString());
    EXPECT_EQ(photo->GetOwnerLocation(), QStringLiteral("Lisbon, Portugal"));
    EXPECT_EQ(photo->GetTags()->Count(), 1);
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.photos.getInfo")), 1);

    // Sizes: the largest is the original, and its file is the picture the sizes describe.
    TFlickrSizeList* sizes = photo->GetSizes();
    ASSERT_GT(sizes->Count(), 1);
    const TFlickrSize* largest = sizes->GetSize(0);
    for (qsizetype i = 1; i < sizes->Count(); ++i) {
        if (sizes->GetSize(i)->Width > largest->Width) {
            largest = sizes->GetSize(i);
        }
    }
    EXPECT_EQ(largest->Label, QStringLiteral("Original"));
    const QImage original = QImage::fromData(Client->Http->Get(largest->Source));
    EXPECT_EQ(original.size(), QSize(largest->Width, largest->Height));
    EXPECT_EQ(photo->GetOriginalUrl(), largest->Source);
    EXPECT_FALSE(QImage::fromData(Client->Http->Get(photo->GetThumbUrl())).isNull());
    EXPECT_EQ(photo->GetSizes(), sizes) << "kept, not asked again";
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.photos.getSizes")), 1);

    // The account: pro, its icon, its allowance, its upload defaults (asked every time).
    EXPECT_TRUE(me.GetIsPro());
    EXPECT_EQ(me.GetUrlBuddyIcon(),
              Fake.BaseUrl() + QStringLiteral("/5/buddyicons/12345678@N00.jpg"));
    EXPECT_FALSE(QImage::fromData(Client->Http->Get(me.GetUrlBuddyIcon())).isNull());
    EXPECT_EQ(me.GetUrlProfile(), Fake.BaseUrl() + QStringLiteral("/people/12345678@N00/"));
    EXPECT_EQ(me.GetSetsRemaining(), -1);
    EXPECT_EQ(me.GetBandWidth().MaxKB, 2097152);
    EXPECT_EQ(me.GetFileMaxKb(), 10240);
    const auto prefs = Client->PrefsGet();
    Fake.ClearLog();
    EXPECT_EQ(prefs->GetPrivacy(), 1);
    EXPECT_EQ(prefs->GetSafetyLevel(), 1);
    EXPECT_EQ(prefs->GetPrivacy(), 1);
    EXPECT_EQ(Fake.Requests().size(), 3u);

    // An optional-read call without a permission word goes unsigned, without the token.
    Client->Perms.clear();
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
    std::vector<std::pair<int, qint64>> work;
    Client->OnWork = [&](TFlickr*, int mode, qint64 count) { work.emplace_back(mode, count); };
    const auto photo =
        Client->Upload(file, title, description, QStringLiteral("lisboa \"rua augusta\""),
                       QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1"),
                       QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"));
    Client->OnWork = nullptr;
    ASSERT_FALSE(photo->Id.isEmpty());
    EXPECT_EQ(photo->Title, NotLoadedMark) << "everything but the id loads on demand";

    // On the wire: fields in the form's order, text as UTF-8, the file part as specified.
    const QByteArray body = Body(LastRaw());
    qsizetype at = 0;
    for (const char* field :
         {"api_sig", "api_key", "auth_token", "title", "description", "tags", "is_friend",
          "is_public", "is_family", "safety_level", "content_type", "hidden"}) {
        const qsizetype next = body.indexOf("name=\"" + QByteArray(field) + "\"", at);
        EXPECT_GT(next, at) << field;
        at = next;
    }
    EXPECT_TRUE(body.contains("name=\"title\"\r\n\r\n" + title.toUtf8() + "\r\n--"));
    EXPECT_TRUE(body.contains("Content-Disposition: form-data; name=\"photo\"; filename=\"" +
                              QStringLiteral("Porto \u00e0 noite.jpg").toUtf8() +
                              "\"\r\nContent-Type: \r\n\r\n"));
    QFile source(file);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    EXPECT_TRUE(body.contains(bytes));
    // Progress: bytes written up to the whole body, then the answer read.
    ASSERT_FALSE(work.empty());
    EXPECT_EQ(work.front().first, 1);
    EXPECT_EQ(work.back().first, 0);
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
    const auto second = Client->Upload(file, QString(), QString(), QString(), QString(), QString(),
                                       QString(), QString(), QString(), QString());
    EXPECT_TRUE(second->PhotosetAddPhoto(set->Id));
    EXPECT_TRUE(second->MetaSet(QStringLiteral("Second"), QStringLiteral("Desc \u00e7")));
    EXPECT_TRUE(second->TagsSet(QStringLiteral("one two")));
    {
        const std::lock_guard lock(Fake.Lock());
        const TFakeFlickr::TSet* s = Fake.Set(set->Id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Title, QStringLiteral("Trip \u2708"));
        EXPECT_EQ(s->Primary, photo->Id);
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
    const auto replaced = Client->Replace(other, photo->Id);
    EXPECT_EQ(replaced->Id, photo->Id);
    {
        const std::lock_guard lock(Fake.Lock());
        EXPECT_EQ(Fake.Photo(photo->Id)->Replaced, 1);
        EXPECT_EQ(Fake.Photo(photo->Id)->Width, 64);
    }
    TFlickr freeClient(Fake.ApiKey, Fake.SharedSecret, PeerConfig(Fake));
    ASSERT_TRUE(
        freeClient.CheckToken(Fake.IssueToken(TFakeFlickr::FreeNsid(), QStringLiteral("write")),
                              QStringLiteral("write")));
    const auto own =
        freeClient.Upload(other, QStringLiteral("mine"), QString(), QString(), QString(), QString(),
                          QString(), QString(), QString(), QString());
    try {
        freeClient.Replace(file, own->Id);
        ADD_FAILURE() << "a free account cannot replace";
    } catch (const EFlickrError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("1=Not a pro account"));
        EXPECT_TRUE(freeClient.LastError.Response.contains(QStringLiteral("\r\n")));
    }

    // Scripted faults: a failed upload, a server error, an answer that is not XML.
    Fake.ScriptFault("/services/upload/", TFakeFlickr::TFault::UploadFailure, 6);
    EXPECT_THROW(Client->Upload(file, QString(), QString(), QString(), QString(), QString(),
                                QString(), QString(), QString(), QString()),
                 EFlickrError);
    Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Http500);
    EXPECT_THROW(Client->PhotosGetNotInSet(10, 1), EHttpError);
    Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Garbage);
    EXPECT_THROW(Client->PhotosGetNotInSet(10, 1), EFlickrBase);
    EXPECT_EQ(Client->PhotosGetNotInSet(10, 1)->Count(), 10) << "the faults are used up";
    // A missing file fails before anything is sent.
    const size_t sent = Fake.RawRequests().size();
    EXPECT_THROW(
        Client->Upload(Scratch(QStringLiteral("gone.jpg")), QString(), QString(), QString(),
                       QString(), QString(), QString(), QString(), QString(), QString()),
        EFlickrBase);
    EXPECT_EQ(Fake.RawRequests().size(), sent);
}

TEST_F(FlickrPeerTest, ThePeerRefusesAsFlickrDoesAndEmptyArgumentsGoOut) {
    const QString readToken = Fake.IssueToken(TFakeFlickr::ProNsid(), QStringLiteral("read"));
    const QString file = Scratch(QStringLiteral("p.jpg"));
    WritePattern(file, 64, 48);
    const QString empty = Scratch(QStringLiteral("empty.jpg"));
    WriteBytes(empty, QByteArray());
    const QString text = Scratch(QStringLiteral("notes.jpg"));
    WriteBytes(text, "just some words");
    const QString huge = Scratch(QStringLiteral("huge.jpg"));
    WriteBytes(huge, QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(6 * 1024 * 1024, '\0'));
    auto upload = [](TFlickr& c, const QString& path) {
        c.Upload(path, QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                 QString(), QString());
    };
    const struct {
        const char* What;
        int Code;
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
             c.GenerateLoginURL(QStringLiteral("write"));
         }},
        {"unknown token", 98,
         [](TFlickr& c) {
             c.Token = QStringLiteral("nope");
             c.Perms = QStringLiteral("write");
             c.PhotosGetNotInSet(1, 1);
         }},
        {"read token writing", 99,
         [&](TFlickr& c) {
             c.Token = readToken;
             c.Perms = QStringLiteral("write");
             c.PhotosSetTags(QStringLiteral("5504567801"), QStringLiteral("x"));
         }},
        {"not signed in", 99,
         [](TFlickr& c) {
             c.Perms = QStringLiteral("read");
             c.PhotosGetNotInSet(1, 1);
         }},
        {"unknown frob", 108,
         [](TFlickr& c) {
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
             c.Token = Fake.IssueToken(TFakeFlickr::FreeNsid(), QStringLiteral("write"));
             upload(c, huge);
         }},
        {"upload without token", 98, [&](TFlickr& c) { upload(c, file); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TFlickr client(Fake.ApiKey, Fake.SharedSecret, PeerConfig(Fake));
        try {
            c.Call(client);
            ADD_FAILURE() << "accepted";
        } catch (const EFlickrError& e) {
            EXPECT_EQ(e.Error.Code, QString::number(c.Code)) << e.Message().toStdString();
        }
    }

    // The free account's allowance of sets runs out.
    TFlickr free(Fake.ApiKey, Fake.SharedSecret, PeerConfig(Fake));
    ASSERT_TRUE(free.CheckToken(Fake.IssueToken(TFakeFlickr::FreeNsid(), QStringLiteral("write")),
                                QStringLiteral("write")));
    const auto mine = free.Upload(file, QString(), QString(), QString(), QString(), QString(),
                                  QString(), QString(), QString(), QString());
    for (int i = 0; i < 3; ++i) {
        free.PhotosetsCreate(QStringLiteral("Set %1").arg(i), QString(), mine->Id);
    }
    TFlickrPeople me(&free, free.NSID);
    EXPECT_EQ(me.GetSetsRemaining(), 0);
    EXPECT_THROW(free.PhotosetsCreate(QStringLiteral("One more"), QString(), mine->Id),
                 EFlickrError);

    // Counts and pages of 0 and an unknown sort go out as empty fields; an unloaded secret too.
    Fake.ClearLog();
    free.PhotosSearch(TFakeFlickr::ProNsid(), QString(), QString(), QString(), QString(), QString(),
                      QString(), QString(), QString(), QString(), 0, 0, 7);
    TFlickrPhoto bare(&free, mine->Id);
    bare.GetTitle();
    const auto seen = Fake.Requests();
    ASSERT_EQ(seen.size(), 2u);
    for (const char* field : {"per_page", "page", "sort", "tags", "extras"}) {
        EXPECT_TRUE(seen[0].Params.contains(QLatin1String(field))) << field;
        EXPECT_TRUE(seen[0].Params.value(QLatin1String(field)).isEmpty()) << field;
    }
    EXPECT_TRUE(seen[1].Params.contains(QStringLiteral("secret")));
    EXPECT_TRUE(seen[1].Params.value(QStringLiteral("secret")).isEmpty());
}
