/*
 * Tests how TFlickrUserList reads and writes the users.ini account file through a TTokenVault. The
 * fixture gives each list a vault keyed by token.key in the data folder and by a scratch
 * machine-id file. Two lists built with the same machine name can therefore read each other's
 * protected tokens, and a different name cannot. Each test writes or builds a file, loads or saves
 * it, then checks both the parsed accounts and the exact text on disk: section order, key
 * defaults, protected tokens, file modes, concurrent saves, stripped control characters and the
 * Secrets key.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <thread>
#include <vector>

#include "accounts/engine/FlickrUserList.h"
#include "accounts/engine/tokenvault.h"
#include "support/tempdata.h"

class UserListTest : public TTempDataTest {
protected:
    QString UsersFile() const { return Data() + QStringLiteral("users.ini"); }
    // Writes the id plus a newline to its own scratch file and returns that path, so each distinct
    // id gives the vault a distinct machine identity.
    QString MachineId(const QString& id) {
        const QString path = Scratch(QStringLiteral("machine-id-") + id);
        WriteBytes(path, id.toLatin1() + "\n");
        return path;
    }
    // Every call builds a fresh list and vault over the same key file; only the machine name
    // changes what the vault can unseal, as the m2 case below shows.
    std::unique_ptr<TFlickrUserList> List(const QString& machine = QStringLiteral("m1")) {
        return std::make_unique<TFlickrUserList>(std::make_unique<TTokenVault>(
            Data() + QStringLiteral("token.key"), MachineId(machine)));
    }
    QString FileText() const { return QString::fromUtf8(ReadBytes(UsersFile())); }
};

TEST_F(UserListTest, LoadsSectionsInOrderWithDefaultsAndDropsWhatItCannotUse) {
    // Three USER sections and a Common section in this file order; the second section is in lower
    // case, and the third uses lower-case key names that are read like their mixed-case forms.
    WriteBytes(UsersFile(),
               "[USER11@N00]\nDisplayName=alice\nToken=plain-token-1\nFullName=Alice A\n"
               "NSID=11@N00\nPerms=write\n\n"
               "[user99@N00]\nDisplayName=lower\nNSID=99@N00\n\n"
               "[USER22@N00]\nnsid=22@N00\ntoken=plain-token-2\n\n"
               "[Common]\nlastuser=22@N00\n");
    auto list = List();
    ASSERT_TRUE(list->Load(UsersFile()));
    ASSERT_EQ(list->Count(), 2) << "a section named in lower case is not an account";
    EXPECT_EQ(list->At(0)->DisplayName, QStringLiteral("alice"));
    EXPECT_EQ(list->At(0)->Token, QStringLiteral("plain-token-1")) << "an older plain token";
    // The third section has no DisplayName or Perms, so it loads with the defaults "-" and "none";
    // Index counts only kept accounts, hence 1 rather than 2.
    EXPECT_EQ(list->At(1)->DisplayName, QStringLiteral("-"));
    EXPECT_EQ(list->At(1)->Perms, QStringLiteral("none"));
    EXPECT_EQ(list->At(1)->Index, 1);
    EXPECT_EQ(list->LastUser(), QStringLiteral("22@N00"));
    EXPECT_EQ(list->FindByNSID(QStringLiteral("22@N00")), list->At(1));
    EXPECT_EQ(list->FindByNSID(QStringLiteral("22@n00")), nullptr) << "ids match exactly";

    // Saved: tokens protected, the lower-case section gone, keys in their order.
    ASSERT_TRUE(list->Save(QString()));
    const QString text = FileText();
    EXPECT_FALSE(text.contains(QStringLiteral("plain-token")));
    EXPECT_FALSE(text.contains(QStringLiteral("user99")));
    // Keys are written back in their own case and fixed order, and the plain token is replaced by
    // a BTV1: value.
    EXPECT_TRUE(text.startsWith(QStringLiteral("[USER11@N00]\nDisplayName=alice\nToken=BTV1:")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("\nFullName=Alice A\nNSID=11@N00\nPerms=write\n\n[USER22@N00]\n")));
    // The common section is rewritten as [COMMON] with LastUser, after every account, ending in a
    // blank line.
    EXPECT_TRUE(text.endsWith(QStringLiteral("[COMMON]\nLastUser=22@N00\n\n")));
    // Saving created the vault key file, which must be readable and writable by its owner alone.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(Data() + QStringLiteral("token.key")).constData(), &info),
              0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Read back: the same tokens.
    auto again = List();
    ASSERT_TRUE(again->Load(UsersFile()));
    EXPECT_EQ(again->At(0)->Token, QStringLiteral("plain-token-1"));
    EXPECT_EQ(again->At(1)->Token, QStringLiteral("plain-token-2"));

    // On another machine the protected value is no token: it is taken as it stands.
    auto elsewhere = List(QStringLiteral("m2"));
    ASSERT_TRUE(elsewhere->Load(UsersFile()));
    EXPECT_NE(elsewhere->At(0)->Token, QStringLiteral("plain-token-1"));
    EXPECT_TRUE(elsewhere->At(0)->Token.startsWith(QStringLiteral("BTV1:")));

    // Removing the last user's account leaves no COMMON section.
    again->Remove(1);
    EXPECT_EQ(again->Count(), 1);
    EXPECT_FALSE(FileText().contains(QStringLiteral("COMMON")));
    EXPECT_FALSE(FileText().contains(QStringLiteral("22@N00")));
}

TEST_F(UserListTest, OpenRulesMissingFilesAndUnknownLastUser) {
    TFlickrUserList unopened(std::make_unique<TTokenVault>(Data() + QStringLiteral("k"),
                                                           MachineId(QStringLiteral("m"))));
    // A list that was never loaded has no file name, so both Open with an empty name and Save
    // fail.
    EXPECT_FALSE(unopened.Open(QString()));
    EXPECT_FALSE(unopened.Save(QString())) << "no file to write to";

    auto list = List();
    ASSERT_TRUE(list->Load(UsersFile())) << "a missing file is an empty list";
    EXPECT_EQ(list->Count(), 0);
    // Once a file is loaded, Open keeps that file and ignores the name passed in.
    EXPECT_TRUE(list->Open(QStringLiteral("/elsewhere/ignored.ini")));
    EXPECT_EQ(list->FileName(), UsersFile());

    // LastUser names 9@N00, which has no section in this file.
    WriteBytes(UsersFile(), "[USER1@N00]\nNSID=1@N00\nDisplayName=one\n[COMMON]\nLastUser=9@N00\n");
    ASSERT_TRUE(list->Load(QString()));
    EXPECT_TRUE(list->LastUser().isEmpty()) << "names no stored account";
    // Even when set directly, a last user without an account writes no common section on save.
    list->SetLastUser(QStringLiteral("9@N00"));
    ASSERT_TRUE(list->Save(QString()));
    EXPECT_FALSE(FileText().contains(QStringLiteral("COMMON")));

    // A section without an NSID comes back under the bare name.
    WriteBytes(UsersFile(), "[USERX]\nDisplayName=nobody\n");
    ASSERT_TRUE(list->Load(QString()));
    ASSERT_EQ(list->Count(), 1);
    ASSERT_TRUE(list->Save(QString()));
    EXPECT_TRUE(FileText().startsWith(QStringLiteral("[USER]\nDisplayName=nobody\n")));
}

TEST_F(UserListTest, SavesFromTwoThreadsLeaveAWholeFile) {
    auto list = List();
    ASSERT_TRUE(list->Load(UsersFile()));
    // Twenty accounts give each save a sizeable file; fifty saves from two threads must still
    // leave one whole file that reads back.
    for (int i = 0; i < 20; ++i) {
        auto info = std::make_unique<TFlickrUserInfo>();
        info->NSID = QStringLiteral("%1@N00").arg(i);
        info->DisplayName = QStringLiteral("user %1").arg(i);
        info->Token = QStringLiteral("token-%1").arg(i);
        info->Perms = QStringLiteral("write");
        list->Add(std::move(info));
    }
    list->SetLastUser(QStringLiteral("7@N00"));
    auto saver = [&] {
        for (int n = 0; n < 25; ++n) {
            EXPECT_TRUE(list->Save(QString()));
        }
    };
    std::thread a(saver);
    std::thread b(saver);
    a.join();
    b.join();
    auto reread = List();
    ASSERT_TRUE(reread->Load(UsersFile()));
    ASSERT_EQ(reread->Count(), 20);
    EXPECT_EQ(reread->At(19)->Token, QStringLiteral("token-19"));
    EXPECT_EQ(reread->LastUser(), QStringLiteral("7@N00"));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(UsersFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file that holds the sign-ins is the user's alone";
    // No temporary file named .users* may remain in the data folder after the saves.
    EXPECT_EQ(QDir(Data()).entryList({QStringLiteral(".users*")}, QDir::Files | QDir::Hidden),
              QStringList())
        << "no temporary file left";
}

// Names come from the network: line breaks in them must not write sections or keys.
TEST_F(UserListTest, LineBreaksInNamesCannotPlantAccountsOrKeys) {
    auto list = List();
    ASSERT_TRUE(list->Open(UsersFile()));
    auto info = std::make_unique<TFlickrUserInfo>();
    info->NSID = QStringLiteral("11@N00");
    // The display name hides a section header and two keys behind newlines; the full name carries
    // CR LF and a 0x01 control character.
    info->DisplayName = QStringLiteral("Test\n[USER666@N00]\nToken=planted\nNSID=666@N00");
    info->FullName = QStringLiteral("Full\r\nPerms=delete\x01");
    info->Token = QStringLiteral("real-token");
    info->Perms = QStringLiteral("write");
    list->Add(std::move(info));
    list->SetLastUser(QStringLiteral("11@N00"));
    ASSERT_TRUE(list->Save(QString()));

    auto again = List();
    ASSERT_TRUE(again->Load(UsersFile()));
    ASSERT_EQ(again->Count(), 1) << FileText().toStdString();
    const TFlickrUserInfo* user = again->At(0);
    EXPECT_EQ(user->NSID, QStringLiteral("11@N00"));
    EXPECT_EQ(user->Token, QStringLiteral("real-token"));
    EXPECT_EQ(user->Perms, QStringLiteral("write"));
    // Control characters are dropped rather than escaped, so the injected text stays inside one
    // value line.
    EXPECT_EQ(user->DisplayName, QStringLiteral("Test[USER666@N00]Token=plantedNSID=666@N00"));
    EXPECT_EQ(user->FullName, QStringLiteral("FullPerms=delete"));
    EXPECT_EQ(again->LastUser(), QStringLiteral("11@N00"));
}

// Where an account's secrets are is read like every other key, without regard to case; a
// record kept in the keyring takes no token from the file, and writes none back.
TEST_F(UserListTest, SecretsKeySaysWhereTheTokensAre) {
    // Each case pairs a Secrets line with whether it should mark the record as kept in the
    // keyring.
    struct TCase {
        const char* Line;
        bool InKeyring;
    };
    const std::vector<TCase> cases = {
        {"Secrets=keyring", true},
        {"secrets=KeyRing", true},
        {"Secrets=elsewhere", false},
        {"", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        // Every case writes a stray token and secret first, then the case's Secrets line, or an
        // empty line for the last case.
        WriteBytes(UsersFile(), QByteArray("[USER11@N00]\nNSID=11@N00\nToken=stray-token\n"
                                           "TokenSecret=stray-secret\nScheme=oauth\n") +
                                    c.Line + "\n\n");
        auto list = List();
        ASSERT_TRUE(list->Load(UsersFile()));
        ASSERT_EQ(list->Count(), 1);
        const TFlickrUserInfo* user = list->At(0);
        EXPECT_EQ(user->SecretsInKeyring, c.InKeyring);
        // A keyring record takes no token from the file; any other record takes the stray token,
        // which the save then protects.
        EXPECT_EQ(user->Token, c.InKeyring ? QString() : QStringLiteral("stray-token"));
        ASSERT_TRUE(list->Save(QString()));
        const QString text = FileText();
        EXPECT_FALSE(text.contains(QStringLiteral("stray")));
        EXPECT_EQ(text.contains(QStringLiteral("\nToken=BTV1:")), !c.InKeyring)
            << text.toStdString();
        // Secrets=keyring is written in its own case, after Scheme, and only for keyring records.
        EXPECT_EQ(text.endsWith(QStringLiteral("Scheme=oauth\nSecrets=keyring\n\n")), c.InKeyring)
            << text.toStdString();
    }
}
