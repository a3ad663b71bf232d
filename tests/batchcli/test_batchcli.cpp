/*
 * Runs the built brontail-batch program as a child process and checks its exit status, its
 * messages and the files it writes, plus in-process checks of ParseOptions, ReasonSentence and
 * SkippedLines. Run starts the program through QProcess on top of the test's environment.
 * RunAndKill and RunRaw give finer control: one kills a run at a chosen output-folder event, the
 * other passes arguments as raw bytes through fork and execv. Results are compared with a
 * reference run of the same arguments, with what the window's own AddPhotos and ApplyWatermark
 * produce, or with exact decoded sizes. Each test works in TTempDataTest scratch folders, and each
 * run gets its own output folder unless a test reuses one on purpose.
 */
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>

#include "batchcli/options.h"
#include "core/batch.h"
#include "core/photostep.h"
#include "imaging/jpegquality.h"
#include "importedit/engine/addrun.h"
#include "support/imagemaker.h"
#include "support/runfakes.h"
#include "support/tempdata.h"
#include "watermark/engine/engine.h"
#include "watermark/engine/wtmfile.h"

// brontail-batch run as the separate program it is.
class BatchProgramTest : public TTempDataTest {
protected:
    // Exit status and both output streams of one run, decoded as UTF-8; Code stays -1 only in a
    // default-made value.
    struct TOutcome {
        int Code = -1;
        QString Out;
        QString Err;
    };
    // `env`: variables set for this run, over the test's own environment.
    static TOutcome Run(const QStringList& args, const QMap<QString, QString>& env = {}) {
        // The child starts from the full system environment and only the given keys are replaced,
        // so PATH and the rest still reach it.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto v = env.begin(); v != env.end(); ++v) {
            environment.insert(v.key(), v.value());
        }
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(BRONTAIL_BATCH_PROGRAM), args);
        // A timeout or crash records a failure but does not stop the test; the status and output
        // gathered so far are still returned to the caller's checks.
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    // A watermark with a text box and tiled text.
    QString WriteWatermark() {
        // An empty batch is enough to build the engine; only its layers are saved.
        TBatch batch;
        TWTMEngine engine(batch);
        engine.AddLayer(wkText, BuiltInPresets()[5]);
        engine.AddLayer(wkTiledText, BuiltInPresets()[0]);
        const QString path = Scratch(QStringLiteral("marks/mark.btwm"));
        // The path is returned even if saving fails, so later runs then report a usage error as
        // well.
        EXPECT_TRUE(SaveWatermark(engine, path, false));
        return path;
    }
};

TEST_F(BatchProgramTest, UsageErrorsEndWithStatusTwoAndWriteNothing) {
    const QString mark = WriteWatermark();
    const QString photo = Scratch(QStringLiteral("in/a.jpg"));
    WritePattern(photo, 320, 240);
    const QString damaged = Scratch(QStringLiteral("marks/damaged.btwm"));
    WriteBytes(damaged, "[Watermark]\nFormat=9\nLayers=0\n");
    const QString broken = Scratch(QStringLiteral("marks/broken.btwm"));
    WriteBytes(broken, "[Watermark]\nFormat=1\nLayers=2\n[Layer1]\nKind=Text\n");
    // Scratch gets a file path inside the folder and the last character is dropped, leaving the
    // folder path with its trailing slash; later tests join names straight onto such a path.
    const QString out = Scratch(QStringLiteral("out/x")).chopped(1);
    const QStringList base = {QStringLiteral("--watermark"), mark, QStringLiteral("--out"), out};
    // Each command line is wrong in one way: an option not taken, --watermark or --out missing, no
    // photo, a bad value, a template that leaves the folder, a missing value, or a watermark file
    // that is damaged, incomplete or not a watermark at all.
    const QList<QStringList> cases = {
        base + QStringList{QStringLiteral("--sparkle"), photo},
        base + QStringList{QStringLiteral("-q"), photo},
        {QStringLiteral("--out"), out, photo},
        {QStringLiteral("--watermark"), mark, photo},
        base,
        base + QStringList{QStringLiteral("--quality"), QStringLiteral("0"), photo},
        base + QStringList{QStringLiteral("--rotate=left"), photo},
        base + QStringList{QStringLiteral("--resize"), QStringLiteral("10by10"), photo},
        base + QStringList{QStringLiteral("--template"), QStringLiteral("../%N"), photo},
        base + QStringList{QStringLiteral("--long-edge")},
        {QStringLiteral("--watermark"), damaged, QStringLiteral("--out"), out, photo},
        {QStringLiteral("--watermark"), broken, QStringLiteral("--out"), out, photo},
        {QStringLiteral("--watermark"), photo, QStringLiteral("--out"), out, photo},
    };
    for (const QStringList& args : cases) {
        const TOutcome outcome = Run(args);
        // The joined arguments name the failing case in the test output.
        EXPECT_EQ(outcome.Code, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(outcome.Err.isEmpty()) << args.join(' ').toStdString();
        // A usage error must stop the run before anything is written to the output folder.
        EXPECT_TRUE(QDir(out).isEmpty()) << args.join(' ').toStdString();
    }
    // Both spellings of help must succeed and print the usage on standard output, not standard
    // error.
    for (const char* help : {"--help", "-h"}) {
        const TOutcome said = Run({QString::fromLatin1(help)});
        EXPECT_EQ(said.Code, 0) << help;
        EXPECT_TRUE(said.Out.contains(QStringLiteral("--long-edge"))) << help;
    }
    const TOutcome version = Run({QStringLiteral("--version")});
    EXPECT_EQ(version.Code, 0);
    EXPECT_TRUE(version.Out.contains(QStringLiteral("Brontail Pro 1.0")));
}

TEST_F(BatchProgramTest, WritesEveryPhotoRefusesToOverwriteAndNeverTouchesTheSources) {
    const QString mark = WriteWatermark();
    const QStringList photos = WritePhotos(Scratch(QStringLiteral("in/x")).chopped(1),
                                           {{640, 480}, {300, 500}, {200, 200}});
    QList<QByteArray> sources;
    for (const QString& p : photos) {
        sources << ReadBytes(p);
    }
    const QString out = Scratch(QStringLiteral("out/x")).chopped(1);
    const QStringList args = {QStringLiteral("--watermark"), mark,
                              QStringLiteral("--out"),       out,
                              QStringLiteral("--long-edge"), QStringLiteral("256"),
                              QStringLiteral("--rotate"),    QStringLiteral("cw"),
                              QStringLiteral("--template"),  QStringLiteral("%N_%C")};

    // Worked example for the first photo: 640x480 turned clockwise is 480x640, and a long edge of
    // 256 scales it by 0.4 to 192x256. The template %N_%C gives the source name plus a two-digit
    // counter.
    const TOutcome first = Run(args + photos);
    EXPECT_EQ(first.Code, 0) << first.Err.toStdString();
    // QDir::Name sorts the names, so the list compares in a fixed order.
    const QStringList written = QDir(out).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(written, (QStringList{"photo0_01.jpg", "photo1_02.jpg", "photo2_03.jpg"}));
    QImage turned(QDir(out).filePath(written[0]));
    EXPECT_EQ(turned.size(), QSize(192, 256)) << "turned, then the long edge";
    // Kept to prove that later runs which must not write leave this file byte for byte.
    const QByteArray before = ReadBytes(QDir(out).filePath(written[0]));

    // Again: every output exists, so every photo is skipped with its reason.
    const TOutcome again = Run(args + photos + QStringList{Scratch(QStringLiteral("gone.jpg"))});
    // Status 1 means the run completed with skipped photos, unlike the usage status 2. The missing
    // extra file is reported with its own reason alongside the three existing outputs.
    EXPECT_EQ(again.Code, 1);
    EXPECT_EQ(again.Err.count(QStringLiteral("already exists")), 3) << again.Err.toStdString();
    EXPECT_TRUE(again.Err.contains(QStringLiteral("gone.jpg: no such file")));
    EXPECT_EQ(ReadBytes(QDir(out).filePath(written[0])), before);

    // --overwrite replaces them; a name that would land on a source is still refused.
    WriteBytes(QDir(out).filePath(written[0]), "old");
    // The first output was just replaced by junk, so equal bytes after this run show that
    // --overwrite rewrote it and that the same input gives the same bytes.
    const TOutcome over = Run(args + QStringList{QStringLiteral("--overwrite")} + photos);
    EXPECT_EQ(over.Code, 0) << over.Err.toStdString();
    EXPECT_EQ(ReadBytes(QDir(out).filePath(written[0])), before);
    // With the photos' own folder as output, photo0.jpg's output name is the source itself, and
    // that is refused even with --overwrite.
    const QString inFolder = QFileInfo(photos[0]).absolutePath();
    const TOutcome onSource = Run({QStringLiteral("--watermark"), mark, QStringLiteral("--out"),
                                   inFolder, QStringLiteral("--overwrite"), photos[0]});
    EXPECT_EQ(onSource.Code, 1);
    EXPECT_TRUE(onSource.Err.contains(QStringLiteral("one of the photos given")));
    // The same through a linked folder, either way round: the output folder, or the photo's.
    const QString link = Scratch(QStringLiteral("link"));
    // The link points at the photos' folder, so the two paths differ as text yet reach the same
    // files; the refusal must still happen.
    ASSERT_TRUE(QFile::link(inFolder, link));
    // First the output folder goes through the link, then the photo is named through the link
    // while the output folder is the real one.
    for (const auto& [outDir, photo] :
         {std::pair{link, photos[0]}, {inFolder, link + QStringLiteral("/photo1.jpg")}}) {
        const TOutcome linked = Run({QStringLiteral("--watermark"), mark, QStringLiteral("--out"),
                                     outDir, QStringLiteral("--overwrite"), photo});
        EXPECT_EQ(linked.Code, 1) << linked.Err.toStdString();
        EXPECT_TRUE(linked.Err.contains(QStringLiteral("one of the photos given")))
            << linked.Err.toStdString();
    }

    // An output that cannot be written is named with the system's words.
    const QString blocked = Scratch(QStringLiteral("blocked/x")).chopped(1);
    // A folder sits where photo0.jpg would be written, so the write itself fails; --overwrite
    // keeps the run from stopping at an existing name first.
    QDir().mkpath(blocked + QStringLiteral("/photo0.jpg"));  // a folder where the file goes
    const TOutcome cannot = Run({QStringLiteral("--watermark"), mark, QStringLiteral("--out"),
                                 blocked, QStringLiteral("--overwrite"), photos[0]});
    EXPECT_EQ(cannot.Code, 1);
    // The expected line names the full output path, then whatever text the system gave for the
    // failure.
    EXPECT_TRUE(cannot.Err.contains(QStringLiteral("cannot write %1: ")
                                        .arg(QDir(blocked).filePath(QStringLiteral("photo0.jpg")))))
        << cannot.Err.toStdString();

    // --quality: each result saved once, at that quality.
    const QString q = Scratch(QStringLiteral("q/x")).chopped(1);
    // --quality 55 must be the quality of each file as saved, so the estimate on each written file
    // has to be exactly 55.
    const TOutcome atQuality =
        Run(QStringList{QStringLiteral("--watermark"), mark, QStringLiteral("--out"), q,
                        QStringLiteral("--quality"), QStringLiteral("55")} +
            photos);
    EXPECT_EQ(atQuality.Code, 0) << atQuality.Err.toStdString();
    for (const QString& name : QDir(q).entryList(QDir::Files)) {
        EXPECT_EQ(imaging::EstimateJpegQuality(q + name), 55) << name.toStdString();
    }
    // One file per photo: no extra or leftover files beside the results.
    EXPECT_EQ(QDir(q).entryList(QDir::Files).size(), photos.size());

    // After all the runs above, including the one aimed at the source folder, every source still
    // has its first bytes.
    for (int i = 0; i < photos.size(); ++i) {
        EXPECT_EQ(ReadBytes(photos[i]), sources[i]) << "source " << i << " untouched";
    }
}

namespace {
// Every entry of `folder`, hidden ones too, with its bytes.
QMap<QString, QByteArray> FolderContents(const QString& folder) {
    // Names map to bytes, so two folders compare equal only when they hold the same names with the
    // same contents. Hidden and system entries are listed too, so a dot-named temporary file left
    // behind is caught.
    QMap<QString, QByteArray> contents;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        contents.insert(name, ReadBytes(dir.filePath(name)));
    }
    return contents;
}

// Starts brontail-batch and kills it (SIGKILL) at the `nth` change its output folder sees (a
// file made, written to, closed or moved in), or after `ms` milliseconds, which comes first.
void RunAndKill(const QStringList& args, const QString& out, int nth, int ms) {
    // The watch is set before the program starts, so its first changes are not missed. It is
    // nonblocking, so the read loop below drains whatever is queued and stops when nothing is
    // left.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Adding the watch fails if the output folder does not exist yet, so callers pass a folder
    // that is already made.
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(out).constData(),
                                IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO),
              0);
    QProcess process;
    process.start(QStringLiteral(BRONTAIL_BATCH_PROGRAM), args);
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    // The loop ends at the nth event, at the time limit, or when the program has already finished
    // on its own.
    int seen = 0;
    while (seen < nth && clock.elapsed() < ms && process.state() == QProcess::Running) {
        pollfd ready{watch, POLLIN, 0};
        // A 1 ms poll keeps the loop checking the clock and the process state even while the
        // folder is quiet.
        if (poll(&ready, 1, 1) > 0) {
            alignas(inotify_event) char buffer[4096];
            for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
                for (char* p = buffer; p < buffer + n;) {
                    // Records are packed one after another, each followed by a name of len bytes,
                    // so the next record starts after both. One read can hold several events, so
                    // seen may pass nth before the kill.
                    const auto* event = reinterpret_cast<const inotify_event*>(p);
                    ++seen;
                    p += sizeof(inotify_event) + event->len;
                }
            }
        }
    }
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    // SIGKILL gives the program no chance to tidy up; waiting here reaps it before the folder is
    // inspected.
    EXPECT_TRUE(process.waitForFinished(60000));
    close(watch);
}
}  // namespace

// A run killed while it writes leaves only whole files under their final names in the output
// folder, whenever that happens, and the next run into that folder leaves the full set.
TEST_F(BatchProgramTest, AKilledRunLeavesOnlyWholeFilesUnderTheirNames) {
    // Large photos at quality 95 make each write long enough for a kill to land in the middle of
    // it.
    const QString mark = WriteWatermark();
    const QStringList photos = WritePhotos(Scratch(QStringLiteral("in/x")).chopped(1),
                                           {{1600, 1200}, {1200, 1600}, {1400, 1400}});
    const QStringList args = {QStringLiteral("--watermark"), mark,
                              QStringLiteral("--quality"),   QStringLiteral("95"),
                              QStringLiteral("--overwrite"), QStringLiteral("--out")};
    const QString reference = Scratch(QStringLiteral("reference/x")).chopped(1);
    // A full uninterrupted run gives the reference set of names and bytes that every killed run is
    // measured against.
    ASSERT_EQ(Run(args + QStringList{reference} + photos).Code, 0);
    const QMap<QString, QByteArray> whole = FolderContents(reference);
    ASSERT_EQ(whole.size(), photos.size());

    // At the first changes the folder sees (files made, written), and on a timer across the run.
    const QList<std::pair<int, int>> moments = {
        {1, 60000}, {3, 60000}, {9, 60000}, {40, 60000}, {1000, 400}};
    // Small counts kill at the first creations and writes. The last pair sets a count too high to
    // be reached, so the 400 ms timer decides when to kill.
    for (const auto& [nth, ms] : moments) {
        SCOPED_TRACE(QStringLiteral("change %1, %2 ms").arg(nth).arg(ms).toStdString());
        const QString out = Scratch(QStringLiteral("out%1-%2/x").arg(nth).arg(ms)).chopped(1);
        RunAndKill(args + QStringList{out} + photos, out, nth, ms);
        const QMap<QString, QByteArray> left = FolderContents(out);
        // Any name left must be one of the reference names with the reference bytes: a partial
        // file or a temporary name fails here.
        for (auto f = left.begin(); f != left.end(); ++f) {
            EXPECT_TRUE(whole.contains(f.key()))
                << "a file not of the run: " << f.key().toStdString();
            EXPECT_TRUE(whole.value(f.key()) == f.value())
                << "not whole: " << f.key().toStdString();
        }
        // With --overwrite the next run into the same folder must leave it exactly equal to the
        // reference, whatever the killed run left.
        ASSERT_EQ(Run(args + QStringList{out} + photos).Code, 0);
        EXPECT_TRUE(FolderContents(out) == whole) << "after the next run";
    }
}

namespace {
// Runs brontail-batch with arguments as raw bytes, as a shell passes them; returns its exit
// status and what it wrote on standard error.
std::pair<int, QByteArray> RunRaw(const QList<QByteArray>& args, const QString& errFile) {
    // The argument bytes go to execv unchanged; QProcess takes arguments as QString, which cannot
    // carry every byte sequence a file name may hold.
    const QByteArray program(BRONTAIL_BATCH_PROGRAM);
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (const QByteArray& a : args) {
        argv.push_back(const_cast<char*>(a.constData()));
    }
    // execv needs the argument array to end with a null pointer.
    argv.push_back(nullptr);
    const QByteArray err = QFile::encodeName(errFile);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Only standard error goes to errFile; standard output stays shared with the test.
        dup2(fd, 2);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit leaves the parent's exit handlers and buffers alone
        // in the child.
        _exit(127);
    }
    int status = -1;
    waitpid(child, &status, 0);
    // A run ended by a signal gives -1 instead of an exit status.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(errFile)};
}
}  // namespace

// Photos under names that are not UTF-8, or hold a line break, a leading dash or a percent
// sign, are read under their own bytes and written under them; a name that cannot be decoded
// is shown with replacement characters.
TEST_F(BatchProgramTest, TakesAndWritesAnyFileNameByItsBytes) {
    const QString mark = WriteWatermark();
    // Dropping two characters leaves the folder path without a trailing slash, so paths below add
    // their own.
    const QString in = Scratch(QStringLiteral("in/x")).chopped(2);
    const QString out = Scratch(QStringLiteral("out/x")).chopped(2);
    const QString pattern = Scratch(QStringLiteral("pattern.jpg"));
    WritePattern(pattern, 160, 120);
    // Each name is created from its exact bytes, since QFile would go through a name encoding
    // first.
    const QList<QByteArray> names = {"bad\xff\xfename.jpg", "\xee\xbe\x80kept.jpg",
                                     "two\nlines.jpg", "-dash.jpg", "100%.jpg"};
    QList<QByteArray> args = {"--watermark", QFile::encodeName(mark), "--out",
                              QFile::encodeName(out)};
    for (const QByteArray& name : names) {
        const QByteArray path = QFile::encodeName(in) + '/' + name;
        // O_EXCL makes creation fail if the name already exists.
        const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        const QByteArray bytes = ReadBytes(pattern);
        // A short or failed write fails the test instead of leaving a partial copy of the pattern.
        ASSERT_EQ(write(fd, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
        close(fd);
        args << path;
    }
    const QString err = Scratch(QStringLiteral("err.txt"));
    const auto [code, said] = RunRaw(args, err);
    EXPECT_EQ(code, 0) << said.toStdString();
    QList<QByteArray> written;
    // The output folder is listed with readdir, so names come back as raw bytes, never decoded.
    DIR* dir = opendir(QFile::encodeName(out).constData());
    ASSERT_TRUE(dir);
    while (const dirent* entry = readdir(dir)) {
        if (QByteArray(entry->d_name) != "." && QByteArray(entry->d_name) != "..") {
            written << QByteArray(entry->d_name);
        }
    }
    closedir(dir);
    // Both lists are sorted as bytes, so the check is that the output names are exactly the input
    // names, in any order.
    std::sort(written.begin(), written.end());
    QList<QByteArray> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);

    // A name gone missing is named in the reason as the user can read it.
    const auto [missingCode, missing] =
        RunRaw({"--watermark", QFile::encodeName(mark), "--out", QFile::encodeName(out),
                QFile::encodeName(in) + "/gone\xff.jpg"},
               err);
    // A missing photo makes the status 1, not a usage error.
    EXPECT_EQ(missingCode, 1);
    // The invalid byte shows as the replacement character U+FFFD once the message is read as
    // UTF-8.
    EXPECT_TRUE(QString::fromUtf8(missing).contains(QStringLiteral("gone\ufffd.jpg: no such file")))
        << missing.toStdString();
}

// Photos that cannot be read, or whose output name another photo already takes, are skipped
// with their reason; the others are written all the same, and the status is 1.
TEST_F(BatchProgramTest, SkipsWhatCannotBeDoneAndGoesOn) {
    // Two good photos come first, so they are written while every bad entry after them is skipped.
    const QString mark = WriteWatermark();
    const QStringList photos =
        WritePhotos(Scratch(QStringLiteral("in/x")).chopped(1), {{320, 240}, {240, 320}});
    // Same base name as the first photo but in another folder, so both would produce the same
    // output name.
    const QString twin = Scratch(QStringLiteral("other/photo0.jpg"));  // photo0.jpg's name
    WritePattern(twin, 200, 100);
    const QString notes = Scratch(QStringLiteral("in/notes.jpg"));
    WriteBytes(notes, "not a photo at all");
    const QString cut = Scratch(QStringLiteral("in/cut.jpg"));
    // Only the first 600 bytes of a real photo remain.
    WriteBytes(cut, ReadBytes(photos[1]).left(600));
    // Cut in the middle of its pixels: it opens, and fails while they stream through.
    const QString midway = Scratch(QStringLiteral("in/midway.jpg"));
    // The big picture at high quality is then cut to half its bytes, so its header reads fine and
    // it fails partway through the pixels.
    WritePattern(midway, 1200, 900, 95);
    WriteBytes(midway, ReadBytes(midway).left(ReadBytes(midway).size() / 2));
    // A folder whose name ends in .jpg.
    const QString folder = Scratch(QStringLiteral("in/folder.jpg/x")).chopped(2);
    // A path that is never created.
    const QString gone = Scratch(QStringLiteral("in/gone.jpg"));
    // A header of 20000x20000 pixels with none after it.
    const QString bomb = Scratch(QStringLiteral("in/bomb.bmp"));
    // Per the comment above, only a header; it must be refused by its stated size before any
    // pixels are read.
    WriteBytes(bomb, QByteArray::fromHex("424d3600000000000000360000002800"  // file, info header
                                         "0000204e0000204e0000010018000000"  // 20000x20000x24
                                         "00000000000000000000000000000000000000000000"));
    // Expected reason for each bad input. An empty Says matches any reason, since every string
    // contains the empty string; the check on its length still demands one.
    const struct {
        QString File;
        const char* Says;
    } bad[] = {
        {twin, "another photo's output too"},
        {QDir::cleanPath(photos[0]), "already in the batch"},  // named twice: done once
        {notes, ""},                                           // the decoder's own words
        {cut, ""},
        {midway, ""},
        {folder, "not a file"},
        {gone, "no such file"},
        {bomb, "20000x20000, more than the 200 megapixels"},
    };
    // Two characters are dropped from a path inside out/, leaving the folder path with its
    // trailing slash.
    QStringList args = {QStringLiteral("--watermark"), mark, QStringLiteral("--out"),
                        Scratch(QStringLiteral("out/x")).chopped(1)};
    args << photos;
    for (const auto& b : bad) {
        args << b.File;
    }
    const TOutcome run = Run(args);
    EXPECT_EQ(run.Code, 1) << run.Err.toStdString();
    // Each skip must appear on exactly one line of standard error.
    const QStringList lines = run.Err.split(QLatin1Char('\n'));
    for (const auto& b : bad) {
        const QString prefix = QStringLiteral("skipped %1: ").arg(b.File);
        // filter keeps the lines containing the prefix, which is the skip line of that one file.
        const QStringList said = lines.filter(prefix);
        ASSERT_EQ(said.size(), 1) << prefix.toStdString() << "\n" << run.Err.toStdString();
        // More than five characters after the colon, so a near-empty reason fails.
        EXPECT_GT(said[0].size(), prefix.size() + 5) << "a reason";
        EXPECT_TRUE(said[0].contains(QString::fromLatin1(b.Says))) << said[0].toStdString();
        // Reasons must name the user's path, never a temporary file the run makes for itself.
        EXPECT_FALSE(said[0].contains(QStringLiteral("brontail-batch-")))
            << "no file of the run's own is named: " << said[0].toStdString();
    }
    // Two photos were written; the rest were skipped.
    EXPECT_TRUE(run.Err.contains(QStringLiteral("2 written to"))) << run.Err.toStdString();
    // What cannot be read whole is refused as the window refuses it when it is added.
    TBatch batch;
    // The batch folder lives under the test's data folder, as in the window.
    batch.BatchesFolder = Data() + QStringLiteral("batches/");
    batch.NewBatch();
    // AddPhotos reports into this recorder; the thumbnail callback does nothing.
    TRecordingReport report;
    const QStringList judged = {notes, cut, midway, bomb};
    // Only the inputs that cannot be decoded are given to AddPhotos; each one must be refused.
    for (const TAddOutcome& o : AddPhotos(batch, judged, QSize(64, 64), report,
                                          [](const TBatchItem&, const imaging::TThumbnail&) {})) {
        ASSERT_FALSE(o.Item) << o.Path.toStdString();
        // Each reason AddPhotos gives must appear word for word in one of the program's skip
        // lines, so the program and the window report the same reason.
        EXPECT_TRUE(lines.contains(QStringLiteral("skipped %1: %2").arg(o.Path, o.Reason)))
            << o.Reason.toStdString() << "\n"
            << run.Err.toStdString();
    }
    // The output folder holds just the two good photos.
    EXPECT_EQ(QDir(Scratch(QStringLiteral("out/x")).chopped(1)).entryList(QDir::Files),
              (QStringList{"photo0.jpg", "photo1.jpg"}));

    // photo0.jpg holds the first photo of that name, not its twin.
    const QString alone = Scratch(QStringLiteral("alone/x")).chopped(1);
    // A run given only the first photo writes the reference bytes for photo0.jpg.
    ASSERT_EQ(
        Run({QStringLiteral("--watermark"), mark, QStringLiteral("--out"), alone, photos[0]}).Code,
        0);
    // Equal bytes show the twin, named later, did not take photo0.jpg's output.
    EXPECT_EQ(ReadBytes(Scratch(QStringLiteral("out/photo0.jpg"))),
              ReadBytes(alone + QStringLiteral("/photo0.jpg")));
}

// How many photos are worked on at once comes from BRONTAIL_WORKERS, else from the Workers
// setting of the program's settings file, as does the largest picture taken; the bytes
// written do not depend on it.
TEST_F(BatchProgramTest, TakesWorkersAndPictureLimitFromTheSettings) {
    const QString mark = WriteWatermark();
    const QStringList photos = WritePhotos(Scratch(QStringLiteral("in/x")).chopped(1),
                                           {{320, 240}, {240, 320}, {300, 200}, {200, 300}});
    // This folder is given as XDG_DATA_HOME, so the program finds its settings file under it.
    const QString home = Scratch(QStringLiteral("home/x")).chopped(1);
    const QString settings = home + QStringLiteral("/Brontail/BrontailPro/brontail.ini");
    // Only Workers is set; the settings file is rewritten later with a picture limit instead.
    WriteBytes(settings, "[common]\nWorkers=3\n");
    // Each run writes into its own named scratch folder; the file comparisons below reach those
    // folders again by the same name.
    auto run = [&](const QString& out, const QMap<QString, QString>& env) {
        return Run(QStringList{QStringLiteral("--watermark"), mark, QStringLiteral("--out"),
                               Scratch(out + QStringLiteral("/x")).chopped(1)} +
                       photos,
                   env);
    };
    const TOutcome fromSettings = run(QStringLiteral("three"), {{"XDG_DATA_HOME", home}});
    EXPECT_EQ(fromSettings.Code, 0) << fromSettings.Err.toStdString();
    // With only the settings file, three photos are worked on at a time.
    EXPECT_TRUE(fromSettings.Err.contains(QStringLiteral("4 photos, 3 at a time")))
        << fromSettings.Err.toStdString();
    // The environment variable beats the settings file: the same file says 3, the run says 1.
    const TOutcome one =
        run(QStringLiteral("one"), {{"XDG_DATA_HOME", home}, {"BRONTAIL_WORKERS", "1"}});
    EXPECT_TRUE(one.Err.contains(QStringLiteral("4 photos, 1 at a time"))) << one.Err.toStdString();
    // Files written one at a time and three at a time must be equal byte for byte.
    for (const QString& name : QDir(Scratch(QStringLiteral("one"))).entryList(QDir::Files)) {
        EXPECT_EQ(ReadBytes(Scratch(QStringLiteral("one/") + name)),
                  ReadBytes(Scratch(QStringLiteral("three/") + name)))
            << name.toStdString();
    }
    EXPECT_EQ(QDir(Scratch(QStringLiteral("one"))).entryList(QDir::Files).size(), 4);

    // Worked numbers: 320x240 and 240x320 are 76 800 pixels, over 70 000, so they are skipped;
    // 300x200 and 200x300 are 60 000 and go through.
    WriteBytes(settings, "[common]\nMaxMegapixels=0.07\n");  // 70 000 pixels
    const TOutcome limited = run(QStringLiteral("limited"), {{"XDG_DATA_HOME", home}});
    EXPECT_EQ(limited.Code, 1);
    // Two skip reasons mention megapixels, one for each photo over the limit.
    EXPECT_EQ(limited.Err.count(QStringLiteral("megapixels")), 2) << limited.Err.toStdString();
    EXPECT_TRUE(limited.Err.contains(QStringLiteral("2 written"))) << limited.Err.toStdString();
}

// A watermark saved on a screen of another pixel density: the program draws its text as the
// window drew it there, so the results are the window's, byte for byte.
TEST_F(BatchProgramTest, DrawsTextAtTheDensityTheWatermarkWasSavedAt) {
    const QString photo = Scratch(QStringLiteral("in/shot.jpg"));
    WritePattern(photo, 640, 480, 92);
    TBatch batch;
    // Two characters are dropped from a path inside the folder, leaving the folder path with its
    // trailing slash.
    batch.BatchesFolder = Scratch(QStringLiteral("batches/x")).chopped(1);
    batch.NewBatch();
    // The engine is built with a density of 144, which the watermark file must carry for the
    // program to match.
    TWTMEngine engine(batch, 144.0);
    engine.AddLayer(wkText, BuiltInPresets()[5]);
    engine.SetText(0, QStringLiteral("© Studio, 2026"));
    const QString mark = Scratch(QStringLiteral("marks/dense.btwm"));
    // Saved before the photo is added, so the file holds only the watermark.
    ASSERT_TRUE(SaveWatermark(engine, mark, false));
    batch.AddFile(photo);
    TListStrip strip(batch);
    TRecordingReport report;
    // The window's own path: the engine applies the watermark to the batch's one photo through a
    // strip and a recording report.
    ASSERT_EQ(engine.ApplyWatermark(strip, report).Processed(), 1);

    const QString out = Scratch(QStringLiteral("out/x")).chopped(1);
    const TOutcome run =
        Run({QStringLiteral("--watermark"), mark, QStringLiteral("--out"), out, photo});
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    // The program's output must equal the window's result, which is stored at the item's work
    // path.
    EXPECT_EQ(ReadBytes(out + QStringLiteral("shot.jpg")), ReadBytes(batch.Item(0)->WorkPath));
}

// ParseOptions is called directly: every output setting on the command line must land in the
// matching TOutputSettings field, and each refused value must give a full sentence.
TEST(BatchOptionsTest, EveryOutputSettingIsAnOption) {
    const QStringList base = {QStringLiteral("--watermark"), QStringLiteral("m.btwm"),
                              QStringLiteral("--out"), QStringLiteral("out"),
                              QStringLiteral("a.jpg")};
    TBatchOptions o;
    QString error;
    ASSERT_TRUE(ParseOptions(base + QStringList{"--metadata",
                                                "copyright",
                                                "--remove-location",
                                                "--remove-serials",
                                                "--artist",
                                                "Ann Lee",
                                                "--copyright=(c) 2026 Ann Lee",
                                                "--credit",
                                                "Studio Lee",
                                                "--contact",
                                                "ann@example.org",
                                                "--colour",
                                                "keep",
                                                "--fit",
                                                "1920x1080",
                                                "--enlarge",
                                                "--sharpen",
                                                "Standard",
                                                "--max-kb",
                                                "500",
                                                "--min-quality",
                                                "70",
                                                "--progressive",
                                                "off"},
                             o, &error))
        << error.toStdString();
    imaging::TOutputSettings want;
    want.Metadata = {imaging::TMetadataKeep::CopyrightOnly,
                     true,
                     true,
                     "Ann Lee",
                     "(c) 2026 Ann Lee",
                     "Studio Lee",
                     "ann@example.org"};
    want.Colour = imaging::TColourMode::KeepProfile;
    want.Size.Mode = imaging::TSizeMode::FitInside;
    want.Size.Width = 1920;
    want.Size.Height = 1080;
    // --enlarge clears DontEnlarge.
    want.Size.DontEnlarge = false;
    want.Sharpen = imaging::TSharpen::Standard;
    want.LimitKB = 500;
    want.QualityFloor = 70;
    want.Progressive = imaging::TProgressive::Off;
    EXPECT_TRUE(o.Output == want);
    EXPECT_EQ(o.Files, QStringList{"a.jpg"});

    // Only one size option is given each time; the other field keeps its default, 2048 for the
    // edge and 2.0 for megapixels.
    const struct {
        QStringList args;
        imaging::TSizeMode mode;
        int edge;
        double megapixels;
    } sizes[] = {
        {{"--long-edge", "2048"}, imaging::TSizeMode::LongEdge, 2048, 2.0},
        {{"--short-edge=600"}, imaging::TSizeMode::ShortEdge, 600, 2.0},
        {{"--megapixels", "0.5"}, imaging::TSizeMode::Megapixels, 2048, 0.5},
    };
    for (const auto& s : sizes) {
        TBatchOptions sized;
        ASSERT_TRUE(ParseOptions(base + s.args, sized, &error)) << error.toStdString();
        EXPECT_EQ(sized.Output.Size.Mode, s.mode) << s.args.join(' ').toStdString();
        EXPECT_EQ(sized.Output.Size.Edge, s.edge);
        EXPECT_DOUBLE_EQ(sized.Output.Size.Megapixels, s.megapixels);
        // DontEnlarge stays on whenever --enlarge is not given.
        EXPECT_TRUE(sized.Output.Size.DontEnlarge) << "never enlarging unless told";
    }

    // Each refusal is a sentence that names the option and says what it takes.
    const struct {
        // Each case is one refused value or one refused combination of options.
        QStringList args;
        const char* says;
    } wrong[] = {
        {{"--metadata", "some"}, "--metadata takes all, copyright or none, not \"some\"."},
        {{"--colour", "p3"}, "--colour takes srgb or keep"},
        {{"--sharpen", "max"}, "--sharpen takes off, low, standard or high"},
        {{"--progressive", "yes"}, "--progressive takes auto, on or off"},
        {{"--fit", "1920"}, "--fit takes a width and height"},
        {{"--megapixels", "0"}, "--megapixels takes a number of million pixels"},
        {{"--megapixels", "nan"}, "--megapixels takes"},
        {{"--max-kb", "-5"}, "--max-kb takes a number of kilobytes"},
        {{"--min-quality", "101", "--max-kb", "9"}, "--min-quality takes a whole number"},
        {{"--artist", "two\nlines"}, "--artist takes one line of text"},
        {{"--copyright", QString(1001, 'c')}, "--copyright takes one line of text"},
        {{"--remove-location=yes"}, "--remove-location takes no value."},
        {{"--long-edge", "800", "--fit", "800x600"}, "--long-edge and --fit cannot be used"},
        {{"--resize", "80x60", "--megapixels", "2"}, "--resize and --megapixels cannot"},
        {{"--enlarge"}, "--enlarge needs a size"},
        {{"--min-quality", "50"}, "--min-quality is the floor of --max-kb"},
        {{"--quality", "70", "--max-kb", "100", "--min-quality", "80"},
         "--min-quality 80 is above --quality 70."},
        {{"--sharpness", "high"}, "There is no option --sharpness."},
    };
    // A fresh options object each time, so an earlier case cannot leave values behind.
    for (const auto& w : wrong) {
        TBatchOptions bad;
        EXPECT_FALSE(ParseOptions(base + w.args, bad, &error)) << w.says;
        // The part checked is the start of the sentence, which names the option and what it takes.
        EXPECT_TRUE(error.contains(QString::fromUtf8(w.says))) << error.toStdString();
        // Every refusal ends with a full stop.
        EXPECT_TRUE(error.endsWith(QLatin1Char('.'))) << error.toStdString();
    }
}

// Three photos with different shapes; each case lists the exact size expected for each photo.
TEST_F(BatchProgramTest, SizesOnTheWayOutAreExact) {
    const QString mark = WriteWatermark();
    const QStringList photos = WritePhotos(Scratch(QStringLiteral("in/x")).chopped(1),
                                           {{400, 300}, {300, 400}, {350, 350}});
    // Worked examples: fitting 400x300 inside 200x100 scales by 1/3 to 133x100, and 300x400 by 1/4
    // to 75x100. For 0.03 megapixels the 350x350 square is 122 500 pixels, scaled by about 0.495
    // to 173. For 0.48 megapixels with --enlarge it is scaled by about 1.98 to 693, so sizes round
    // to the nearest pixel. Without --enlarge, a larger target leaves a photo at its own size.
    const struct {
        QStringList args;
        QList<QSize> sizes;  // landscape, portrait, square
    } cases[] = {
        {{"--long-edge", "200"}, {{200, 150}, {150, 200}, {200, 200}}},
        {{"--short-edge", "150"}, {{200, 150}, {150, 200}, {150, 150}}},
        {{"--fit", "200x100"}, {{133, 100}, {75, 100}, {100, 100}}},
        {{"--megapixels", "0.03"}, {{200, 150}, {150, 200}, {173, 173}}},
        {{"--long-edge", "800"}, {{400, 300}, {300, 400}, {350, 350}}},
        {{"--fit", "1000x1000"}, {{400, 300}, {300, 400}, {350, 350}}},
        {{"--long-edge", "800", "--enlarge"}, {{800, 600}, {600, 800}, {800, 800}}},
        {{"--short-edge", "600", "--enlarge"}, {{800, 600}, {600, 800}, {600, 600}}},
        {{"--megapixels", "0.48", "--enlarge"}, {{800, 600}, {600, 800}, {693, 693}}},
    };
    int run = 0;
    for (const auto& c : cases) {
        // Each case gets a numbered output folder of its own.
        const QString out = Scratch(QStringLiteral("out%1/x").arg(run++)).chopped(1);
        const TOutcome outcome =
            Run(QStringList{"--watermark", mark, "--out", out} + c.args + photos);
        ASSERT_EQ(outcome.Code, 0) << outcome.Err.toStdString();
        for (int i = 0; i < photos.size(); ++i) {
            // The default output name is the source photo's own name, photo0.jpg and so on.
            const QImage written(QDir(out).filePath(QStringLiteral("photo%1.jpg").arg(i)));
            EXPECT_EQ(written.size(), c.sizes[i]) << c.args.join(' ').toStdString() << " #" << i;
        }
    }
}

// The output settings on the command line reach the photos written: read back by exiftool,
// the location is gone and the artist is the one given, at the size asked for.
TEST_F(BatchProgramTest, OutputSettingsReachThePhotosWritten) {
    const QString mark = WriteWatermark();
    const QString photo = Scratch(QStringLiteral("in/a.jpg"));
    WritePattern(photo, 320, 240);
    // The source first gets a GPS latitude and a different artist, so the output proves that one
    // is removed and the other replaced.
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("exiftool"),
                          {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                           QStringLiteral("-GPSLatitude=51.5"), QStringLiteral("-GPSLatitudeRef=N"),
                           QStringLiteral("-Artist=Someone Else"), photo}),
        0);
    const QString out = Scratch(QStringLiteral("out/x")).chopped(1);
    // Worked example: a long edge of 100 turns 320x240 into 100x75.
    const TOutcome outcome =
        Run({"--watermark", mark, "--out", out, "--long-edge", "100", "--remove-location",
             "--metadata", "copyright", "--artist", "Jane Doe", photo});
    ASSERT_EQ(outcome.Code, 0) << outcome.Err.toStdString();
    const QString written = QDir(out).filePath(QStringLiteral("a.jpg"));
    EXPECT_EQ(QImage(written).size(), QSize(100, 75));
    QProcess tool;
    // Reads back all GPS tags and the artist tag of the written file, one per line in short form.
    tool.start(QStringLiteral("exiftool"), {QStringLiteral("-s"), QStringLiteral("-GPS:all"),
                                            QStringLiteral("-Artist"), written});
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QString tags = QString::fromUtf8(tool.readAllStandardOutput());
    // No GPS tag remains at all, not only the latitude that was written.
    EXPECT_FALSE(tags.contains(QStringLiteral("GPS"))) << tags.toStdString();
    EXPECT_TRUE(tags.contains(QStringLiteral("Jane Doe"))) << tags.toStdString();
}

// The manual page renders without a complaint from man and groff, and describes every
// option --help lists.
TEST_F(BatchProgramTest, TheManualPageRendersAndNamesEveryOption) {
    // The page is read straight from the source folder as a file.
    const QString page = QStringLiteral(BRONTAIL_MAN_DIR "/brontail-batch.1");
    QProcess man;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed width of 80 makes the rendering the same on any terminal.
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    // Its presence makes man keep its formatting, bold and underline overstrikes included,
    // although the output is not a terminal.
    env.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
    man.setProcessEnvironment(env);
    // --warnings makes man report warnings from the typesetter on standard error, which must stay
    // empty.
    man.start(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-l"), page});
    ASSERT_TRUE(man.waitForFinished(30000));
    ASSERT_EQ(man.exitCode(), 0);
    const QString warnings = QString::fromUtf8(man.readAllStandardError());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.toStdString();
    // Rendered text: words run together across a line break only with a hyphen.
    QString text = QString::fromUtf8(man.readAllStandardOutput());
    // Here \b is the C++ backspace escape, not a word boundary, so each character followed by a
    // backspace is removed: an overstruck letter or underline collapses to the letter alone.
    text.remove(QRegularExpression(QStringLiteral(".\b")));  // bold and underline overstrikes

    // The help text is the list of options to look for in the page.
    const TOutcome help = Run({QStringLiteral("--help")});
    // Catches names with one or two dashes that start a line or follow a space or comma, so names
    // inside words are not caught.
    const QRegularExpression option(QStringLiteral("(?:^|\\s|,)(--?[a-z][a-z-]*)"));
    QStringList options;
    for (auto m = option.globalMatch(help.Out); m.hasNext();) {
        const QString name = m.next().captured(1);
        if (!options.contains(name)) {
            options << name;
        }
    }
    // At least 26 distinct names, so a change to the help layout that hides most options fails
    // here, not silently.
    EXPECT_GE(options.size(), 26) << options.join(' ').toStdString();
    for (const QString& name : options) {
        EXPECT_TRUE(text.contains(name)) << name.toStdString() << " is not in the manual page";
    }
}

// What the program says reads as the window reads: a file that is no picture gets a sentence,
// not the decoder's own words; one photo is "1 photo"; and no Qt warning shows when the
// desktop's runtime folder is not set.
TEST_F(BatchProgramTest, SpeaksInSentencesWithoutQtsWarnings) {
    // One good photo and one bad one, so the summary is about a single photo and one skip.
    const QString mark = WriteWatermark();
    const QString photo = Scratch(QStringLiteral("in/a.jpg"));
    WritePattern(photo, 320, 240);
    // A JPEG's first bytes, then words: the decoder itself refuses it, in its own terms.
    const QString words = Scratch(QStringLiteral("in/words.jpg"));
    // The bytes that start a JPEG, then the same text repeated 20 times.
    WriteBytes(words,
               QByteArray::fromHex("ffd8ffe0") + QByteArray("this is no photo").repeated(20));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing the variable would make Qt print a warning about it, which must not reach standard
    // error.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BRONTAIL_BATCH_PROGRAM),
                  {QStringLiteral("--watermark"), mark, QStringLiteral("--out"),
                   Scratch(QStringLiteral("out/x")).chopped(1), photo, words});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Exactly one photo gives the singular form.
    EXPECT_TRUE(err.contains(QStringLiteral("1 photo, "))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("1 photos"))) << err.toStdString();
    // The bad file is still skipped with a reason, checked below to be the program's sentence.
    EXPECT_TRUE(err.contains(QStringLiteral("skipped %1: ").arg(words))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("Vips"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("0x74"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("QStandardPaths"))) << err.toStdString();
}

// The decoder's own messages become the window's sentences; the program's own reasons stay.
TEST(ReasonSentenceTest, DecoderWordsBecomeSentences) {
    // The first four reasons are decoder messages that map to one of two sentences. The others,
    // the program's own reasons and the empty string, pass through unchanged.
    const struct {
        const char* reason;
        const char* sentence;
    } cases[] = {
        {"VipsJpeg: Not a JPEG file: starts with 0x74 0x68",
         "it is not a picture this program reads, or it is damaged"},
        {"VipsForeignLoad: \"/p/x.png\" is not a known file format",
         "it is not a picture this program reads, or it is damaged"},
        {"VipsJpeg: Premature end of JPEG file", "the picture in it is cut short or damaged"},
        {"gifload: truncated file", "the picture in it is cut short or damaged"},
        {"already in the batch", "already in the batch"},
        {"Cannot read /p/x.jpg: damaged picture header",
         "Cannot read /p/x.jpg: damaged picture header"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReasonSentence(QString::fromUtf8(c.reason)), QString::fromUtf8(c.sentence))
            << c.reason;
    }
    // SkippedLines joins each path and its reason sentence with a spaced dash, one line per
    // skipped photo.
    const QStringList lines = SkippedLines(
        {{QStringLiteral("/p/x.jpg"), QStringLiteral("VipsJpeg: Not a JPEG file: starts "
                                                     "with 0x74 0x68")}});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QStringLiteral("/p/x.jpg - it is not a picture this program reads, or it "
                                       "is damaged"));
}
