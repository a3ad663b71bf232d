#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <algorithm>

#include "core/batch.h"
#include "core/fsutil.h"
#include "importedit/engine/addrun.h"
#include "saveupload/engine/saverun.h"
#include "support/imagemaker.h"
#include "support/runfakes.h"
#include "support/tempdata.h"
#include "watermark/engine/engine.h"

namespace {

// Names the file system holds that are awkward to a program: bytes that are not UTF-8, UTF-8
// in the very range that keeps such bytes, a line break, a leading dash, a percent sign.
const QList<QByteArray> kAwkwardNames = {
    QByteArray("bad\xff\xfename.jpg"),
    QByteArray("\xee\xbe\x80kept.jpg"),  // U+EF80, the range's first character, as UTF-8
    QByteArray("two\nlines.jpg"),       QByteArray("-dash.jpg"), QByteArray("100%.jpg"),
    QByteArray("caf\xc3\xa9.jpg"),
};

// The names in `folder` as the system lists them, with each file's bytes.
QMap<QByteArray, QByteArray> NativeFolder(const QString& folder) {
    QMap<QByteArray, QByteArray> files;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    EXPECT_TRUE(dir);
    while (const dirent* entry = dir ? readdir(dir) : nullptr) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            QFile file;
            EXPECT_TRUE(
                OpenForReading(file, PathFromNative(QFile::encodeName(folder) + '/' + name)));
            files.insert(name, file.readAll());
        }
    }
    if (dir) {
        closedir(dir);
    }
    return files;
}

// Writes `bytes` under the raw name `name` in `folder`, by the system's own calls; returns
// the path as a file dialog or a drop gives it (decoded by Qt, with replacement characters).
QString PlaceUnder(const QString& folder, const QByteArray& name, const QByteArray& bytes) {
    const QByteArray to = QFile::encodeName(folder) + '/' + name;
    const int fd = open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << to.toStdString();
    EXPECT_EQ(write(fd, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
    close(fd);
    return QFile::decodeName(to);
}

}  // namespace

// Any name the file system holds is read under its own bytes and turns back into them; it is
// shown with a replacement character for each byte that cannot be decoded.
TEST(FileNameTest, NamesTurnBackIntoTheirOwnBytes) {
    const struct {
        QByteArray name;
        QString shown;
    } cases[] = {
        {"bad\xff\xfename.jpg", QStringLiteral("bad\ufffd\ufffdname.jpg")},
        {"\xee\xbe\x80kept", QStringLiteral("\ufffd\ufffd\ufffdkept")},
        {"\xc3", QStringLiteral("\ufffd")},                          // cut short
        {"\xc0\xaf", QStringLiteral("\ufffd\ufffd")},                // overlong '/'
        {"a\xed\xa0\x80z", QStringLiteral("a\ufffd\ufffd\ufffdz")},  // a surrogate
        {"\xef\xbf\xbd", QStringLiteral("\ufffd")},                  // a replacement character
        {"caf\xc3\xa9", QStringLiteral("caf\u00e9")},
        {"two\nlines", QStringLiteral("two\nlines")},
    };
    for (const auto& c : cases) {
        const QString path = PathFromNative("/photos/" + c.name);
        EXPECT_EQ(NativePath(path), "/photos/" + c.name) << c.name.toHex().toStdString();
        EXPECT_EQ(DisplayPath(path), QStringLiteral("/photos/") + c.shown)
            << c.name.toHex().toStdString();
    }
}

class FileNameRunTest : public TTempDataTest {};

// Photos under every such name are added (as a dialog or a drop names them), watermarked and
// saved, and each result is written under its own photo's bytes.
TEST_F(FileNameRunTest, AwkwardNamesGoThroughAddApplyAndSave) {
    const QString in = Scratch(QStringLiteral("in/x")).chopped(2);
    const QString out = Scratch(QStringLiteral("out/x")).chopped(2);
    const QString pattern = Scratch(QStringLiteral("pattern.jpg"));
    WritePattern(pattern, 160, 120);
    QStringList given;
    for (const QByteArray& name : kAwkwardNames) {
        given << PlaceUnder(in, name, ReadBytes(pattern));
    }
    TBatch batch;
    batch.BatchesFolder = Data() + QStringLiteral("batches/");
    batch.NewBatch();
    TRecordingReport report;
    const std::vector<TAddOutcome> added = AddPhotos(
        batch, given, QSize(64, 64), report, [](const TBatchItem&, const imaging::TThumbnail&) {});
    for (const TAddOutcome& o : added) {
        EXPECT_TRUE(o.Item) << o.Reason.toStdString();
    }
    ASSERT_EQ(batch.Count(), kAwkwardNames.size());

    TWTMEngine engine(batch, 96.0);
    engine.AddLayer(wkText, BuiltInPresets()[5]);
    TListStrip strip(batch);
    const TWTMEngine::TApplyResult applied = engine.ApplyWatermark(strip, report);
    EXPECT_EQ(applied.Processed(), kAwkwardNames.size());
    for (const TSkippedPhoto& s : applied.Skipped()) {
        ADD_FAILURE() << s.Reason.toStdString();
    }

    TSaveRunSettings settings;
    settings.Folder = out;
    const TSaveRunResult saved = RunSave(batch, strip, report, settings,
                                         [](const TSaveQuestion&) { return TSaveAnswer::Cancel; });
    EXPECT_EQ(saved.Written.size(), kAwkwardNames.size());
    const QMap<QByteArray, QByteArray> written = NativeFolder(out);
    QList<QByteArray> expected = kAwkwardNames;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written.keys(), expected) << "each under its photo's own bytes";
    for (auto f = written.begin(); f != written.end(); ++f) {
        const QImage image = QImage::fromData(f.value());
        EXPECT_EQ(image.size(), QSize(160, 120)) << f.key().toStdString();
        EXPECT_NE(f.value(), ReadBytes(pattern)) << "watermarked: " << f.key().toStdString();
    }
    EXPECT_EQ(NativeFolder(in).size(), kAwkwardNames.size()) << "the photos stay as they were";
}
