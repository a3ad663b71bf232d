#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "core/batch.h"
#include "core/batchfolder.h"
#include "core/batchrecord.h"
#include "core/fsutil.h"
#include "support/tempdata.h"

// Batch folders shared by several programs: each keeps its own, and what a program left
// without closing comes back whole.
class BatchFolderTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        Batches = Data() + QStringLiteral("batches/");
    }
    std::unique_ptr<TBatch> OpenBatch() {
        auto batch = std::make_unique<TBatch>();
        batch->BatchesFolder = Batches;
        EXPECT_FALSE(batch->NewBatch().isEmpty());
        return batch;
    }
    // A photo of the batch with a working copy of its own holding `bytes`.
    TBatchItem* EditedPhoto(TBatch& batch, const QString& name, const QByteArray& bytes) {
        const QString source = Scratch(QStringLiteral("Photos/") + name);
        WriteBytes(source, "original " + name.toUtf8());
        TBatchItem* item = batch.AddFile(source);
        EXPECT_TRUE(batch.EnsureWorkCopy(item->Index, false));
        WriteBytes(item->WorkPath, bytes);
        return item;
    }
    QStringList Folders() const {
        return QDir(Batches).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QString Batches;
};

TEST_F(BatchFolderTest, LiveBatchesAreLeftAloneAndDeadOnesSortedOut) {
    auto live = OpenBatch();
    EditedPhoto(*live, QStringLiteral("live.jpg"), "live");
    ASSERT_TRUE(live->SaveRecord());

    // A program that ended without closing: its lock went with it, its record stayed.
    QString crashed;
    {
        auto batch = OpenBatch();
        EditedPhoto(*batch, QStringLiteral("a.jpg"), "a")->Watermarked = true;
        EditedPhoto(*batch, QStringLiteral("b.jpg"), "b");
        ASSERT_TRUE(batch->SaveRecord());
        crashed = batch->BatchFolder;
    }
    // One with no photos, one from a version that kept no record, a loose file, and a folder
    // whose making was cut short long ago.
    QString empty;
    {
        auto batch = OpenBatch();
        empty = batch->BatchFolder;
    }
    WriteBytes(Batches + QStringLiteral("20200101_000000_/old.jpg"), "old");
    WriteBytes(Batches + QStringLiteral("stray.txt"), "x");
    ASSERT_TRUE(QDir().mkpath(Batches + QStringLiteral(".making-x")));
    WriteBytes(Batches + QStringLiteral(".making-x/") + QString::fromLatin1(kBatchLockName), "");

    const std::vector<TLeftBatch> left = SweepBatchFolders(Batches);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].Folder, crashed);
    EXPECT_EQ(left[0].Photos, 2);
    EXPECT_EQ(left[0].Watermarked, 1);
    EXPECT_LE(qAbs(left[0].Saved.secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(Folders(), (QStringList{QDir(live->BatchFolder).dirName(), QDir(crashed).dirName()}));
    EXPECT_FALSE(QFileInfo::exists(Batches + QStringLiteral("stray.txt")));
    EXPECT_EQ(ReadBytes(live->Items[0]->WorkPath), QByteArray("live"));

    // A live batch cannot be taken or discarded by anyone else; a dead one can.
    TSkippedPhotos lost;
    QString why;
    TBatch thief;
    EXPECT_FALSE(thief.Restore(live->BatchFolder, &lost, &why));
    EXPECT_EQ(why, QStringLiteral("the batch is open in another window"));
    EXPECT_FALSE(DiscardLeftBatch(live->BatchFolder));
    EXPECT_TRUE(QFileInfo(live->BatchFolder).isDir());
    EXPECT_TRUE(DiscardLeftBatch(crashed));
    EXPECT_FALSE(QFileInfo::exists(crashed));
    EXPECT_FALSE(QFileInfo::exists(empty));

    // Closed normally, a batch leaves nothing.
    const QString liveFolder = live->BatchFolder;
    live->CloseBatch();
    EXPECT_FALSE(QFileInfo::exists(liveFolder));
}

TEST_F(BatchFolderTest, RestoreGivesBackEveryPhotoInItsOrder) {
    QString folder;
    QString source;
    {
        auto batch = OpenBatch();
        folder = batch->BatchFolder;
        TBatchItem* a = EditedPhoto(*batch, QStringLiteral("a.jpg"), "turned");
        a->Turns = 3;
        a->Changed = true;
        TBatchItem* b = EditedPhoto(*batch, QStringLiteral("b.jpg"), "marked");
        b->Watermarked = true;
        b->Changed = true;
        // The photo's own captions come back with it, as read when it was added.
        b->OwnTitle = QStringLiteral("Harbour");
        b->OwnDescription = QStringLiteral("Boats\nin the fog");
        b->OwnKeywords = QStringList{"New York", "harbour"};
        // A name the system holds that is not UTF-8 comes back under its own bytes.
        const QString raw = QFileInfo(Scratch(QStringLiteral("Photos/x"))).absolutePath() +
                            PathFromNative("/c\xff\xfe.png");
        std::FILE* file = std::fopen(NativePath(raw).constData(), "wb");
        ASSERT_TRUE(file);
        std::fclose(file);
        batch->AddFile(raw);
        TBatchItem* d = batch->AddDownload(QStringLiteral("4711.jpg"));
        WriteBytes(d->WorkPath, "from flickr");
        d->FlickrId = QStringLiteral("4711");
        d->Title = QStringLiteral("Dune, \"evening\"");
        d->Tags = QStringLiteral("sand sea");
        d->Privacy = 2;
        batch->FromFlickr = true;
        batch->FlickrOwnerId = QStringLiteral("12@N01");
        // Removed photos leave no trace in the record.
        batch->Remove(EditedPhoto(*batch, QStringLiteral("gone.jpg"), "x")->Index);
        ASSERT_TRUE(batch->SaveRecord());
        source = a->SourcePath;
    }
    TBatch restored;
    TSkippedPhotos lost;
    QString why;
    ASSERT_TRUE(restored.Restore(folder, &lost, &why)) << why.toStdString();
    EXPECT_TRUE(lost.isEmpty());
    EXPECT_TRUE(restored.HoldsFolder());
    EXPECT_EQ(restored.BatchFolder, folder);
    EXPECT_EQ(restored.BatchesFolder, Batches);
    EXPECT_TRUE(restored.FromFlickr);
    EXPECT_EQ(restored.FlickrOwnerId, QStringLiteral("12@N01"));
    ASSERT_EQ(restored.Count(), 4);
    const TBatchItem& a = *restored.Item(0);
    EXPECT_EQ(a.SourcePath, source);
    EXPECT_EQ(a.CurrentPath, a.WorkPath);
    EXPECT_EQ(ReadBytes(a.CurrentPath), QByteArray("turned"));
    EXPECT_EQ(a.Turns, 3);
    EXPECT_TRUE(a.Changed);
    EXPECT_FALSE(a.Watermarked);
    EXPECT_TRUE(restored.Item(1)->Watermarked);
    EXPECT_EQ(ReadBytes(restored.Item(1)->CurrentPath), QByteArray("marked"));
    EXPECT_EQ(restored.Item(1)->OwnTitle, QStringLiteral("Harbour"));
    EXPECT_EQ(restored.Item(1)->OwnDescription, QStringLiteral("Boats\nin the fog"));
    EXPECT_EQ(restored.Item(1)->OwnKeywords, (QStringList{"New York", "harbour"}));
    EXPECT_TRUE(a.OwnKeywords.isEmpty());
    const TBatchItem& c = *restored.Item(2);
    EXPECT_EQ(NativePath(c.SourcePath).right(8), QByteArray("/c\xff\xfe.png"));
    EXPECT_TRUE(c.WorkPath.isEmpty());
    EXPECT_EQ(c.CurrentPath, c.SourcePath);
    const TBatchItem& d = *restored.Item(3);
    EXPECT_TRUE(d.SourcePath.isEmpty());
    EXPECT_EQ(ReadBytes(d.CurrentPath), QByteArray("from flickr"));
    EXPECT_EQ(d.FlickrId, QStringLiteral("4711"));
    EXPECT_EQ(d.Title, QStringLiteral("Dune, \"evening\""));
    EXPECT_EQ(d.Tags, QStringLiteral("sand sea"));
    EXPECT_EQ(d.Privacy, 2);
    for (int i = 0; i < restored.Count(); ++i) {
        EXPECT_EQ(restored.Item(i)->Index, i);
    }

    // The restored batch is this program's now: nobody else can take it.
    TBatch other;
    EXPECT_FALSE(other.Restore(folder, &lost, &why));
}

TEST_F(BatchFolderTest, RestoreSaysWhatDidNotComeBackWhole) {
    QString folder;
    {
        auto batch = OpenBatch();
        folder = batch->BatchFolder;
        TBatchItem* kept = EditedPhoto(*batch, QStringLiteral("kept.jpg"), "k");
        TBatchItem* copyGone = EditedPhoto(*batch, QStringLiteral("copygone.jpg"), "c");
        copyGone->Watermarked = true;
        TBatchItem* allGone = EditedPhoto(*batch, QStringLiteral("allgone.jpg"), "a");
        ASSERT_TRUE(batch->SaveRecord());
        QFile::remove(copyGone->WorkPath);
        QFile::remove(allGone->WorkPath);
        QFile::remove(allGone->SourcePath);
        Q_UNUSED(kept);
    }
    // A record that names a working copy outside its folder is not followed there.
    QByteArray record = ReadBytes(folder + QString::fromLatin1(kBatchRecordName));
    record.replace("\"work\":\"kept.jpg\"", "\"work\":\"../../../Photos/kept.jpg\"");
    WriteBytes(folder + QString::fromLatin1(kBatchRecordName), record);

    TBatch restored;
    TSkippedPhotos lost;
    QString why;
    ASSERT_TRUE(restored.Restore(folder, &lost, &why));
    ASSERT_EQ(restored.Count(), 2);
    EXPECT_EQ(restored.Item(0)->CurrentPath, restored.Item(0)->SourcePath);
    EXPECT_TRUE(restored.Item(0)->WorkPath.isEmpty());
    EXPECT_FALSE(restored.Item(1)->Watermarked) << "back to its original, unmarked";
    EXPECT_EQ(restored.Item(1)->CurrentPath, restored.Item(1)->SourcePath);
    ASSERT_EQ(lost.size(), 3);
    EXPECT_TRUE(lost[0].Reason.contains(QStringLiteral("original is back")));
    EXPECT_TRUE(lost[2].File.endsWith(QStringLiteral("allgone.jpg")));
    EXPECT_TRUE(lost[2].Reason.contains(QStringLiteral("are gone")));

    // A damaged record is refused with its reason, and the batch stays as it was.
    TBatch damaged;
    damaged.BatchesFolder = Batches;
    damaged.NewBatch();
    const QString own = damaged.BatchFolder;
    QString left;
    {
        auto batch = OpenBatch();
        left = batch->BatchFolder;
    }
    WriteBytes(left + QString::fromLatin1(kBatchRecordName), "{\"version\":1,\"photos\":[");
    EXPECT_FALSE(damaged.Restore(left, &lost, &why));
    EXPECT_EQ(why, QStringLiteral("the batch record is damaged"));
    EXPECT_EQ(damaged.BatchFolder, own);
    EXPECT_TRUE(damaged.HoldsFolder());
}
