/*
 * Tests where Flickr sign-in secrets end up when the keyring answers, when it refuses and when
 * there is none. All three fixtures build on SecretTestBase. It gives each test a temp data
 * folder, the users.ini and secrets.ini paths in it, and a TTokenVault keyed by a machine-id file
 * of the test's own. SecretStoreTest and SecretRefusalTest run only when BRONTAIL_TEST_KEYRING
 * names the matching prepared keyring. SecretFallbackTest points the session bus at a socket
 * nothing answers on, so TKeyringStore finds no keyring. A typical test calls List(), adds
 * accounts, calls StoreSecrets or StoreApiSecret, then Save. It checks the bytes on disk, then
 * reloads with a fresh List() and reads back with FetchSecrets or FetchApiSecret.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cstring>
#include <thread>

#include "accounts/engine/FlickrUserList.h"
#include "accounts/engine/flickrsession.h"
#include "accounts/engine/keyringstore.h"
#include "accounts/engine/tokenvault.h"
#include "accounts/engine/vaultfilestore.h"
#include "core/workerjob.h"
#include "fakeflickr.h"
#include "flickr/dFlickr.h"
#include "support/flickrwindow.h"
#include "support/tempdata.h"

namespace {

// Fixed values that the tests search for verbatim in written files, so each must be distinctive
// enough never to occur by chance in the file's other text.
const QString kToken = QStringLiteral("72157720000000001-a1b2c3d4e5f60718");
const QString kTokenSecret = QStringLiteral("9f8bb4d2c7fac03f");
const QString kApiSecret = QStringLiteral("0123456789abcdef");

// The account a sign-in hands over.
std::unique_ptr<TFlickrUserInfo> SignedIn(const QString& nsid, const QString& token,
                                          const QString& secret) {
    auto info = std::make_unique<TFlickrUserInfo>();
    info->NSID = nsid;
    info->DisplayName = QStringLiteral("walker ") + nsid;
    info->FullName = QStringLiteral("Ann Walker");
    info->Perms = QStringLiteral("write");
    info->Token = token;
    info->TokenSecret = secret;
    // An empty secret stands for a frob-era account, which has a token but no token secret and so
    // gets no scheme; the second account in StoredSecretsStayOutOfUsersFileAndComeBackAfterLoad is
    // one.
    info->Scheme = secret.isEmpty() ? QString() : QStringLiteral("oauth");
    return info;
}

}  // namespace

// What every secret test shares: a temp data folder, users.ini in it and a machine id of its
// own for the token vault.
class SecretTestBase : public TTempDataTest {
protected:
    // Both names are appended to Data() directly, so Data() is expected to end with a separator.
    QString UsersFile() const { return Data() + QStringLiteral("users.ini"); }
    QString SecretsFile() const { return Data() + QStringLiteral("secrets.ini"); }
    // Writes the id and a newline to a scratch file named after the id, so two ids give two files
    // and two vaults that cannot read each other's values, as ApiSecretGoesToAProtectedFile
    // checks.
    QString MachineIdFile(const QString& id) {
        const QString path = Scratch(QStringLiteral("machine-id-") + id);
        WriteBytes(path, id.toLatin1() + "\n");
        return path;
    }
    // Every vault made in one test shares token.key in the data folder, so a later Vault() with
    // the same machine id can unprotect what an earlier one protected.
    std::unique_ptr<TTokenVault> Vault(const QString& machine = QStringLiteral("m1")) {
        return std::make_unique<TTokenVault>(Data() + QStringLiteral("token.key"),
                                             MachineIdFile(machine));
    }
    // A fresh list loaded from users.ini each time it is called; Load must succeed even when no
    // users.ini exists yet, since several tests call List() before anything is saved.
    std::unique_ptr<TFlickrUserList> List(const QString& machine = QStringLiteral("m1")) {
        auto list = std::make_unique<TFlickrUserList>(Vault(machine));
        EXPECT_TRUE(list->Load(UsersFile()));
        return list;
    }
    QByteArray FileBytes(const QString& path) const { return ReadBytes(path); }
    // None of the values, nor anything the vault protected, is in the file.
    void ExpectNoSecretIn(const QString& path, const QStringList& values) const {
        const QByteArray bytes = FileBytes(path);
        for (const QString& value : values) {
            EXPECT_FALSE(bytes.contains(value.toUtf8())) << path.toStdString();
        }
        // BTV1: marks a value the vault wrapped, and no Token= or TokenSecret= line may appear at
        // all, so the check fails whether a secret went out raw or wrapped.
        EXPECT_FALSE(bytes.contains("BTV1:")) << bytes.toStdString();
        EXPECT_FALSE(bytes.contains("Token=")) << bytes.toStdString();
        EXPECT_FALSE(bytes.contains("TokenSecret=")) << bytes.toStdString();
    }
};

// Against a real keyring: GNOME Keyring in a private D-Bus session, started by
// scripts/run-with-keyring.sh (the keyring_session test).
class SecretStoreTest : public SecretTestBase {
protected:
    // The skip comes before TTempDataTest::SetUp, so a skipped test makes no temp folder;
    // Answers() then probes the keyring, and the assertion stops the test rather than letting
    // every later step quietly fall back to the file.
    void SetUp() override {
        if (qEnvironmentVariable("BRONTAIL_TEST_KEYRING") != QLatin1String("unlocked")) {
            GTEST_SKIP() << "needs the private keyring of the keyring_unlocked test "
                            "(scripts/run-with-keyring.sh)";
        }
        TTempDataTest::SetUp();
        ASSERT_TRUE(TKeyringStore().Answers()) << "the private keyring does not answer";
    }
};

TEST_F(SecretStoreTest, WritesReadsBackOverwritesAndRemoves) {
    struct TCase {
        QString Key;
        QString Secret;
    };
    // The keys cover the three names the list uses, a key full of ini-like characters (=, ], a
    // newline and [USER) that must stay one opaque name, non-ASCII text with a tab, and a
    // 4000-character value.
    const std::vector<TCase> cases = {
        {TSecretStore::TokenKey(QStringLiteral("12037949754@N01")), kToken},
        {TSecretStore::TokenSecretKey(QStringLiteral("12037949754@N01")), kTokenSecret},
        {TSecretStore::ApiSecretKey(), kApiSecret},
        {QStringLiteral("odd key = ]\n[USER"), QStringLiteral("ünïcødé and spaces\tand = signs")},
        {QStringLiteral("long"), QString(4000, QLatin1Char('x'))},
    };
    TKeyringStore store;
    EXPECT_EQ(store.Where(), QStringLiteral("the desktop keyring"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key.toStdString());
        QString why;
        ASSERT_TRUE(store.Write(c.Key, c.Secret, &why)) << why.toStdString();
        EXPECT_EQ(store.Read(c.Key, &why), c.Secret) << why.toStdString();
    }
    // Each entry is its own: overwriting one leaves the others.
    QString why;
    ASSERT_TRUE(store.Write(cases[0].Key, QStringLiteral("newer"), &why));
    EXPECT_EQ(store.Read(cases[0].Key, &why), QStringLiteral("newer"));
    EXPECT_EQ(store.Read(cases[1].Key, &why), cases[1].Secret);
    // Another service name sees none of them.
    TKeyringStore other(QStringLiteral("Another program"));
    // A store made with another service name finds nothing, so entries are scoped by the name
    // given to the constructor.
    EXPECT_EQ(other.Read(cases[1].Key, &why), std::nullopt);

    // Each entry is removed twice: Read on a missing entry returns nullopt and fills why, and a
    // second Remove still reports success.
    for (const TCase& c : cases) {
        EXPECT_TRUE(store.Remove(c.Key));
        why.clear();
        EXPECT_EQ(store.Read(c.Key, &why), std::nullopt);
        EXPECT_FALSE(why.isEmpty());
        EXPECT_TRUE(store.Remove(c.Key)) << "removing what is gone is no failure";
    }
}

TEST_F(SecretStoreTest, StoredSecretsStayOutOfUsersFileAndComeBackAfterLoad) {
    auto list = List();
    TFlickrUserInfo* user = list->Add(SignedIn(QStringLiteral("11@N00"), kToken, kTokenSecret));
    // This account has a token and no secret, and is added second, so At(1) below is this account:
    // Add keeps insertion order.
    list->Add(SignedIn(QStringLiteral("22@N00"), QStringLiteral("frob-era-token-22"), QString()));
    list->SetLastUser(QStringLiteral("11@N00"));
    QString why;
    ASSERT_TRUE(list->StoreSecrets(*user, &why)) << why.toStdString();
    ASSERT_TRUE(list->StoreSecrets(*list->At(1), &why)) << why.toStdString();
    EXPECT_TRUE(user->SecretsInKeyring);
    EXPECT_EQ(user->Token, kToken) << "the signed-in account keeps using its token";
    // An empty name saves back to the file that Load opened.
    ASSERT_TRUE(list->Save(QString()));

    ExpectNoSecretIn(UsersFile(), {kToken, kTokenSecret, QStringLiteral("frob-era-token-22")});
    const QString text = QString::fromUtf8(FileBytes(UsersFile()));
    // Expected text: keys sorted within each section, the token lines replaced by the
    // Secrets=keyring marker, a blank line after each section, and [COMMON] last.
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("[USER11@N00]\nDisplayName=walker 11@N00\nFullName=Ann Walker\nNSID=11@N00\n"
                       "Perms=write\nScheme=oauth\nSecrets=keyring\n\n[USER22@N00]\n")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("[COMMON]\nLastUser=11@N00\n\n")));
    EXPECT_TRUE(list->TakeFallbackNotice().isEmpty()) << "nothing went to a file";
    EXPECT_FALSE(QFile::exists(SecretsFile()));

    // The reloaded list knows only the marker; the secrets come back through FetchSecrets, which
    // asks the keyring.
    auto again = List();
    ASSERT_EQ(again->Count(), 2);
    TFlickrUserInfo* loaded = again->At(0);
    EXPECT_TRUE(loaded->SecretsInKeyring);
    EXPECT_TRUE(loaded->Token.isEmpty()) << "Load asks no keyring";
    ASSERT_TRUE(again->FetchSecrets(*loaded, &why)) << why.toStdString();
    EXPECT_EQ(loaded->Token, kToken);
    EXPECT_EQ(loaded->TokenSecret, kTokenSecret);
    ASSERT_TRUE(again->FetchSecrets(*again->At(1), &why)) << why.toStdString();
    EXPECT_EQ(again->At(1)->Token, QStringLiteral("frob-era-token-22"));
    EXPECT_TRUE(again->At(1)->TokenSecret.isEmpty());

    // Removing an account takes its entries out of the keyring, not only out of the file.
    again->Remove(0);
    TKeyringStore store;
    EXPECT_EQ(store.Read(TSecretStore::TokenKey(QStringLiteral("11@N00")), &why), std::nullopt);
    EXPECT_EQ(store.Read(TSecretStore::TokenSecretKey(QStringLiteral("11@N00")), &why),
              std::nullopt);
    // At(0) is now the former second account, 22@N00. ForgetSecrets clears its entries while it
    // stays in the list, after which FetchSecrets fails with a reason.
    EXPECT_TRUE(again->ForgetSecrets(*again->At(0)));
    EXPECT_EQ(store.Read(TSecretStore::TokenKey(QStringLiteral("22@N00")), &why), std::nullopt);
    EXPECT_FALSE(again->FetchSecrets(*again->At(0), &why));
    EXPECT_FALSE(why.isEmpty());
}

// Records written before the keyring keep working and move there at their next sign-in.
TEST_F(SecretStoreTest, OlderRecordsMoveToTheKeyringAtTheirNextSignIn) {
    struct TCase {
        const char* Name;
        QByteArray File;  // empty: written protected by the vault, as earlier versions did
    };
    const std::vector<TCase> cases = {
        {"protected", QByteArray()},
        {"plain", "[USER11@N00]\nDisplayName=walker\nToken=" + kToken.toUtf8() +
                      "\nFullName=Ann Walker\nNSID=11@N00\nPerms=write\nTokenSecret=" +
                      kTokenSecret.toUtf8() + "\nScheme=oauth\n\n"},
    };
    // Each case leaves users.ini in the old format, then checks that loading works and that the
    // next StoreSecrets moves the secrets to the keyring.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.File.isEmpty()) {
            // An earlier version's save: no keyring involved.
            TFlickrUserList old(Vault());
            ASSERT_TRUE(old.Open(UsersFile()));
            old.Add(SignedIn(QStringLiteral("11@N00"), kToken, kTokenSecret));
            ASSERT_TRUE(old.Save(QString()));
            // Token=BTV1: shows the older save kept the token in users.ini, wrapped by the vault.
            ASSERT_TRUE(FileBytes(UsersFile()).contains("Token=BTV1:"));
        } else {
            WriteBytes(UsersFile(), c.File);
        }
        auto list = List();
        ASSERT_EQ(list->Count(), 1);
        TFlickrUserInfo* user = list->At(0);
        // Both old formats load with SecretsInKeyring false and the token already in memory, so no
        // keyring is needed to sign in with them.
        EXPECT_FALSE(user->SecretsInKeyring);
        EXPECT_EQ(user->Token, kToken);
        QString why;
        ASSERT_TRUE(list->FetchSecrets(*user, &why)) << "the file's token is the sign-in";
        EXPECT_EQ(user->TokenSecret, kTokenSecret);

        // StoreSecrets moves the record; after Save the file holds neither the raw values nor the
        // wrapped ones.
        ASSERT_TRUE(list->StoreSecrets(*user, &why)) << why.toStdString();
        ASSERT_TRUE(list->Save(QString()));
        ExpectNoSecretIn(UsersFile(), {kToken, kTokenSecret});

        auto again = List();
        ASSERT_TRUE(again->FetchSecrets(*again->At(0), &why)) << why.toStdString();
        EXPECT_EQ(again->At(0)->Token, kToken);
        EXPECT_EQ(again->At(0)->TokenSecret, kTokenSecret);
        // The keyring entries and the file are both cleared, so the next case starts from no
        // users.ini and no stored token.
        ASSERT_TRUE(again->ForgetSecrets(*again->At(0)));
        QFile::remove(UsersFile());
    }
}

TEST_F(SecretStoreTest, ApiSecretRoundTrip) {
    auto list = List();
    QString why;
    ASSERT_TRUE(list->StoreApiSecret(kApiSecret, &why)) << why.toStdString();
    // A fresh List() shows the value came back from the keyring, not from the first list's memory.
    EXPECT_EQ(List()->FetchApiSecret(&why), kApiSecret) << why.toStdString();
    EXPECT_EQ(TKeyringStore().Read(TSecretStore::ApiSecretKey(), &why), kApiSecret);
    // With the keyring answering, no secrets.ini is made.
    EXPECT_FALSE(QFile::exists(SecretsFile()));
    ASSERT_TRUE(list->Save(QString()));
    EXPECT_FALSE(FileBytes(UsersFile()).contains(kApiSecret.toUtf8()));
    EXPECT_TRUE(list->TakeFallbackNotice().isEmpty());
    // Once the keyring entry is gone, a fresh list finds no API secret anywhere.
    EXPECT_TRUE(TKeyringStore().Remove(TSecretStore::ApiSecretKey()));
    EXPECT_EQ(List()->FetchApiSecret(&why), std::nullopt);
}

// The sign-in worker calls the keyring from threads that come and go, with and without an
// event loop, and more than one at a time.
TEST_F(SecretStoreTest, WorksFromWorkerThreads) {
    // Each round trip makes its own TKeyringStore on the thread that runs it. It succeeds only if
    // write, read, remove and the read after remove all behave.
    auto roundTrip = [](const QString& key, const QString& secret) {
        TKeyringStore store;
        QString why;
        return store.Write(key, secret, &why) && store.Read(key, &why) == secret &&
               store.Remove(key) && !store.Read(key, &why);
    };
    // One QThread after another: each ends before the next starts.
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // ok is written on the worker thread and read only after wait() returns, which orders the
        // two accesses.
        std::unique_ptr<QThread> thread(QThread::create([&] {
            ok = roundTrip(QStringLiteral("qthread-%1").arg(i), QStringLiteral("secret %1").arg(i));
        }));
        thread->start();
        // A bounded wait, so a hung keyring call fails the test instead of blocking the suite.
        ASSERT_TRUE(thread->wait(std::chrono::seconds(90)));
        EXPECT_TRUE(ok) << "QThread worker " << i;
    }

    // The job worker the sign-in runs on, with the window's thread free meanwhile.
    TWorkerJob job;
    bool jobOk = false;
    QEventLoop loop;
    // Start takes the work and a second callable; the second quits the local loop, so this thread
    // keeps handling events while the job runs.
    ASSERT_TRUE(
        job.Start([&] { jobOk = roundTrip(QStringLiteral("job"), QStringLiteral("job secret")); },
                  [&] { loop.quit(); }));
    loop.exec();
    EXPECT_TRUE(jobOk);

    // Several plain threads at once, each with an account of its own.
    auto list = List();
    for (int i = 0; i < 4; ++i) {
        // The pattern repeats the index, giving NSIDs 0@N00, 1@N01, 2@N02 and 3@N03.
        list->Add(SignedIn(QStringLiteral("%1@N0%1").arg(i), QStringLiteral("token-%1").arg(i),
                           QStringLiteral("secret-%1").arg(i)));
    }
    std::vector<std::thread> threads;
    // vector<int> rather than vector<bool>: each thread writes its own slot, and vector<bool>
    // packs slots into shared words, so concurrent writes to them would race.
    std::vector<int> stored(4, 0);
    for (int i = 0; i < 4; ++i) {
        // Each thread touches only its own account and its own slot of stored; the list itself is
        // shared by all four.
        threads.emplace_back([&, i] {
            QString why;
            stored[static_cast<size_t>(i)] = list->StoreSecrets(*list->At(i), &why) ? 1 : 0;
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // The joins above make every thread's write to stored visible here.
    EXPECT_EQ(stored, std::vector<int>(4, 1));
    ASSERT_TRUE(list->Save(QString()));
    auto again = List();
    for (int i = 0; i < 4; ++i) {
        QString why;
        ASSERT_TRUE(again->FetchSecrets(*again->At(i), &why)) << why.toStdString();
        EXPECT_EQ(again->At(i)->Token, QStringLiteral("token-%1").arg(i));
        EXPECT_EQ(again->At(i)->TokenSecret, QStringLiteral("secret-%1").arg(i));
        EXPECT_TRUE(again->ForgetSecrets(*again->At(i)));
    }
}

// A keyring that answers but keeps nothing: GNOME Keyring with no keyring made yet and no
// display to ask the user on, as on a headless session. Started by scripts/run-with-keyring.sh
// (the keyring_refusing test).
class SecretRefusalTest : public SecretTestBase {
protected:
    // Same gate as SecretStoreTest, but for the keyring that answers and then refuses to keep
    // anything.
    void SetUp() override {
        if (qEnvironmentVariable("BRONTAIL_TEST_KEYRING") != QLatin1String("refusing")) {
            GTEST_SKIP() << "needs the private keyring of the keyring_refusing test "
                            "(scripts/run-with-keyring.sh)";
        }
        TTempDataTest::SetUp();
        ASSERT_TRUE(TKeyringStore().Answers()) << "the private keyring does not answer";
    }
};

TEST_F(SecretRefusalTest, RefusedSecretsStayInTheEncryptedFile) {
    QString why;
    // The keyring itself refuses the write and says so in why, with a fixed opening phrase.
    EXPECT_FALSE(TKeyringStore().Write(QStringLiteral("k"), QStringLiteral("v"), &why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("The desktop keyring refused"))) << why.toStdString();

    auto list = List();
    TFlickrUserInfo* user = list->Add(SignedIn(QStringLiteral("11@N00"), kToken, kTokenSecret));
    // StoreSecrets still succeeds: the refusal sends the secrets to the vault-wrapped file, which
    // shows in SecretsInKeyring staying false.
    ASSERT_TRUE(list->StoreSecrets(*user, &why)) << why.toStdString();
    EXPECT_FALSE(user->SecretsInKeyring);
    ASSERT_TRUE(list->StoreApiSecret(kApiSecret, &why)) << why.toStdString();
    ASSERT_TRUE(list->Save(QString()));
    // The notice names the folder users.ini is in and is handed out only once; the next take is
    // empty.
    EXPECT_EQ(list->TakeFallbackNotice(),
              QStringLiteral("No desktop keyring answered, so your Flickr sign-in is kept "
                             "encrypted in the program's folder instead: %1")
                  .arg(QFileInfo(UsersFile()).absolutePath()));
    EXPECT_TRUE(list->TakeFallbackNotice().isEmpty());

    const QByteArray users = FileBytes(UsersFile());
    EXPECT_FALSE(users.contains(kToken.toUtf8()));
    EXPECT_FALSE(users.contains(kTokenSecret.toUtf8()));
    EXPECT_TRUE(users.contains("\nToken=BTV1:")) << users.toStdString();
    // The API secret went to secrets.ini, wrapped, not to users.ini.
    EXPECT_FALSE(FileBytes(SecretsFile()).contains(kApiSecret.toUtf8()));

    auto again = List();
    ASSERT_TRUE(again->FetchSecrets(*again->At(0), &why)) << why.toStdString();
    EXPECT_EQ(again->At(0)->Token, kToken);
    EXPECT_EQ(again->At(0)->TokenSecret, kTokenSecret);
    EXPECT_EQ(again->FetchApiSecret(&why), kApiSecret) << why.toStdString();
}

// No keyring: the session bus is missing or dead, so the secrets go to the encrypted file.
class SecretFallbackTest : public SecretTestBase {
protected:
    // The old values are kept so TearDown can put them back; XDG_RUNTIME_DIR is moved to the temp
    // root, so no bus is found in the usual runtime folder either.
    void SetUp() override {
        TTempDataTest::SetUp();
        FOldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
        // A socket that once listened and is closed now: the address of a bus that is gone.
        const QString dead = Scratch(QStringLiteral("bus"));
        DeadSocket(dead);
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(dead));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRoot.path()));
    }
    void TearDown() override {
        Restore("DBUS_SESSION_BUS_ADDRESS", FOldBus);
        Restore("XDG_RUNTIME_DIR", FOldRuntime);
        TTempDataTest::TearDown();
    }
    // An empty saved value is taken as unset, so a variable that was set but empty comes back
    // unset.
    static void Restore(const char* name, const QByteArray& value) {
        if (value.isEmpty()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    // Binds and listens on a Unix socket, then closes it. The socket file stays on disk with
    // nothing behind it, so a connect is refused rather than finding no file.
    static void DeadSocket(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        // sun_path needs room for the name and its terminating zero, which the value-initialised
        // address already holds.
        ASSERT_LT(static_cast<size_t>(name.size()), sizeof(where.sun_path));
        std::memcpy(where.sun_path, name.constData(), static_cast<size_t>(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof(where)), 0);
        ASSERT_EQ(::listen(fd, 1), 0);
        ::close(fd);
    }

    // The environment as it was before SetUp changed it.
    QByteArray FOldBus;
    QByteArray FOldRuntime;
};

TEST_F(SecretFallbackTest, NoBusMeansNoKeyring) {
    struct TCase {
        const char* Name;
        QByteArray Address;  // empty: not set at all
    };
    // The dead-socket address that SetUp put in the environment.
    const QByteArray dead = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::vector<TCase> cases = {
        {"a closed socket", dead},
        {"a socket that is not there",
         "unix:path=" + QFile::encodeName(FRoot.path()) + "/nowhere,guid=0123"},
        {"no address and no bus in the runtime folder", QByteArray()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Restore sets or unsets the variable for each case; TearDown puts back the value from
        // before the test.
        Restore("DBUS_SESSION_BUS_ADDRESS", c.Address);
        TKeyringStore store;
        EXPECT_FALSE(store.Answers());
        QString why;
        // Write fails with a reason and Read finds nothing, just as with a refusing keyring.
        EXPECT_FALSE(store.Write(QStringLiteral("k"), QStringLiteral("v"), &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(store.Read(QStringLiteral("k"), &why), std::nullopt);
    }
}

// A bus that takes the connection and then says nothing: the probe's time limit ends the wait,
// and the keyring counts as none for the rest of the process.
TEST_F(SecretFallbackTest, ABusThatNeverAnswersCountsAsNoKeyring) {
    // A socket that listens but is never accepted: a connect completes into the backlog of up to
    // 8, yet no reply ever comes back.
    const QByteArray path = QFile::encodeName(Scratch(QStringLiteral("silent-bus")));
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof(where.sun_path));
    std::memcpy(where.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof(where)), 0);
    ASSERT_EQ(::listen(fd, 8), 0);
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);

    // A 300 ms limit keeps the probe, and so the test, short.
    TKeyringStore store(QStringLiteral("Brontail Pro"), std::chrono::milliseconds(300));
    EXPECT_FALSE(store.Answers());
    TKeyringStore later;  // the full limit, but the answer is known by now
    EXPECT_FALSE(later.Answers());
    // With the keyring counted as none, the list falls back to the file and has a notice ready.
    auto list = List();
    TFlickrUserInfo* user = list->Add(SignedIn(QStringLiteral("11@N00"), kToken, kTokenSecret));
    QString why;
    ASSERT_TRUE(list->StoreSecrets(*user, &why)) << why.toStdString();
    EXPECT_FALSE(user->SecretsInKeyring);
    EXPECT_FALSE(list->TakeFallbackNotice().isEmpty());
    ::close(fd);
}

TEST_F(SecretFallbackTest, SecretsGoToTheEncryptedFileAndTheUserIsToldOnce) {
    auto list = List();
    TFlickrUserInfo* user = list->Add(SignedIn(QStringLiteral("11@N00"), kToken, kTokenSecret));
    list->SetLastUser(QStringLiteral("11@N00"));
    EXPECT_TRUE(list->TakeFallbackNotice().isEmpty()) << "nothing kept yet";
    QString why;
    ASSERT_TRUE(list->StoreSecrets(*user, &why)) << why.toStdString();
    EXPECT_FALSE(user->SecretsInKeyring);
    ASSERT_TRUE(list->Save(QString()));

    const QByteArray bytes = FileBytes(UsersFile());
    EXPECT_FALSE(bytes.contains(kToken.toUtf8()));
    EXPECT_FALSE(bytes.contains(kTokenSecret.toUtf8()));
    // Both values are in users.ini, each wrapped by the vault, with no Secrets=keyring marker.
    EXPECT_TRUE(bytes.contains("\nToken=BTV1:")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("\nTokenSecret=BTV1:"));
    EXPECT_FALSE(bytes.contains("Secrets=keyring"));

    EXPECT_EQ(list->TakeFallbackNotice(),
              QStringLiteral("No desktop keyring answered, so your Flickr sign-in is kept "
                             "encrypted in the program's folder instead: %1")
                  .arg(QFileInfo(UsersFile()).absolutePath()));
    EXPECT_TRUE(list->TakeFallbackNotice().isEmpty()) << "told once";

    // The next start has been told too, and gets the sign-in back from the file.
    auto again = List();
    ASSERT_TRUE(again->FetchSecrets(*again->At(0), &why)) << why.toStdString();
    EXPECT_EQ(again->At(0)->Token, kToken);
    EXPECT_EQ(again->At(0)->TokenSecret, kTokenSecret);
    // Storing again on the next start gives no new notice, so whether the user was told survives
    // Save and Load.
    ASSERT_TRUE(again->StoreSecrets(*again->At(0), &why));
    EXPECT_TRUE(again->TakeFallbackNotice().isEmpty());
    // The last user survives the round trip as well.
    EXPECT_EQ(again->LastUser(), QStringLiteral("11@N00"));
}

// A record whose secrets are in a keyring that no longer answers needs the browser again,
// and the new sign-in then goes to the file.
TEST_F(SecretFallbackTest, KeyringRecordWithoutKeyring) {
    // A record saved while a keyring answered: no Token lines, only the Secrets=keyring marker.
    WriteBytes(UsersFile(),
               "[USER11@N00]\nDisplayName=walker\nFullName=Ann\nNSID=11@N00\nPerms=write\n"
               "Scheme=oauth\nSecrets=keyring\n\n[COMMON]\nLastUser=11@N00\n\n");
    auto list = List();
    ASSERT_EQ(list->Count(), 1);
    TFlickrUserInfo* user = list->At(0);
    EXPECT_TRUE(user->SecretsInKeyring);
    QString why;
    // With no keyring the secrets cannot be fetched; the reason is given and the token stays
    // empty.
    EXPECT_FALSE(list->FetchSecrets(*user, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(user->Token.isEmpty());
    // Saved unchanged meanwhile: still pointing at the keyring, no empty token written.
    ASSERT_TRUE(list->Save(QString()));
    EXPECT_TRUE(FileBytes(UsersFile()).contains("Secrets=keyring"));
    EXPECT_FALSE(FileBytes(UsersFile()).contains("Token"));

    // Setting the fields by hand stands for a new browser sign-in.
    user->Token = kToken;
    user->TokenSecret = kTokenSecret;
    // StoreSecrets sends them to the file and clears SecretsInKeyring, so the next Save drops the
    // marker.
    ASSERT_TRUE(list->StoreSecrets(*user, &why)) << why.toStdString();
    EXPECT_FALSE(user->SecretsInKeyring);
    ASSERT_TRUE(list->Save(QString()));
    EXPECT_FALSE(FileBytes(UsersFile()).contains("Secrets=keyring"));
    auto again = List();
    ASSERT_TRUE(again->FetchSecrets(*again->At(0), &why));
    EXPECT_EQ(again->At(0)->TokenSecret, kTokenSecret);
}

TEST_F(SecretFallbackTest, ApiSecretGoesToAProtectedFile) {
    auto list = List();
    QString why;
    // Nothing stored yet gives nullopt, not an empty string.
    EXPECT_EQ(list->FetchApiSecret(&why), std::nullopt);
    ASSERT_TRUE(list->StoreApiSecret(kApiSecret, &why)) << why.toStdString();
    // For the API secret, the notice names the folder secrets.ini is in.
    EXPECT_EQ(list->TakeFallbackNotice(),
              QStringLiteral("No desktop keyring answered, so your Flickr sign-in is kept "
                             "encrypted in the program's folder instead: %1")
                  .arg(QFileInfo(SecretsFile()).absolutePath()));
    const QByteArray bytes = FileBytes(SecretsFile());
    EXPECT_FALSE(bytes.contains(kApiSecret.toUtf8()));
    EXPECT_TRUE(bytes.contains("BTV1:")) << bytes.toStdString();
    // Only the owner may read or write the file: mode 0600.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(SecretsFile()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(List()->FetchApiSecret(&why), kApiSecret) << why.toStdString();
    // A vault made with another machine id cannot read the value back.
    EXPECT_EQ(List(QStringLiteral("another machine"))->FetchApiSecret(&why), std::nullopt);
    EXPECT_FALSE(FileBytes(UsersFile()).contains(kApiSecret.toUtf8()));
}

// The users file and the secrets file share one vault: values protected at its first use from
// several threads at once must all be readable with the one key that ends up on disk.
TEST_F(SecretFallbackTest, VaultMakesOneKeyWhenFirstUsedFromManyThreads) {
    // Twenty rounds give the race between first uses more than one chance to show.
    for (int round = 0; round < 20; ++round) {
        // Removing token.key makes each round's first Protect calls the ones that create the key.
        QFile::remove(Data() + QStringLiteral("token.key"));
        auto vault = Vault();
        constexpr int kThreads = 8;
        std::vector<QString> stored(kThreads);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                // Each thread counts itself in and spins until all eight have started, so the
                // Protect calls begin as close together as the scheduler allows.
                ++ready;
                while (ready < kThreads) {
                }
                stored[static_cast<size_t>(i)] = vault->Protect(QStringLiteral("secret %1").arg(i));
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        // A new vault reads the key from disk, so every stored value must unprotect with that one
        // key.
        auto reader = Vault();
        for (int i = 0; i < kThreads; ++i) {
            ASSERT_EQ(reader->Unprotect(stored[static_cast<size_t>(i)]),
                      QStringLiteral("secret %1").arg(i))
                << "round " << round << ", thread " << i;
        }
    }
}

TEST_F(SecretFallbackTest, VaultFileStoreKeepsEachNameApart) {
    auto vault = Vault();
    TVaultFileStore store(SecretsFile(), *vault);
    // 11@N00 and 11@N001 share a prefix, and the third name holds a newline, a section header and
    // a Token= line, so names must be kept in a form that can neither be mistaken for another name
    // nor split the file.
    const std::vector<std::pair<QString, QString>> entries = {
        {TSecretStore::TokenKey(QStringLiteral("11@N00")), kToken},
        {TSecretStore::TokenKey(QStringLiteral("11@N001")), QStringLiteral("a longer id")},
        {QStringLiteral("a]\n[USER66@N00]\nToken=planted"), QStringLiteral("odd = value")},
    };
    QString why;
    for (const auto& [key, secret] : entries) {
        ASSERT_TRUE(store.Write(key, secret, &why)) << why.toStdString();
    }
    for (const auto& [key, secret] : entries) {
        EXPECT_EQ(store.Read(key, &why), secret) << key.toStdString();
    }
    const QByteArray bytes = FileBytes(SecretsFile());
    EXPECT_FALSE(bytes.contains("\n[USER66")) << "a name cannot start a section";
    EXPECT_FALSE(bytes.contains("\nToken=")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains(kToken.toUtf8()));
    EXPECT_FALSE(bytes.contains("odd = value"));
    EXPECT_TRUE(store.Remove(entries[0].first));
    EXPECT_EQ(store.Read(entries[0].first, &why), std::nullopt);
    EXPECT_EQ(store.Read(entries[1].first, &why), entries[1].second);
    // Removing a name that was never written still succeeds.
    EXPECT_TRUE(store.Remove(QStringLiteral("never written")));
    // For this store, Where() reports the file's path rather than a description.
    EXPECT_EQ(store.Where(), SecretsFile());
}

// The session at work: a sign-in goes to the keyring, users.ini keeps no trace of it, and
// the next start reads it back there and signs in.
TEST_F(SecretStoreTest, ASessionKeepsItsSignInInTheKeyringAndSignsInWithItNextTime) {
    TFakeFlickr fake;
    ASSERT_TRUE(fake.Start());
    const QString users = Data() + QStringLiteral("users.ini");
    QString token;
    QString tokenSecret;
    {
        // The block ends the first session before users.ini is read, as closing the program would.
        TFlickrSession session(PeerConfig(fake), users);
        ASSERT_TRUE(SignInSession(session, fake, TFakeFlickr::ProNsid()));
        ASSERT_EQ(session.LoginState(), lsSignedIn);
        token = session.Client().Token;
        tokenSecret = session.Client().TokenSecret;
    }
    const QByteArray file = FileBytes(users);
    EXPECT_TRUE(file.contains("Secrets=keyring")) << file.toStdString();
    EXPECT_FALSE(file.contains("Token=")) << file.toStdString();
    EXPECT_FALSE(file.contains(token.toUtf8()) || file.contains(tokenSecret.toUtf8()));

    // A second session on the same file; AutoLogin starts a sign-in that runs in the background,
    // so the loop below keeps handling events for up to 20 seconds while it finishes.
    TFlickrSession next(PeerConfig(fake), users);
    ASSERT_TRUE(next.AutoLogin());
    const QDeadlineTimer deadline(20000);
    while (next.SignInRunning() && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    EXPECT_EQ(next.LoginState(), lsSignedIn);
    // The token came back from the keyring and was used for the sign-in.
    EXPECT_EQ(next.Client().Token, token);
}
