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
    return TFlickrConfig::AllAt(QStringLiteral("http://127.0.0.1:1"));
}

}  // namespace

TEST(FlickrSigningTest, PublishedVectorAndTheSortOfEntries) {
    // The vector published with the API, digest as given there.
    TFlickr vector(QStringLiteral("9a0554259914a86fb9e7eb014e4e5d52"),
                   QStringLiteral("000005fab4534d05"), Unreachable());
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
    for (const auto& p : pairs) {
        EXPECT_TRUE(TFlickr::EntryLess(QLatin1String(p.Less), QLatin1String(p.More)))
            << p.Less << " < " << p.More;
        EXPECT_FALSE(TFlickr::EntryLess(QLatin1String(p.More), QLatin1String(p.Less)));
    }
    // The getSizes example: the text signed is the secret and the four entries in this order
    // (digest of "s3cretapi_keyKauth_tokenTmethodflickr.photos.getSizesphoto_id123" by md5sum).
    TFlickr client(QStringLiteral("K"), QStringLiteral("s3cret"), Unreachable());
    EXPECT_EQ(client.SignEntries({QStringLiteral("methodflickr.photos.getSizes"),
                                  QStringLiteral("api_keyK"), QStringLiteral("auth_tokenT"),
                                  QStringLiteral("photo_id123")}),
              QStringLiteral("c77cda41247cb5db9148df9346eb609a"));
}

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
        TFlickr client(QStringLiteral("key"), QStringLiteral("secret"), Unreachable());
        client.Perms = QLatin1String(c.Perms);
        try {
            client.DoRequest(QStringLiteral("flickr.photos.addTags"), {}, c.Level);
            ADD_FAILURE() << "nothing listens there";
        } catch (const EHttpError&) {
            EXPECT_EQ(c.Refusal, nullptr) << "the request was sent";
        } catch (const EFlickrBase& e) {
            ASSERT_NE(c.Refusal, nullptr) << e.Message().toStdString();
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Not enough permissions to run flickr.photos.addTags") +
                          QLatin1String(c.Refusal));
        }
    }
}

TEST(FlickrMultipartTest, BodyBytesAndBoundary) {
    TMsMultiPartFormDataStream body;
    const QString b = body.Boundary();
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
    EXPECT_EQ(empty.Data(), "\r\n--" + empty.Boundary().toLatin1() + "--\r\n");

    // A value holding the boundary makes the body take another one; the value goes intact.
    TMsMultiPartFormDataStream clash;
    const QByteArray sly = "before\r\n--" + clash.Boundary().toLatin1() + "--\r\nafter";
    const QString first = clash.Boundary();
    clash.AddFormField(QStringLiteral("description"), sly);
    clash.PrepareStreamForDispatch();
    EXPECT_NE(clash.Boundary(), first);
    EXPECT_FALSE(sly.contains(clash.Boundary().toLatin1()));
    EXPECT_TRUE(clash.Data().contains("\r\n\r\n" + sly + "\r\n--" + clash.Boundary().toLatin1()));
    EXPECT_TRUE(clash.RequestContentType().endsWith(clash.Boundary()));
}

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
            EXPECT_EQ(error.Response, crlf);
        }
    }
    // Without a failure marker nothing is raised and the error is cleared.
    TFlickrXml reader;
    TFlickrError error{QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("m")};
    reader.GenerateFromXML(QStringLiteral("<rsp stat=\"ok\"></rsp>"), error);
    EXPECT_TRUE(error.Response.isEmpty() && error.Code.isEmpty() && error.Message.isEmpty());
}

TEST(FlickrXmlTest, ReadingContractAndResponseObjects) {
    TFlickr client(QStringLiteral("key"), QStringLiteral("secret"), Unreachable());
    // Normalized text, verbatim CDATA, entities, integers that are not numbers.
    TFlickrPhoto photo(&client, QStringLiteral("2733"));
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
    EXPECT_EQ(photo.Title, QStringLiteral("castle on a hill"));
    EXPECT_EQ(photo.Description, QString()) << "an empty element clears, it does not unset";
    EXPECT_EQ(photo.OwnerLocation, QStringLiteral("Porto & Braga"));
    EXPECT_EQ(photo.LastUpdate, -1);
    EXPECT_EQ(photo.CommentsCount, -1);
    EXPECT_EQ(photo.OriginalSecret, NotLoadedMark) << "absent attribute leaves it unset";
    ASSERT_EQ(photo.Tags->Count(), 2);
    EXPECT_EQ(photo.Tags->GetTag(0)->Raw, QStringLiteral("woo yay"));
    EXPECT_EQ(photo.Tags->GetTag(1)->Raw, QStringLiteral("plain <b>"));
    ASSERT_EQ(photo.Notes->Count(), 1);
    EXPECT_EQ(photo.Notes->GetNote(0)->Text, QStringLiteral(" raw  <i>text</i> "));
    EXPECT_EQ(photo.Notes->GetNote(0)->Y, -1);
    EXPECT_EQ(photo.GetThumbUrl(), QStringLiteral("http://127.0.0.1:1/12/2733_123456abcd_t.jpg"));
    EXPECT_THROW(photo.Tags->GetTag(2), EFlickrBase);

    // Text that is not XML at all is a failure that says so; harmless oddities are read past.
    TFlickrPhotoList list(&client);
    for (const char* text : {"Service temporarily misbehaving <<<<", "", "<html"}) {
        try {
            list.GenerateFromXML(QLatin1String(text), client.LastError);
            ADD_FAILURE() << "read: " << text;
        } catch (const EFlickrBase& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Flickr's answer could not be read"));
        }
    }
    list.GenerateFromXML(
        QStringLiteral("\n\n<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\"><photos "
                       "page=\"1\"><photo id=\"1\" title=\"caf&eacute;&nbsp;bar &amp; more\" />"
                       "<photo id=\"2\" /></photos></rsp>"),
        client.LastError);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetPhoto(0)->Title, QStringLiteral("caf&eacute;\u00a0bar & more"));

    // People: buddy icon addresses and the sets allowance.
    TFlickrPeople person(&client, QStringLiteral("12@N00"));
    person.IconServer = 0;
    EXPECT_EQ(person.GetUrlBuddyIcon(), QStringLiteral("http://127.0.0.1:1/images/buddyicon.jpg"));
    client.Config.FarmHost = QStringLiteral("http://farm{farm}.example");
    person.IconServer = 5;
    person.IconFarm = 1;
    EXPECT_EQ(person.GetUrlBuddyIcon(),
              QStringLiteral("http://farm1.example/5/buddyicons/12@N00.jpg"));
    for (const auto& [text, expected] : std::vector<std::pair<QString, int>>{
             {QStringLiteral("lots"), -1}, {QStringLiteral("3"), 3}, {QStringLiteral("x"), 0}}) {
        person.SetsRemaining = text;
        EXPECT_EQ(person.GetSetsRemaining(), expected) << text.toStdString();
    }
    TFlickrBlog blog;
    EXPECT_TRUE(blog.GetNeedPassword());
    blog.NeedPassword = QStringLiteral("1");
    EXPECT_FALSE(blog.GetNeedPassword());
    blog.NeedPassword = QStringLiteral("0");
    EXPECT_TRUE(blog.GetNeedPassword());
}

TEST(FlickrXmlTest, MembersNotImplementedSendNothing) {
    TFlickr client(QStringLiteral("key"), QStringLiteral("secret"), Unreachable());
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
    out.write("[flickr]\nresthost=http://127.0.0.1:8080/\nApiKey= abc \nSharedSecret=s1\n");
    out.close();
    qputenv("BRONTAIL_FLICKR_SHARED_SECRET", "from-env");
    const TFlickrConfig config = TFlickrConfig::Load(file);
    qunsetenv("BRONTAIL_FLICKR_SHARED_SECRET");
    EXPECT_EQ(config.RestUrl(), QStringLiteral("http://127.0.0.1:8080/services/rest/"));
    EXPECT_EQ(config.ApiKey, QStringLiteral("abc"));
    EXPECT_EQ(config.SharedSecret, QStringLiteral("from-env")) << "the environment wins";
    EXPECT_EQ(config.UploadUrl(), QStringLiteral("https://up.flickr.com/services/upload/"));
    EXPECT_EQ(config.FarmHostOf(3), QStringLiteral("https://farm3.staticflickr.com"));

    const TFlickrConfig none = TFlickrConfig::Load(dir.filePath(QStringLiteral("missing.ini")));
    EXPECT_TRUE(none.ApiKey.isEmpty() && none.SharedSecret.isEmpty()) << "no key is built in";
    EXPECT_EQ(none.AuthUrl(), QStringLiteral("https://www.flickr.com/services/auth/"));

    // The sign-in scheme: OAuth unless "frob" is asked for, in any case.
    EXPECT_EQ(none.AuthScheme, QStringLiteral("oauth"));
    EXPECT_EQ(config.AuthScheme, QStringLiteral("oauth"));
    const struct {
        const char* File;
        const char* Variable;
        const char* Scheme;
    } schemes[] = {{"FROB", nullptr, "frob"},
                   {"frob", "oauth", "oauth"},
                   {"oauth", "Frob", "frob"},
                   {"token", nullptr, "oauth"}};
    for (const auto& c : schemes) {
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
