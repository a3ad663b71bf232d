#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>

#include "flickr/flickrconfig.h"
#include "support/tempdata.h"

// The file the typed Flickr key is kept in.

class SignInDialogsTest : public TTempDataTest {};

// ---------------------------------------------------------------- the keys' file

namespace {

int ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

class ClearKeyVariables {
public:
    ClearKeyVariables() {
        qunsetenv("BRONTAIL_FLICKR_API_KEY");
        qunsetenv("BRONTAIL_FLICKR_SHARED_SECRET");
        qunsetenv("BRONTAIL_FLICKR_REST_HOST");
    }
};

}  // namespace

TEST_F(SignInDialogsTest, SaveKeysKeepsTheRestOfTheFileAndOnlyItsOwnerCanReadIt) {
    const ClearKeyVariables clear;
    const QString file = TFlickrConfig::FileName();
    EXPECT_EQ(file, Data() + QStringLiteral("flickr.ini"));
    WriteBytes(file,
               "; where the program finds Flickr\n"
               "[Flickr]\n"
               "RestHost=http://127.0.0.1:8080\n"
               "# the old key\n"
               "apikey=00000000000000000000000000000000\n"
               "SharedSecret=1111111111111111\n"
               "\n"
               "[Other]\n"
               "Left=as it was\n");
    ::chmod(QFile::encodeName(file).constData(), 0644);
    const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString secret = QStringLiteral("fedcba9876543210");
    QString error;
    ASSERT_TRUE(TFlickrConfig::SaveKeys(file, key, secret, &error)) << error.toStdString();

    const TFlickrConfig config = TFlickrConfig::Load(file);
    EXPECT_EQ(config.ApiKey, key);
    EXPECT_EQ(config.SharedSecret, secret);
    EXPECT_EQ(config.RestHost, QStringLiteral("http://127.0.0.1:8080"));
    const QString text = QString::fromUtf8(ReadBytes(file));
    for (const char* kept :
         {"; where the program finds Flickr\n", "# the old key\n", "\n[Other]\nLeft=as it was\n"}) {
        EXPECT_TRUE(text.contains(QLatin1String(kept))) << kept << "\n" << text.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("0000000000"))) << "the old key is replaced";
    EXPECT_EQ(text.count(QStringLiteral("apikey="), Qt::CaseInsensitive), 1);
    EXPECT_EQ(ModeOf(file), 0600) << "it holds a secret";
    EXPECT_EQ(QDir(Data()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("flickr.ini")})
        << "no temporary file is left";

    // The secret kept elsewhere: no copy stays in the file.
    ASSERT_TRUE(TFlickrConfig::SaveKeys(file, key, QString(), &error)) << error.toStdString();
    EXPECT_FALSE(QString::fromUtf8(ReadBytes(file)).contains(secret));
    EXPECT_EQ(TFlickrConfig::Load(file).ApiKey, key);
    EXPECT_TRUE(TFlickrConfig::Load(file).SharedSecret.isEmpty());

    // No file yet: it is made, with its section, private from the start.
    const QString fresh = Scratch(QStringLiteral("new/flickr.ini"));
    ASSERT_TRUE(TFlickrConfig::SaveKeys(fresh, key, secret, &error)) << error.toStdString();
    EXPECT_EQ(ModeOf(fresh), 0600);
    EXPECT_EQ(TFlickrConfig::Load(fresh).ApiKey, key);
    EXPECT_EQ(TFlickrConfig::Load(fresh).SharedSecret, secret);
}

TEST_F(SignInDialogsTest, SaveKeysIntoAFolderThatCannotBeWrittenSaysWhy) {
    const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString secret = QStringLiteral("fedcba9876543210");
    const QString notAFolder = Scratch(QStringLiteral("plain-file"));
    WriteBytes(notAFolder, "a file, not a folder");
    struct TCase {
        const char* Name;
        QString File;
    };
    std::vector<TCase> cases = {
        {"under a file", notAFolder + QStringLiteral("/flickr.ini")},
        {"in a missing folder", Scratch(QStringLiteral("gone")) + QStringLiteral("/flickr.ini")},
    };
    const QString locked = Scratch(QStringLiteral("locked/x")).section(QLatin1Char('/'), 0, -2);
    WriteBytes(locked + QStringLiteral("/flickr.ini"), "[Flickr]\nRestHost=http://kept\n");
    if (geteuid() != 0) {  // the superuser writes into any folder
        ::chmod(QFile::encodeName(locked).constData(), 0500);
        cases.push_back({"in a read-only folder", locked + QStringLiteral("/flickr.ini")});
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QString error;
        EXPECT_FALSE(TFlickrConfig::SaveKeys(c.File, key, secret, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    ::chmod(QFile::encodeName(locked).constData(), 0700);
    EXPECT_EQ(ReadBytes(locked + QStringLiteral("/flickr.ini")),
              QByteArray("[Flickr]\nRestHost=http://kept\n"))
        << "a failed write leaves the file as it was";
}
