// Flickr's official JavaScript client (npm flickr-sdk, pinned) against the loopback peer:
// a client written elsewhere, that Flickr accepts, signing for Flickr's own addresses. The
// peer is right only if it takes what this client sends, unchanged.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "fakeflickr.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"

namespace {

// The SDK version that the installed package.json must name before a cached install is reused; the
// lock file must match as well.
const QString kSdkVersion = QStringLiteral("7.1.0");

// The outcome of one child process: Finished is false when the time limit passed and the process
// was killed, and ExitCode stays -1 then or after a crash.
struct TRun {
    bool Finished = false;
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Runs program in folder and waits up to seconds for it. Both streams are read only after the
// process has ended, so each arrives whole, decoded as UTF-8.
TRun RunFor(const QString& program, const QStringList& args, const QString& folder, int seconds) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, args);
    TRun run;
    run.Finished = process.waitForFinished(seconds * 1000);
    if (!run.Finished) {
        // After a timeout the process is killed and given up to 5 s more to end, so whatever it
        // printed can still be read.
        process.kill();
        process.waitForFinished(5000);
    }
    // exitCode only means something after a normal exit, so a crash or kill reports -1, and any
    // caller comparing with 0 treats it as a failure.
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The installed SDK in the build's cache folder, installed by `npm ci` from the committed lock
// file when it is missing or the lock file changed. Empty on success, else why not; a reason
// that begins with "unreachable: " means the registry could not be reached.
QString InstallSdk(const QString& npm, const QString& folder) {
    const QString source = QStringLiteral(BRONTAIL_SOURCE_DIR "/tests/fakeflickr/sdk/");
    const QByteArray lock = ReadBytes(source + QStringLiteral("package-lock.json"));
    // Written only once npm has installed everything of this lock file, so that a run cut
    // short is installed again.
    const QString done = folder + QStringLiteral("/installed-from.lock");
    const QString installed = QString::fromUtf8(
        ReadBytes(folder + QStringLiteral("/node_modules/flickr-sdk/package.json")));
    // The install is reused only when the marker holds exactly the committed lock's bytes and the
    // installed package names kSdkVersion. For example, an edited lock file leaves the old bytes
    // in the marker, so npm ci runs again.
    if (ReadBytes(done) == lock &&
        installed.contains(QStringLiteral("\"version\": \"%1\"").arg(kSdkVersion))) {
        return QString();
    }
    QDir().mkpath(folder);
    // The marker is removed before npm runs, so an install cut short leaves no marker behind and
    // is redone next time.
    QFile::remove(done);
    for (const char* name : {"package.json", "package-lock.json"}) {
        // The old copy is removed first because QFile::copy fails when the target already exists.
        QFile::remove(folder + QLatin1Char('/') + QLatin1String(name));
        if (!QFile::copy(source + QLatin1String(name),
                         folder + QLatin1Char('/') + QLatin1String(name))) {
            return QStringLiteral("cannot copy %1 into %2").arg(QLatin1String(name), folder);
        }
    }
    // Short waits between attempts: an unreachable registry is told in seconds, not minutes.
    const TRun npmCi =
        RunFor(npm,
               {QStringLiteral("ci"), QStringLiteral("--no-audit"), QStringLiteral("--no-fund"),
                QStringLiteral("--ignore-scripts"), QStringLiteral("--fetch-retries=2"),
                QStringLiteral("--fetch-retry-mintimeout=1000"),
                QStringLiteral("--fetch-retry-maxtimeout=4000")},
               folder, 240);
    if (npmCi.Finished && npmCi.ExitCode == 0) {
        WriteBytes(done, lock);
        return QString();
    }
    static const QRegularExpression network(
        QStringLiteral("\\b(ECONNREFUSED|ENOTFOUND|EAI_AGAIN|ETIMEDOUT|ECONNRESET|ENETUNREACH|"
                       "EHOSTUNREACH|ERR_SOCKET_TIMEOUT)\\b|npm error network"));
    // Only the first line of stderr is kept, as a short reason for the skip message.
    const QString said = npmCi.Err.section(QLatin1Char('\n'), 0, 0).trimmed();
    // The timeout is checked before the pattern, since npm may have printed nothing before it was
    // killed.
    if (!npmCi.Finished) {
        return QStringLiteral("unreachable: npm ci gave no answer in 240 s");
    }
    // A network error code anywhere in stderr marks the registry as unreachable, which SetUp turns
    // into a skip. Any other failure returns the whole of stderr and fails the test.
    if (network.match(npmCi.Err).hasMatch()) {
        return QStringLiteral("unreachable: ") + said;
    }
    return QStringLiteral("npm ci failed (exit %1): %2").arg(npmCi.ExitCode).arg(npmCi.Err);
}

}  // namespace

// The fixture finds node and npm, requires Node 20, installs the SDK, and starts the fake peer.
// Each test then drives the SDK through a script and inspects what the peer received and stored.
class FlickrSdkTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        Node = QStandardPaths::findExecutable(QStringLiteral("node"));
        const QString npm = QStandardPaths::findExecutable(QStringLiteral("npm"));
        if (Node.isEmpty() || npm.isEmpty()) {
            GTEST_SKIP() << "the official Flickr SDK test needs node and npm, and "
                         << (Node.isEmpty() ? "node" : "npm")
                         << " is not on PATH (scripts/install-deps.sh installs both)";
        }
        // The SDK hands photos over as the global File of Node 20; an older Node (Debian 12's
        // own is 18) cannot run its upload, and that says nothing about the peer.
        const TRun version = RunFor(Node, {QStringLiteral("--version")}, QDir::tempPath(), 30);
        // For example, "v20.11.1" becomes "20.11.1", then "20", then 20. Output that cannot be
        // parsed gives 0, which skips.
        const int major = version.Out.trimmed().mid(1).section(QLatin1Char('.'), 0, 0).toInt();
        if (major < 20) {
            GTEST_SKIP() << "the official Flickr SDK needs Node.js 20 or later, and this "
                         << "machine's node says \"" << version.Out.trimmed().toStdString() << "\"";
        }
        const QString why = InstallSdk(npm, SdkFolder);
        // mid(13) drops the 13 characters of "unreachable: ", leaving npm's own words.
        if (why.startsWith(QLatin1String("unreachable: "))) {
            GTEST_SKIP() << "npm cannot reach its registry to install flickr-sdk "
                         << kSdkVersion.toStdString() << " into " << SdkFolder.toStdString() << ": "
                         << why.mid(13).toStdString();
        }
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        // The addresses the SDK signs for.
        Fake.PublicRestUrl = QStringLiteral("https://api.flickr.com");
        Fake.PublicUploadUrl = QStringLiteral("https://up.flickr.com");
        Fake.PublicAuthUrl = QStringLiteral("https://www.flickr.com");
        ASSERT_TRUE(Fake.Start());
    }
    // The raw requests whose first line begins with `start`.
    std::vector<QByteArray> RawStarting(const char* start) const {
        std::vector<QByteArray> found;
        for (const std::string& raw : Fake.RawRequests()) {
            // rfind with position 0 only looks for a match at the very start, so it acts as a
            // prefix test on the raw request.
            if (raw.rfind(start, 0) == 0) {
                found.push_back(QByteArray::fromStdString(raw));
            }
        }
        return found;
    }

    const QString SdkFolder = QStringLiteral(BRONTAIL_NPM_SDK_DIR);
    QString Node;
    TFakeFlickr Fake;
};

TEST_F(FlickrSdkTest, TheOfficialSdkSignsInReadsWritesUploadsAndReplaces) {
    const QString photo = Scratch(QStringLiteral("sintra.jpg"));
    // A 64 by 48 image written into the scratch folder, which the script both uploads and
    // replaces.
    WritePattern(photo, 64, 48);
    const TRun run =
        RunFor(Node,
               {QStringLiteral(BRONTAIL_SOURCE_DIR "/tests/fakeflickr/flickrsdk_client.cjs"),
                SdkFolder, Fake.BaseUrl(), Fake.ApiKey, Fake.SharedSecret, photo},
               Data(), 90);
    ASSERT_TRUE(run.Finished) << "the SDK client gave no answer in 90 s: " << run.Out.toStdString();
    ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    const QStringList lines = run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly ten lines are required before the indexed checks below, which would otherwise read
    // past the end on short output.
    ASSERT_EQ(lines.size(), 10) << run.Out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("signed in 12345678@N00 tester"));
    EXPECT_EQ(lines[1], QStringLiteral("login tester"));
    EXPECT_EQ(lines[2], QStringLiteral("sets 3 Holidays")) << "a list read from JSON";
    EXPECT_EQ(lines[3], QStringLiteral("found 1 Street 01")) << "a list of one is a list";
    // section(' ', 1) keeps everything after the first space, so the peer's id is taken from the
    // output and used by the later checks.
    const QString id = lines[4].section(QLatin1Char(' '), 1);
    EXPECT_EQ(lines[4], QStringLiteral("uploaded ") + id);
    const QString setId = lines[5].section(QLatin1Char(' '), 1);
    EXPECT_EQ(lines[5], QStringLiteral("created ") + setId);
    EXPECT_EQ(lines[6], QStringLiteral("meta set"));
    EXPECT_EQ(lines[7], QStringLiteral("replaced ") + id);
    EXPECT_EQ(lines[8], QStringLiteral("failure number 1 Photoset not found"));
    EXPECT_EQ(lines[9], QStringLiteral("wrong secret refused 401 signature_invalid"));

    // What the SDK sent, as the peer read it.
    const std::vector<QByteArray> reads = RawStarting("GET /services/rest?");
    const std::vector<QByteArray> writes = RawStarting("POST /services/rest HTTP/1.1");
    EXPECT_EQ(reads.size(), 5u) << "login, getList, search, getInfo, and the wrong secret";
    ASSERT_EQ(writes.size(), 2u) << "create and setMeta";
    for (const QByteArray& write : writes) {
        // The headers are compared in lower case, because header names are case-insensitive.
        EXPECT_TRUE(write.toLower().contains("\r\ncontent-type: multipart/form-data; boundary="));
        EXPECT_TRUE(write.contains("name=\"oauth_signature\"")) << "the oauth fields in the form";
        // left(indexOf("\r\n")) is the request line alone, so the OAuth fields must travel in the
        // form body, not the URL.
        EXPECT_FALSE(write.left(write.indexOf("\r\n")).contains("oauth_")) << write.constData();
    }
    ASSERT_EQ(RawStarting("POST /services/upload HTTP/1.1").size(), 1u);
    ASSERT_EQ(RawStarting("POST /services/replace HTTP/1.1").size(), 1u);
    ASSERT_EQ(RawStarting("GET /services/oauth/request_token?").size(), 1u);
    ASSERT_EQ(RawStarting("GET /services/oauth/access_token?").size(), 1u);

    // The peer's lock is held for the rest of the test, since the pointers and lists read below
    // come from its state.
    const std::lock_guard lock(Fake.Lock());
    const TFakeFlickr::TPhoto* stored = Fake.Photo(id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Owner, TFakeFlickr::ProNsid());
    EXPECT_EQ(stored->IsPublic, QStringLiteral("0"));
    EXPECT_EQ(stored->Title, QStringLiteral("100% caf\u00e9 & <p\u00e3o>")) << "set by setMeta";
    EXPECT_EQ(stored->Description, QStringLiteral("a p\u00e9, *sempre*"));
    EXPECT_EQ(stored->Replaced, 1);
    QString uploadedTitle;
    // Only one upload was seen (checked by the upload count earlier), so this loop yields that
    // request's title.
    for (const TFakeFlickr::TSeen& seen : Fake.Requests()) {
        if (seen.Path == "/services/upload") {
            uploadedTitle = seen.Params.value(QStringLiteral("title"));
        }
    }
    // The upload title differs from the one setMeta later writes, so the non-ASCII decoding of the
    // upload form is checked on its own.
    EXPECT_EQ(uploadedTitle, QStringLiteral("S\u00e3o Jorge \u2014 caf\u00e9 \u2615"));
    const TFakeFlickr::TSet* set = Fake.Set(setId);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->Title, QStringLiteral("Ver\u00e3o em Lisboa"));
    // The new set's primary photo and its only member are both the uploaded photo.
    EXPECT_EQ(set->Primary, id);
    EXPECT_EQ(set->Photos, QStringList{id});
}
