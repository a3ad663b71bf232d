/*
 * Tests the Flickr client core without a live service: request signing and the order of signed
 * entries, the permission check that runs before any request, the multipart upload body, reading
 * XML answers into response objects, failure answers, unimplemented calls and configuration
 * loading. Every client is built on a config whose addresses point at a port where nothing
 * listens, so a request that gets past the client's own checks ends in EHttpError, while a refusal
 * made by the client raises another EFlickrBase error. That split is how each test tells "refused"
 * from "sent".
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "flickr/MsMultiPartFormData.h"
#include "flickr/dFlickr.h"
#include "flickr/flickrxml.h"

namespace {

// Nothing listens on port 1: a request that passes the client's own checks fails to connect.
TFlickrConfig Unreachable() {
    // Per the thumbnail and buddy icon checks below, photo addresses built by the client start
    // with this same base.
    return TFlickrConfig::AllAt(QStringLiteral("http://127.0.0.1:1"));
}

}  // namespace

// SignEntries takes entries as name and value run together, sorts them with EntryLess, puts the
// shared secret in front and returns the MD5 digest as lowercase hex.
TEST(FlickrSigningTest, PublishedVectorAndTheSortOfEntries) {
    // The vector published with the API, digest as given there.
    TFlickr vector(QStringLiteral("9a0554259914a86fb9e7eb014e4e5d52"),
                   QStringLiteral("000005fab4534d05"), Unreachable());
    // The entries come in with method first; the sort puts api_key ahead of it before hashing.
    EXPECT_EQ(vector.SignEntries({QStringLiteral("methodflickr.auth.getFrob"),
                                  QStringLiteral("api_key9a0554259914a86fb9e7eb014e4e5d52")}),
              QStringLiteral("8ad70cd3888ce493c8dde4931f7d6bd0"));

    // The order of signed entries: case ignored, the underscore before digits and letters,
    // a string before the longer ones it begins.
    const struct {
        const char* Less;
        const char* More;
    } pairs[] = {{"api_key", "auth_token"},
                 {"auth_token", "method"},
                 {"method", "photo_id"},
                 {"photo_id", "photoset_id"},
                 {"tag_mode", "tags"},
                 {"a_", "a0"},
                 {"a0", "aB"},
                 {"Ab", "ac"},
                 {"title", "titles"},
                 {"is_family", "is_friend"}};
    // Both directions are checked, so EntryLess must be strict: true for Less before More and
    // false the other way. Examples: "Ab" before "ac" because case is ignored; "photo_id" before
    // "photoset_id" and "tag_mode" before "tags" because '_' comes before letters.
    for (const auto& p : pairs) {
        EXPECT_TRUE(TFlickr::EntryLess(QLatin1String(p.Less), QLatin1String(p.More)))
            << p.Less << " < " << p.More;
        EXPECT_FALSE(TFlickr::EntryLess(QLatin1String(p.More), QLatin1String(p.Less)));
    }
    // The getSizes example: the text signed is the secret and the four entries in this order
    // (digest of "s3cretapi_keyKauth_tokenTmethodflickr.photos.getSizesphoto_id123" by md5sum).
    TFlickr client(QStringLiteral("K"), QStringLiteral("s3cret"), Unreachable());
    // Passed in the order method, api_key, auth_token, photo_id; the sort gives api_keyK,
    // auth_tokenT, methodflickr.photos.getSizes, photo_id123, which is the text whose digest is
    // expected.
    EXPECT_EQ(client.SignEntries({QStringLiteral("methodflickr.photos.getSizes"),
                                  QStringLiteral("api_keyK"), QStringLiteral("auth_tokenT"),
                                  QStringLiteral("photo_id123")}),
              QStringLiteral("c77cda41247cb5db9148df9346eb609a"));
}

// Each row pairs the granted Perms text with the level a call asks for. In the rows shown, alRead
// needs "read", alDelete needs "write" or "delete", alWrite needs "delete", while alNone,
// alOptionalRead and an unrecognised word such as "Write" are not refused.
TEST(FlickrSigningTest, PermissionTableDecidesBeforeAnythingIsSent) {
    const struct {
        const char* Perms;
        TFlickrAuthLevel Level;
        const char* Refusal;  // nullptr: passes the test and goes to the network
    } cases[] = {
        {"", alRead, " (read required)"},
        {"read", alRead, nullptr},
        {"", alDelete, " (write required)"},
        {"read", alDelete, " (write required)"},
        {"write", alDelete, nullptr},
        {"read", alWrite, " (delete required)"},
        {"write", alWrite, " (delete required)"},
        {"delete", alWrite, nullptr},
        {"delete", alDelete, nullptr},
        {"", alWrite, " (delete required)"},
        {"", alNone, nullptr},
        {"", alOptionalRead, nullptr},
        {"Write", alDelete, nullptr},  // only the exact words are refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Perms) + " level " + std::to_string(c.Level));
        // A fresh client per row keeps Perms and LastError from one row out of the next.
        TFlickr client(QStringLiteral("key"), QStringLiteral("secret"), Unreachable());
        client.Perms = QLatin1String(c.Perms);
        try {
            client.DoRequest(QStringLiteral("flickr.photos.addTags"), {}, c.Level);
            // Reaching here would mean DoRequest returned even though nothing answers on the port.
            ADD_FAILURE() << "nothing listens there";
        } catch (const EHttpError&) {
            // EHttpError means the permission check let the request through and the connection to
            // port 1 failed.
            EXPECT_EQ(c.Refusal, nullptr) << "the request was sent";
        } catch (const EFlickrBase& e) {
            ASSERT_NE(c.Refusal, nullptr) << e.Message().toStdString();
            // The refusal text is the fixed sentence, the method name and the parenthesised word
            // the table expects.
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Not enough permissions to run flickr.photos.addTags") +
                          QLatin1String(c.Refusal));
        }
    }
}

TEST(FlickrMultipartTest, BodyBytesAndBoundary) {
    TMsMultiPartFormDataStream body;
    const QString b = body.Boundary();
    // 42 characters are 27 dashes followed by 15 digits, as the pattern checks.
    EXPECT_EQ(b.size(), 42);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^-{27}\\d{15}$")).match(b).hasMatch())
        << b.toStdString();
    EXPECT_EQ(body.RequestContentType(), QStringLiteral("multipart/form-data; boundary=") + b);
    body.AddFormField(QStringLiteral("photo_id"), QByteArray("123"));
    body.AddFormField(QStringLiteral("title"), QByteArray());
    QByteArray file("\xFF\xD8 jpeg bytes", 13);
    QBuffer data(&file);
    data.open(QIODevice::ReadOnly);
    body.AddFile(QStringLiteral("photo"), QStringLiteral("a b.jpg"), QString(), data);
    body.PrepareStreamForDispatch();
    const QByteArray d = "--" + b.toLatin1();
    // Each part is a "--" delimiter, CRLF, its headers, a blank line, the value and CRLF; the
    // first delimiter has no CRLF in front. The file part adds a quoted filename and an empty
    // Content-Type because no type was given, and the body ends with the delimiter, "--" and CRLF.
    const QByteArray expected =
        d + "\r\nContent-Disposition: form-data; name=\"photo_id\"\r\n\r\n123" + "\r\n" + d +
        "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\n" + "\r\n" + d +
        "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"a b.jpg\"\r\n"
        "Content-Type: \r\n\r\n" +
        file + "\r\n" + d + "--\r\n";
    EXPECT_EQ(body.Data(), expected);
    EXPECT_TRUE(body.FirstField());

    TMsMultiPartFormDataStream empty;
    empty.PrepareStreamForDispatch();
    // A body with no fields is just CRLF and the closing delimiter.
    EXPECT_EQ(empty.Data(), "\r\n--" + empty.Boundary().toLatin1() + "--\r\n");

    // A value holding the boundary makes the body take another one; the value goes intact.
    TMsMultiPartFormDataStream clash;
    // The value holds the current boundary as a closing delimiter, so sending it unchanged would
    // end the body early.
    const QByteArray sly = "before\r\n--" + clash.Boundary().toLatin1() + "--\r\nafter";
    const QString first = clash.Boundary();
    clash.AddFormField(QStringLiteral("description"), sly);
    clash.PrepareStreamForDispatch();
    // PrepareStreamForDispatch picks a new boundary found in no value; the next checks show the
    // value is kept byte for byte and the content type carries the new boundary.
    EXPECT_NE(clash.Boundary(), first);
    EXPECT_FALSE(sly.contains(clash.Boundary().toLatin1()));
    EXPECT_TRUE(clash.Data().contains("\r\n\r\n" + sly + "\r\n--" + clash.Boundary().toLatin1()));
    EXPECT_TRUE(clash.RequestContentType().endsWith(clash.Boundary()));
}

// Two failure shapes are read: rsp stat="fail" with err code and msg, and an uploader status with
// error and verbose. The exception message is code=message, with either side empty when missing,
// as "98=" and "=" show; a status of "failed" still counts as a failure.
TEST(FlickrXmlTest, FailureAnswersRaiseWithCodeAndMessage) {
    const struct {
        const char* Answer;
        const char* What;
        const char* Code;
        const char* Message;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"fail\">\n"
         "\t<err code=\"96\" msg=\"Invalid signature\" />\n</rsp>\n",
         "96=Invalid signature", "96", "Invalid signature"},
        {"<rsp stat=\"fail\"><err code=\"98\" /></rsp>", "98=", "98", ""},
        {"<uploader>\n<status>fail</status>\n<error>3</error>\n<verbose>General upload "
         "failure</verbose>\n</uploader>",
         "3=General upload failure", "3", "General upload failure"},
        {"<uploader><status>failed</status></uploader>", "=", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TFlickrXml reader;
        TFlickrError error;
        // Preset so the test shows the code is overwritten, even with an empty one.
        error.Code = QStringLiteral("stale");
        try {
            reader.GenerateFromXML(QString::fromUtf8(c.Answer), error);
            ADD_FAILURE() << "no exception";
        } catch (const EFlickrError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.What));
            EXPECT_EQ(error.Code, QLatin1String(c.Code));
            EXPECT_EQ(error.Message, QLatin1String(c.Message));
            QString crlf = QString::fromUtf8(c.Answer);
            crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
            // Response keeps the whole answer with each LF turned into CRLF, so "\n" becomes
            // "\r\n".
            EXPECT_EQ(error.Response, crlf);
        }
    }
    // Without a failure marker nothing is raised and the error is cleared.
    TFlickrXml reader;
    // All three fields start non-empty so the clearing can be seen.
    TFlickrError error{QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("m")};
    reader.GenerateFromXML(QStringLiteral("<rsp stat=\"ok\"></rsp>"), error);
    EXPECT_TRUE(error.Response.isEmpty() && error.Code.isEmpty() && error.Message.isEmpty());
}

TEST(FlickrXmlTest, ReadingContractAndResponseObjects) {
    TFlickr client(QStringLiteral("key"), QStringLiteral("secret"), Unreachable());
    // Normalized text, verbatim CDATA, entities, integers that are not numbers.
    TFlickrPhoto photo(&client, QStringLiteral("2733"));
    // The answer mixes the cases under test: whitespace to collapse, an empty element, an entity,
    // integer fields holding words, an absent attribute and CDATA with spaces.
    photo.GenerateFromXML(
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?><rsp stat=\"ok\">"
            "<photo id=\"2733\" secret=\"123456abcd\" server=\"12\" originalformat=\"png\">"
            "<owner nsid=\"1@N00\" username=\"tester\" location=\"Porto &amp; Braga\" />"
            "<title>\n  castle\t on   a hill \r\n</title><description />"
            "<dates posted=\"1100897479\" lastupdate=\"abc\" />"
            "<comments>x</comments>"
            "<tags><tag id=\"1\" raw=\"woo yay\">wooyay</tag><tag id=\"2\">plain "
            "&lt;b&gt;</tag></tags>"
            "<notes><note id=\"313\" x=\"10\" y=\"ten\" w=\"50\" h=\"50\"><![CDATA[ raw  "
            "<i>text</i> ]]>"
            "</note></notes></photo></rsp>"),
        client.LastError);
    // Runs of spaces, tabs and line breaks become single spaces and the ends are trimmed: "\n
    // castle\t on   a hill \r\n" gives "castle on a hill".
    EXPECT_EQ(photo.Title, QStringLiteral("castle on a hill"));
    EXPECT_EQ(photo.Description, QString()) << "an empty element clears, it does not unset";
    EXPECT_EQ(photo.OwnerLocation, QStringLiteral("Porto & Braga"));
    // Integer fields whose text is not a number, such as "abc", "x" and "ten", read as -1.
    EXPECT_EQ(photo.LastUpdate, -1);
    EXPECT_EQ(photo.CommentsCount, -1);
    EXPECT_EQ(photo.OriginalSecret, NotLoadedMark) << "absent attribute leaves it unset";
    ASSERT_EQ(photo.Tags->Count(), 2);
    EXPECT_EQ(photo.Tags->GetTag(0)->Raw, QStringLiteral("woo yay"));
    EXPECT_EQ(photo.Tags->GetTag(1)->Raw, QStringLiteral("plain <b>"));
    ASSERT_EQ(photo.Notes->Count(), 1);
    // CDATA keeps its spaces and markup exactly, unlike normalised element text.
    EXPECT_EQ(photo.Notes->GetNote(0)->Text, QStringLiteral(" raw  <i>text</i> "));
    EXPECT_EQ(photo.Notes->GetNote(0)->Y, -1);
    // The thumbnail address is base/server/id_secret_t.jpg, here 12/2733_123456abcd_t.jpg.
    EXPECT_EQ(photo.GetThumbUrl(), QStringLiteral("http://127.0.0.1:1/12/2733_123456abcd_t.jpg"));
    // An index past the end raises EFlickrBase instead of returning null.
    EXPECT_THROW(photo.Tags->GetTag(2), EFlickrBase);

    // Text that is not XML at all is a failure that says so; harmless oddities are read past.
    TFlickrPhotoList list(&client);
    // Plain text, an empty answer and a cut-off tag all raise the same "could not be read"
    // message.
    for (const char* text : {"Service temporarily misbehaving <<<<", "", "<html"}) {
        try {
            list.GenerateFromXML(QLatin1String(text), client.LastError);
            ADD_FAILURE() << "read: " << text;
        } catch (const EFlickrBase& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Flickr's answer could not be read"));
        }
    }
    // Leading blank lines before the declaration are read past; in attributes &amp; becomes '&',
    // &nbsp; becomes U+00A0 and the unknown &eacute; stays as written.
    list.GenerateFromXML(
        QStringLiteral("\n\n<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\"><photos "
                       "page=\"1\"><photo id=\"1\" title=\"caf&eacute;&nbsp;bar &amp; more\" />"
                       "<photo id=\"2\" /></photos></rsp>"),
        client.LastError);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetPhoto(0)->Title, QStringLiteral("caf&eacute;\u00a0bar & more"));

    // People: buddy icon addresses and the sets allowance.
    TFlickrPeople person(&client, QStringLiteral("12@N00"));
    // With IconServer 0 the address is the default icon under the base host.
    person.IconServer = 0;
    EXPECT_EQ(person.GetUrlBuddyIcon(), QStringLiteral("http://127.0.0.1:1/images/buddyicon.gif"));
    // "{farm}" in FarmHost is replaced by IconFarm, and the path is IconServer/buddyicons/id.jpg.
    client.Config.FarmHost = QStringLiteral("http://farm{farm}.example");
    person.IconServer = 5;
    person.IconFarm = 1;
    EXPECT_EQ(person.GetUrlBuddyIcon(),
              QStringLiteral("http://farm1.example/5/buddyicons/12@N00.jpg"));
    // GetSetsRemaining gives -1 for "lots", the number for digits and 0 for other text.
    for (const auto& [text, expected] : std::vector<std::pair<QString, int>>{
             {QStringLiteral("lots"), -1}, {QStringLiteral("3"), 3}, {QStringLiteral("x"), 0}}) {
        person.SetsRemaining = text;
        EXPECT_EQ(person.GetSetsRemaining(), expected) << text.toStdString();
    }
    // GetNeedPassword gives true when unset and for "0", and false for "1".
    TFlickrBlog blog;
    EXPECT_TRUE(blog.GetNeedPassword());
    blog.NeedPassword = QStringLiteral("1");
    EXPECT_FALSE(blog.GetNeedPassword());
    blog.NeedPassword = QStringLiteral("0");
    EXPECT_TRUE(blog.GetNeedPassword());
}

// Each member is expected to return false, to put its message in LastError.Response and to leave
// LastError.Code as it was. Because the config points where nothing listens, a network attempt
// would raise instead of returning false.
TEST(FlickrXmlTest, MembersNotImplementedSendNothing) {
    TFlickr client(QStringLiteral("key"), QStringLiteral("secret"), Unreachable());
    // Preset so the test can see that these members leave the code alone.
    client.LastError.Code = QStringLiteral("7");
    const std::vector<std::pair<std::function<bool()>, const char*>> members = {
        {[&] { return client.PhotosGetContext(QStringLiteral("1"), nullptr, nullptr); },
         "Not implemented yet."},
        {[&] { return client.PhotosGetCounts(QString(), QString()); }, "Not implemented yet."},
        {[&] { return client.PhotosGetExif(QStringLiteral("1"), QString()); },
         "Not implemented yet."},
        {[&] { return client.PhotosGetPerms(QStringLiteral("1")); }, "Not implemented yet."},
        {[&] { return client.TagsGetListPhoto(QStringLiteral("1")); }, "Not implemented yet."},
        {[&] { return client.GroupsPoolsGetContext(QStringLiteral("1"), QString()); },
         "Not implemented yet."},
        {[&] { return client.PhotosetsGetContext(QStringLiteral("1"), QString()); },
         "Not implemented."},
    };
    for (const auto& [call, message] : members) {
        EXPECT_FALSE(call()) << message;  // no exception: nothing went to the network
        EXPECT_EQ(client.LastError.Response, QLatin1String(message));
        EXPECT_EQ(client.LastError.Code, QStringLiteral("7"));
    }
}

TEST(FlickrConfigTest, FileThenEnvironmentThenDefaults) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("flickr.ini"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The section is [flickr], a later write uses [Flickr], and key names come in mixed case; the
    // ApiKey value carries spaces that are expected to be trimmed.
    out.write("[flickr]\nresthost=http://127.0.0.1:8080/\nApiKey= abc \nSharedSecret=s1\n");
    out.close();
    // Set before Load and cleared right after, so the variable only affects this one load and not
    // later tests.
    qputenv("BRONTAIL_FLICKR_SHARED_SECRET", "from-env");
    const TFlickrConfig config = TFlickrConfig::Load(file);
    qunsetenv("BRONTAIL_FLICKR_SHARED_SECRET");
    // The REST path is added to the host without doubling the slash after "8080".
    EXPECT_EQ(config.RestUrl(), QStringLiteral("http://127.0.0.1:8080/services/rest/"));
    EXPECT_EQ(config.ApiKey, QStringLiteral("abc"));
    EXPECT_EQ(config.SharedSecret, QStringLiteral("from-env")) << "the environment wins";
    // Keys the file leaves out keep their default addresses; FarmHostOf puts the farm number into
    // the host, here 3.
    EXPECT_EQ(config.UploadUrl(), QStringLiteral("https://up.flickr.com/services/upload/"));
    EXPECT_EQ(config.FarmHostOf(3), QStringLiteral("https://farm3.staticflickr.com"));

    const TFlickrConfig none = TFlickrConfig::Load(dir.filePath(QStringLiteral("missing.ini")));
    // With no file, the key and secret are empty and the default addresses are used.
    EXPECT_TRUE(none.ApiKey.isEmpty() && none.SharedSecret.isEmpty()) << "no key is built in";
    EXPECT_EQ(none.AuthUrl(), QStringLiteral("https://www.flickr.com/services/auth/"));

    // The sign-in scheme: OAuth unless "frob" is asked for, in any case.
    EXPECT_EQ(none.AuthScheme, QStringLiteral("oauth"));
    EXPECT_EQ(config.AuthScheme, QStringLiteral("oauth"));
    // Rows give the file value, an optional environment value and the scheme expected: "frob" in
    // any case selects frob, the environment value wins over the file, and an unknown word such as
    // "token" falls back to oauth.
    const struct {
        const char* File;
        const char* Variable;
        const char* Scheme;
    } schemes[] = {{"FROB", nullptr, "frob"},
                   {"frob", "oauth", "oauth"},
                   {"oauth", "Frob", "frob"},
                   {"token", nullptr, "oauth"}};
    for (const auto& c : schemes) {
        // Truncate replaces the previous row's file, so only this row's AuthScheme is present.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QByteArray("[Flickr]\nAuthScheme=") + c.File + "\n");
        out.close();
        if (c.Variable) {
            qputenv("BRONTAIL_FLICKR_AUTH_SCHEME", c.Variable);
        }
        EXPECT_EQ(TFlickrConfig::Load(file).AuthScheme, QLatin1String(c.Scheme)) << c.File;
        qunsetenv("BRONTAIL_FLICKR_AUTH_SCHEME");
    }
}

namespace {

// A field as an answer left it, beside the text it must hold (a number as its digits).
struct TRead {
    TRead(const QString& got, const char* want) : Got(got), Want(want) {}
    TRead(int got, const char* want) : Got(QString::number(got)), Want(want) {}
    QString Got;
    const char* Want;
};

// Every answer here has stat="ok", so a raised failure would point to a reading fault, not to the
// answer.
void Read(TFlickr& client, TFlickrXml& object, const char* xml) {
    object.GenerateFromXML(QString::fromUtf8(xml), client.LastError);
}

// Compares each field's text with the expected UTF-8 text and labels failures with the group name.
void ExpectRead(const char* what, std::initializer_list<TRead> fields) {
    int i = 0;
    for (const TRead& f : fields) {
        EXPECT_EQ(f.Got, QString::fromUtf8(f.Want)) << what << ", field " << i++;
    }
}

}  // namespace

TEST(FlickrXmlTest, EveryAnswerFillsEachOfItsFields) {
    TFlickr client(QStringLiteral("key"), QStringLiteral("secret"), Unreachable());
    TFlickrPhoto photo(&client, QStringLiteral("7"));
    // One answer that fills every photo attribute and child element, including notes, tags and
    // urls.
    Read(client, photo,
         "<rsp stat=\"ok\"><photo id=\"7\" secret=\"s1\" server=\"9\" isfavorite=\"1\" "
         "license=\"4\" rotation=\"90\" originalsecret=\"os\" originalformat=\"png\">"
         "<owner nsid=\"1@N00\" username=\"u\" realname=\"Real\" location=\"Here\" />"
         "<title>T</title><description>D</description>"
         "<visibility ispublic=\"1\" isfriend=\"0\" isfamily=\"1\" />"
         "<dates posted=\"100\" taken=\"2001-02-03\" takengranularity=\"6\" lastupdate=\"200\" />"
         "<permissions permcomment=\"3\" permaddmeta=\"2\" />"
         "<editability cancomment=\"1\" canaddmeta=\"0\" /><comments>5</comments>"
         "<notes><note id=\"n1\" author=\"a1\" authorname=\"An\" x=\"1\" y=\"2\" w=\"3\" "
         "h=\"4\">Note text</note></notes>"
         "<tags><tag id=\"t1\" author=\"a1\" raw=\"Raw Tag\">rawtag</tag></tags>"
         "<urls><url type=\"photopage\">http://x/photos/7/</url></urls></photo></rsp>");
    ExpectRead("photo", {{photo.Id, "7"},
                         {photo.Secret, "s1"},
                         {photo.Server, "9"},
                         {photo.IsFavorite, "1"},
                         {photo.License, "4"},
                         {photo.Rotation, "90"},
                         {photo.OriginalSecret, "os"},
                         {photo.OriginalFormat, "png"},
                         {photo.OwnerId, "1@N00"},
                         {photo.OwnerUsername, "u"},
                         {photo.OwnerRealname, "Real"},
                         {photo.OwnerLocation, "Here"},
                         {photo.Title, "T"},
                         {photo.Description, "D"},
                         {photo.IsPublic, "1"},
                         {photo.IsFriend, "0"},
                         {photo.IsFamily, "1"},
                         {photo.DatePosted, "100"},
                         {photo.DateTaken, "2001-02-03"},
                         {photo.DateTakenGranularity, "6"},
                         {photo.LastUpdate, "200"},
                         {photo.PermComment, "3"},
                         {photo.PermAddMeta, "2"},
                         {photo.CanComment, "1"},
                         {photo.CanAddMeta, "0"},
                         {photo.CommentsCount, "5"}});
    ASSERT_EQ(photo.Notes->Count(), 1);
    ASSERT_EQ(photo.Tags->Count(), 1);
    ASSERT_EQ(photo.Urls->Count(), 1);
    const TFlickrNote& note = *photo.Notes->GetNote(0);
    const TFlickrTag& tag = *photo.Tags->GetTag(0);
    const TFlickrUrl& url = *photo.Urls->GetUrl(0);
    ExpectRead("photo items", {{note.Id, "n1"},
                               {note.Author, "a1"},
                               {note.AuthorName, "An"},
                               {note.X, "1"},
                               {note.Y, "2"},
                               {note.W, "3"},
                               {note.H, "4"},
                               {note.Text, "Note text"},
                               {tag.Id, "t1"},
                               {tag.Author, "a1"},
                               {tag.Raw, "Raw Tag"},
                               {url.UrlType, "photopage"},
                               {url.Url, "http://x/photos/7/"}});
    // Items read inside the photo take the client as Owner.
    EXPECT_TRUE(note.Owner == &client && tag.Owner == &client && url.Owner == &client);

    TFlickrPhotoList photos(&client);
    // In a photo list, owner_name fills OwnerUsername and date_upload fills DatePosted.
    Read(client, photos,
         "<rsp stat=\"ok\"><photos page=\"2\" pages=\"5\" perpage=\"10\" total=\"42\">"
         "<photo id=\"1\" owner=\"o1\" owner_name=\"On\" secret=\"s\" server=\"3\" title=\"T1\" "
         "ispublic=\"1\" isfriend=\"0\" isfamily=\"1\" license=\"2\" date_upload=\"100\" "
         "date_taken=\"2001-01-01\" isprimary=\"0\" /></photos></rsp>");
    ASSERT_EQ(photos.Count(), 1);
    const TFlickrPhoto& entry = *photos.GetPhoto(0);
    ExpectRead("photo list", {{photos.Page, "2"},
                              {photos.Pages, "5"},
                              {photos.PerPage, "10"},
                              {photos.Total, "42"},
                              {entry.Id, "1"},
                              {entry.OwnerId, "o1"},
                              {entry.OwnerUsername, "On"},
                              {entry.Secret, "s"},
                              {entry.Server, "3"},
                              {entry.Title, "T1"},
                              {entry.IsPublic, "1"},
                              {entry.IsFriend, "0"},
                              {entry.IsFamily, "1"},
                              {entry.License, "2"},
                              {entry.DatePosted, "100"},
                              {entry.DateTaken, "2001-01-01"},
                              {entry.IsPrimary, "0"}});
    TFlickrPhotoList setPage(&client);
    // A set's page uses per_page and a photoset element, where a search uses perpage and photos;
    // both fill the same fields.
    Read(client, setPage,
         "<rsp stat=\"ok\"><photoset id=\"9\" page=\"1\" pages=\"3\" per_page=\"2\" total=\"6\">"
         "<photo id=\"2\" /></photoset></rsp>");
    ExpectRead("set page", {{setPage.Page, "1"},
                            {setPage.Pages, "3"},
                            {setPage.PerPage, "2"},
                            {setPage.Total, "6"},
                            {setPage.GetPhoto(0)->Id, "2"}});

    TFlickrTagList tags(&client);
    // Each tag gets the enclosing who id as Author; a tag without count reads as 0, not -1.
    Read(client, tags,
         "<rsp stat=\"ok\"><who id=\"u1\"><tags><tag count=\"3\" raw=\"A b\">ab</tag>"
         "<tag>plain</tag></tags></who></rsp>");
    ASSERT_EQ(tags.Count(), 2);
    ExpectRead("tag list", {{tags.GetTag(0)->Author, "u1"},
                            {tags.GetTag(0)->Count, "3"},
                            {tags.GetTag(0)->Raw, "A b"},
                            {tags.GetTag(1)->Author, "u1"},
                            {tags.GetTag(1)->Count, "0"},
                            {tags.GetTag(1)->Raw, "plain"}});

    TFlickrSizeList sizes(&client);
    Read(client, sizes,
         "<rsp stat=\"ok\"><sizes><size label=\"Square\" width=\"75\" height=\"70\" "
         "source=\"http://s/1.jpg\" url=\"http://p/1/\" /></sizes></rsp>");
    ASSERT_EQ(sizes.Count(), 1);
    const TFlickrSize& size = *sizes.GetSize(0);
    ExpectRead("sizes", {{size.Label, "Square"},
                         {size.Source, "http://s/1.jpg"},
                         {size.Url, "http://p/1/"},
                         {size.Width, "75"},
                         {size.Height, "70"}});

    TFlickrPhotoset set(&client, NotLoadedMark);
    // The set was made with NotLoadedMark as its id; the answer's id attribute replaces it.
    Read(client, set,
         "<rsp stat=\"ok\"><photoset id=\"5\" owner=\"o\" primary=\"p\" url=\"http://u/\">"
         "<title>ST</title><description>SD</description></photoset></rsp>");
    ExpectRead("set", {{set.Id, "5"},
                       {set.OwnerId, "o"},
                       {set.PrimaryPhotoId, "p"},
                       {set.Url, "http://u/"},
                       {set.Title, "ST"},
                       {set.Description, "SD"}});
    TFlickrPhotosetList sets(&client);
    Read(client, sets,
         "<rsp stat=\"ok\"><photosets><photoset id=\"5\" primary=\"p\"><title>A</title>"
         "<description /></photoset><photoset id=\"6\" primary=\"q\"><title>B</title>"
         "<description>Bd</description></photoset></photosets></rsp>");
    ASSERT_EQ(sets.Count(), 2);
    // An empty description element reads as empty text.
    ExpectRead("set list", {{sets.GetPhotoset(0)->Id, "5"},
                            {sets.GetPhotoset(0)->PrimaryPhotoId, "p"},
                            {sets.GetPhotoset(0)->Title, "A"},
                            {sets.GetPhotoset(0)->Description, ""},
                            {sets.GetPhotoset(1)->Id, "6"},
                            {sets.GetPhotoset(1)->PrimaryPhotoId, "q"},
                            {sets.GetPhotoset(1)->Title, "B"},
                            {sets.GetPhotoset(1)->Description, "Bd"}});
}

TEST(FlickrXmlTest, PeopleGroupsBlogsAndPreferencesFillEachOfTheirFields) {
    TFlickr client(QStringLiteral("key"), QStringLiteral("secret"), Unreachable());
    TFlickrPeople person(&client);
    // Id comes from nsid, so id="x" is ignored.
    Read(client, person,
         "<rsp stat=\"ok\"><person id=\"x\" nsid=\"12@N00\" isadmin=\"0\" ispro=\"1\" "
         "iconserver=\"5\" iconfarm=\"2\"><username>U</username><realname>R</realname>"
         "<location>L</location><photos><firstdate>100</firstdate>"
         "<firstdatetaken>2001</firstdatetaken><count>7</count></photos></person></rsp>");
    ExpectRead("person", {{person.Id, "12@N00"},
                          {person.IsAdmin, "0"},
                          {person.IsPro, "1"},
                          {person.IconServer, "5"},
                          {person.IconFarm, "2"},
                          {person.Username, "U"},
                          {person.Realname, "R"},
                          {person.Location, "L"},
                          {person.PhotosFirstDate, "100"},
                          {person.PhotosFirstDateTaken, "2001"},
                          {person.PhotosCount, "7"}});
    TFlickrPeople status(&client);
    // The upload status uses a user element whose id fills Id; an empty count element reads as -1.
    Read(client, status,
         "<rsp stat=\"ok\"><user id=\"13@N00\" ispro=\"0\"><username>V</username>"
         "<bandwidth maxkb=\"100\" usedkb=\"40\" remainingkb=\"60\" /><filesize maxkb=\"10\" />"
         "<sets remaining=\"lots\" /><photos><count /></photos></user></rsp>");
    ExpectRead("upload status", {{status.Id, "13@N00"},
                                 {status.IsPro, "0"},
                                 {status.Username, "V"},
                                 {status.BandwidthMaxKB, "100"},
                                 {status.BandwidthUsedKB, "40"},
                                 {status.BandwidthRemainingKB, "60"},
                                 {status.FileMaxKB, "10"},
                                 {status.SetsRemaining, "lots"},
                                 {status.PhotosCount, "-1"}});
    TFlickrPeopleList people(&client);
    // Both contact and user elements become entries, and an entry's own text goes to ElementText.
    Read(client, people,
         "<rsp stat=\"ok\"><contacts><contact nsid=\"1\" username=\"a\" realname=\"A\" "
         "online=\"2\">hello</contact><user nsid=\"2\" username=\"b\" /></contacts></rsp>");
    ASSERT_EQ(people.Count(), 2);
    ExpectRead("people", {{people.GetPeople(0)->Id, "1"},
                          {people.GetPeople(0)->Username, "a"},
                          {people.GetPeople(0)->Realname, "A"},
                          {people.GetPeople(0)->Online, "2"},
                          {people.GetPeople(0)->ElementText, "hello"},
                          {people.GetPeople(1)->Id, "2"},
                          {people.GetPeople(1)->Username, "b"},
                          {people.GetPeople(1)->ElementText, ""}});
    // A missing realname attribute leaves the field at NotLoadedMark, not empty.
    EXPECT_EQ(people.GetPeople(1)->Realname, NotLoadedMark);

    TFlickrPrefs prefs(&client);
    Read(client, prefs,
         "<rsp stat=\"ok\"><person nsid=\"x\" content_type=\"2\" safety_level=\"3\" "
         "privacy=\"4\" hidden=\"1\" /></rsp>");
    ExpectRead("prefs", {{prefs.ContentType, "2"},
                         {prefs.SafetyLevel, "3"},
                         {prefs.Privacy, "4"},
                         {prefs.Hidden, "1"}});

    TFlickrGroup group(&client);
    Read(client, group,
         "<rsp stat=\"ok\"><group id=\"g1\"><name>G</name><members>3</members>"
         "<online>1</online><privacy>3</privacy><chatid>c1</chatid><chatcount /></group></rsp>");
    // An empty chatcount element reads as -1.
    ExpectRead("group", {{group.Id, "g1"},
                         {group.Name, "G"},
                         {group.Members, "3"},
                         {group.Online, "1"},
                         {group.Privacy, "3"},
                         {group.ChatId, "c1"},
                         {group.ChatCount, "-1"}});
    TFlickrGroupList groups(&client);
    // A subcat element becomes a category, kept apart from groups.
    Read(client, groups,
         "<rsp stat=\"ok\"><groups><subcat id=\"72\" name=\"Photography\" count=\"1\" />"
         "<group nsid=\"g1\" id=\"g2\" name=\"G\" members=\"3\" online=\"1\" privacy=\"2\" "
         "chatnsid=\"c\" inchat=\"4\" admin=\"0\" photos=\"9\" /></groups></rsp>");
    ASSERT_EQ(groups.GroupCatCount(), 1);
    ASSERT_EQ(groups.GroupCount(), 1);
    const TFlickrGroup& listed = *groups.GetGroup(0);
    // A listed group's Id comes from id, not nsid; chatnsid fills ChatId, inchat fills ChatCount
    // and photos fills PhotoCount.
    ExpectRead("group list", {{groups.GetGroupCat(0)->Id, "72"},
                              {groups.GetGroupCat(0)->Name, "Photography"},
                              {groups.GetGroupCat(0)->Count, "1"},
                              {listed.Id, "g2"},
                              {listed.Name, "G"},
                              {listed.Members, "3"},
                              {listed.Online, "1"},
                              {listed.Privacy, "2"},
                              {listed.ChatId, "c"},
                              {listed.ChatCount, "4"},
                              {listed.Admin, "0"},
                              {listed.PhotoCount, "9"}});

    TFlickrBloglist blogs(&client);
    Read(client, blogs,
         "<rsp stat=\"ok\"><blogs><blog id=\"73\" name=\"B\" url=\"http://b/\" "
         "needpassword=\"1\" /></blogs></rsp>");
    ASSERT_EQ(blogs.Count(), 1);
    ExpectRead("blogs", {{blogs.GetBlog(0)->Id, "73"},
                         {blogs.GetBlog(0)->Name, "B"},
                         {blogs.GetBlog(0)->Url, "http://b/"},
                         {blogs.GetBlog(0)->NeedPassword, "1"}});
    // Blogs read from a list take the client as Owner.
    EXPECT_EQ(blogs.GetBlog(0)->Owner, &client);
}
