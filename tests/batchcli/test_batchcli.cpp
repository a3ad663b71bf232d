#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "core/batch.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"
#include "watermark/engine/engine.h"
#include "watermark/engine/wtmfile.h"

// brontail-batch run as the separate program it is.
class BatchProgramTest : public TTempDataTest {
protected:
    struct TOutcome {
        int Code = -1;
        QString Out;
        QString Err;
    };
    static TOutcome Run(const QStringList& args) {
        QProcess process;
        process.start(QStringLiteral(BRONTAIL_BATCH_PROGRAM), args);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    // A watermark with a text box and tiled text.
    QString WriteWatermark() {
        TBatch batch;
        TWTMEngine engine(batch);
        engine.AddLayer(wkText, BuiltInPresets()[5]);
        engine.AddLayer(wkTiledText, BuiltInPresets()[0]);
        const QString path = Scratch(QStringLiteral("marks/mark.btwm"));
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
    const QString out = Scratch(QStringLiteral("out/x")).chopped(1);
    const QStringList base = {QStringLiteral("--watermark"), mark, QStringLiteral("--out"), out};
    const QList<QStringList> cases = {
        base + QStringList{QStringLiteral("--sparkle"), photo},
        {QStringLiteral("--out"), out, photo},
        {QStringLiteral("--watermark"), mark, photo},
        base,
        base + QStringList{QStringLiteral("--quality"), QStringLiteral("0"), photo},
        base + QStringList{QStringLiteral("--rotate=left"), photo},
        base + QStringList{QStringLiteral("--resize"), QStringLiteral("10by10"), photo},
        base + QStringList{QStringLiteral("--template"), QStringLiteral("../%N"), photo},
        base + QStringList{QStringLiteral("--long-edge")},
        {QStringLiteral("--watermark"), damaged, QStringLiteral("--out"), out, photo},
    };
    for (const QStringList& args : cases) {
        const TOutcome outcome = Run(args);
        EXPECT_EQ(outcome.Code, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(outcome.Err.isEmpty()) << args.join(' ').toStdString();
        EXPECT_TRUE(QDir(out).isEmpty()) << args.join(' ').toStdString();
    }
    EXPECT_TRUE(Run({QStringLiteral("--help")}).Out.contains(QStringLiteral("--long-edge")));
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

    const TOutcome first = Run(args + photos);
    EXPECT_EQ(first.Code, 0) << first.Err.toStdString();
    const QStringList written = QDir(out).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(written, (QStringList{"photo0_01.jpg", "photo1_02.jpg", "photo2_03.jpg"}));
    QImage turned(QDir(out).filePath(written[0]));
    EXPECT_EQ(turned.size(), QSize(192, 256)) << "turned, then the long edge";
    const QByteArray before = ReadBytes(QDir(out).filePath(written[0]));

    // Again: every output exists, so every photo is skipped with its reason.
    const TOutcome again = Run(args + photos + QStringList{Scratch(QStringLiteral("gone.jpg"))});
    EXPECT_EQ(again.Code, 1);
    EXPECT_EQ(again.Err.count(QStringLiteral("already exists")), 3) << again.Err.toStdString();
    EXPECT_TRUE(again.Err.contains(QStringLiteral("gone.jpg: no such file")));
    EXPECT_EQ(ReadBytes(QDir(out).filePath(written[0])), before);

    // --overwrite replaces them; a name that would land on a source is still refused.
    WriteBytes(QDir(out).filePath(written[0]), "old");
    const TOutcome over = Run(args + QStringList{QStringLiteral("--overwrite")} + photos);
    EXPECT_EQ(over.Code, 0) << over.Err.toStdString();
    EXPECT_EQ(ReadBytes(QDir(out).filePath(written[0])), before);
    const QString inFolder = QFileInfo(photos[0]).absolutePath();
    const TOutcome onSource = Run({QStringLiteral("--watermark"), mark, QStringLiteral("--out"),
                                   inFolder, QStringLiteral("--overwrite"), photos[0]});
    EXPECT_EQ(onSource.Code, 1);
    EXPECT_TRUE(onSource.Err.contains(QStringLiteral("one of the photos given")));

    for (int i = 0; i < photos.size(); ++i) {
        EXPECT_EQ(ReadBytes(photos[i]), sources[i]) << "source " << i << " untouched";
    }
}
