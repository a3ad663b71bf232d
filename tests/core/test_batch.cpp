/*
 * Checks TBatch, which names a batch folder after the time from its replaceable Now clock and adds
 * a numeric suffix when that second's name is taken. Items sit in numbered slots whose Index
 * matches their position. Remove empties a slot and Pack closes the gaps. Working copies are made
 * inside the batch folder, and CurrentPath points at the copy while there is one and back at the
 * source otherwise. Deleting a batch folder removes links inside it without touching what they
 * point at.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/batch.h"
#include "core/batchfolder.h"
#include "core/datafolder.h"
#include "support/tempdata.h"

// Each test gets its own batches folder under the temporary data folder, and Source writes a
// scratch photo with the given bytes and returns its path.
class BatchTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        Batch.BatchesFolder = Data() + QStringLiteral("batches/");
    }
    QString Source(const QString& name, const QByteArray& bytes = "photo") {
        const QString path = Scratch(name);
        WriteBytes(path, bytes);
        return path;
    }
    TBatch Batch;
};

TEST_F(BatchTest, NewBatchNamesFolderByTimeAndNeverSharesIt) {
    const QString name = Batch.NewBatch();
    ASSERT_FALSE(name.isEmpty());
    // The first batch of a second gets 8 date digits, an underscore, 6 time digits and a trailing
    // underscore with no suffix after it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}_\\d{6}_$")).match(name).hasMatch());
    EXPECT_EQ(Batch.BatchFolder, Batch.BatchesFolder + name + QStringLiteral("/"));
    EXPECT_TRUE(QFileInfo(Batch.BatchFolder).isDir());
    const QDateTime stamp = QDateTime::fromString(name, QStringLiteral("yyyyMMdd_HHmmss_"));
    EXPECT_LE(qAbs(stamp.secsTo(QDateTime::currentDateTime())), 2);

    // A new batch within the same second gets a folder of its own, and the batch it replaces
    // goes with its folder; a second program's batch of that second is never shared.
    const QDateTime moment(QDate(2024, 2, 29), QTime(23, 59, 58, 100));
    // Now replaces the clock, so the names below depend only on this fixed moment of 23:59:58.100.
    Batch.Now = [moment] { return moment; };
    const QString first = Batch.NewBatch();
    EXPECT_EQ(first, QStringLiteral("20240229_235958_"));
    const QString firstFolder = Batch.BatchFolder;
    WriteBytes(Batch.BatchFolder + QStringLiteral("kept.jpg"), "k");
    Batch.AddFile(Source(QStringLiteral("a.jpg")));
    TBatch other;
    other.BatchesFolder = Batch.BatchesFolder;
    other.Now = Batch.Now;
    // The first batch still holds 20240229_235958_, so a second TBatch sharing the batches folder
    // gets suffix 2.
    EXPECT_EQ(other.NewBatch(), QStringLiteral("20240229_235958_2"));
    // 58.100 plus 899 ms is 58.999, still the same second. The old batch and its folder are
    // dropped first, so the plain name is free again.
    Batch.Now = [moment] { return moment.addMSecs(899); };
    EXPECT_EQ(Batch.NewBatch(), first) << "the name was freed with the replaced batch";
    EXPECT_TRUE(Batch.IsEmpty());
    EXPECT_FALSE(QFileInfo::exists(firstFolder + QStringLiteral("kept.jpg")))
        << "the replaced batch is deleted";
    EXPECT_TRUE(QFileInfo(other.BatchFolder).isDir()) << "the other batch stays";
    // 58.100 plus 900 ms reaches 59.000, the next second, so the name changes with no suffix.
    Batch.Now = [moment] { return moment.addMSecs(900); };
    EXPECT_EQ(Batch.NewBatch(), QStringLiteral("20240229_235959_"));

    // A root given to NewBatch becomes BatchesFolder, separator added.
    const QString root = Scratch(QStringLiteral("elsewhere"));
    EXPECT_FALSE(Batch.NewBatch(root).isEmpty());
    EXPECT_EQ(Batch.BatchesFolder, root + QStringLiteral("/"));

    // A folder that cannot be made gives "".
    WriteBytes(Scratch(QStringLiteral("file")), "x");
    // A regular file cannot hold subfolders, so NewBatch fails with an empty name and the batch
    // holds no folder afterwards.
    EXPECT_EQ(Batch.NewBatch(Scratch(QStringLiteral("file"))), QString());
    EXPECT_FALSE(Batch.HoldsFolder());
}

TEST_F(BatchTest, AddFileAndAddDownloadFillPathsAndIndexes) {
    Batch.NewBatch();
    // An empty path adds nothing. A trailing slash is stripped from the source, and the working
    // path stays empty until a copy is asked for.
    EXPECT_EQ(Batch.AddFile(QString()), nullptr);
    TBatchItem* a = Batch.AddFile(QStringLiteral("/photos/a.jpg/"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Index, 0);
    EXPECT_EQ(a->SourcePath, QStringLiteral("/photos/a.jpg"));
    EXPECT_EQ(a->CurrentPath, a->SourcePath);
    EXPECT_TRUE(a->WorkPath.isEmpty());
    EXPECT_EQ(a->FloatWTM, nullptr);
    Batch.AddFile(QStringLiteral("/photos/b.jpg"));
    Batch.AddFile(QStringLiteral("/photos/c.jpg"));

    // A download with no name gets "<index>.imp" in the batch folder, here 3.imp. It has no source
    // and counts as having a working copy before any file is written.
    TBatchItem* d = Batch.AddDownload(QString());
    EXPECT_EQ(d->Index, 3);
    EXPECT_EQ(d->WorkPath, Batch.BatchFolder + QStringLiteral("3.imp"));
    EXPECT_EQ(d->CurrentPath, d->WorkPath);
    EXPECT_TRUE(d->SourcePath.isEmpty());
    EXPECT_TRUE(Batch.HasWorkCopy(3));

    // A name from the wire cannot climb out of the batch folder.
    TBatchItem* e = Batch.AddDownload(QStringLiteral("../../etc/x.jpg"));
    EXPECT_TRUE(e->WorkPath.startsWith(Batch.BatchFolder));
    EXPECT_FALSE(e->WorkPath.mid(Batch.BatchFolder.size()).contains(QLatin1Char('/')));
    // Two names that differ only where a slash was made safe still get two files.
    EXPECT_NE(Batch.AddDownload(QStringLiteral("a/b.jpg"))->WorkPath,
              Batch.AddDownload(QStringLiteral("a_b.jpg"))->WorkPath);
    EXPECT_NE(Batch.AddDownload(QStringLiteral("c/d.jpg"))->WorkPath,
              Batch.AddDownload(QStringLiteral("c%2Fd.jpg"))->WorkPath);

    // Three files and six downloads fill slots 0 to 8, so 8 is the last good index and 9 and -1
    // are out of range.
    EXPECT_TRUE(Batch.IsBadIndex(-1));
    EXPECT_TRUE(Batch.IsBadIndex(9));
    EXPECT_FALSE(Batch.IsBadIndex(8));
    EXPECT_EQ(Batch.Item(9), nullptr);
}

TEST_F(BatchTest, RemoveKeepsSlotsUntilPack) {
    Batch.NewBatch();
    for (int i = 0; i < 5; ++i) {
        Batch.AddFile(Source(QStringLiteral("%1.jpg").arg(i)));
    }
    ASSERT_TRUE(Batch.EnsureWorkCopy(1, true));
    const QString work = Batch.Item(1)->WorkPath;
    const QString source = Batch.Item(1)->SourcePath;
    ASSERT_TRUE(QFileInfo::exists(work));

    // Remove deletes the item's working copy but never its source. It returns false for a slot
    // that is already empty or an index past the end.
    EXPECT_TRUE(Batch.Remove(1));
    EXPECT_TRUE(Batch.Remove(3));
    EXPECT_FALSE(Batch.Remove(3));  // already empty
    EXPECT_FALSE(Batch.Remove(9));
    EXPECT_FALSE(QFileInfo::exists(work)) << "the working copy goes with the item";
    EXPECT_TRUE(QFileInfo::exists(source)) << "the source never does";

    // Removing keeps the slot count at 5; the remaining items keep their indexes, so nothing
    // shifts under a caller holding an index.
    EXPECT_EQ(Batch.Count(), 5);
    EXPECT_EQ(Batch.Item(1), nullptr);
    EXPECT_FALSE(Batch.HasWorkCopy(1));
    for (int i : {0, 2, 4}) {
        ASSERT_NE(Batch.Item(i), nullptr);
        EXPECT_EQ(Batch.Item(i)->Index, i);
    }

    // Pack drops the empty slots and renumbers: old items 0, 2 and 4 become 0, 1 and 2, so the new
    // item 1 is 2.jpg.
    Batch.Pack();
    ASSERT_EQ(Batch.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Batch.Item(i)->Index, i);
    }
    EXPECT_EQ(QFileInfo(Batch.Item(1)->SourcePath).fileName(), QStringLiteral("2.jpg"));

    // Only empty slots left: not empty until cleared.
    for (int i = 0; i < 3; ++i) {
        Batch.Remove(i);
    }
    // Slots that are all empty still make the batch non-empty. Clear resets that and both Flickr
    // flags, while FlickrOwnerId and the folder on disk survive.
    EXPECT_FALSE(Batch.IsEmpty());
    Batch.FlickrBrowsing = Batch.FromFlickr = true;
    Batch.FlickrOwnerId = QStringLiteral("12@N01");
    const QString folder = Batch.BatchFolder;
    Batch.Clear();
    EXPECT_TRUE(Batch.IsEmpty());
    EXPECT_FALSE(Batch.FlickrBrowsing || Batch.FromFlickr);
    EXPECT_EQ(Batch.FlickrOwnerId, QStringLiteral("12@N01"));
    EXPECT_EQ(Batch.BatchFolder, folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(BatchTest, EnsureWorkCopyCopiesOnceAndNeverAgain) {
    Batch.NewBatch();
    const QString src = Source(QStringLiteral("a.jpg"), "first");
    Batch.AddFile(src);
    EXPECT_FALSE(Batch.EnsureWorkCopy(5, true));

    // The copy takes the source's file name inside the batch folder, and CurrentPath switches to
    // it.
    ASSERT_TRUE(Batch.EnsureWorkCopy(0, true));
    TBatchItem* item = Batch.Item(0);
    EXPECT_EQ(item->WorkPath, Batch.BatchFolder + QStringLiteral("a.jpg"));
    EXPECT_EQ(item->CurrentPath, item->WorkPath);
    EXPECT_EQ(ReadBytes(item->WorkPath), QByteArray("first"));

    // A copy that already exists is never made again, so later changes to the source do not reach
    // it.
    WriteBytes(src, "changed since");
    EXPECT_TRUE(Batch.EnsureWorkCopy(0, true));
    EXPECT_EQ(ReadBytes(item->WorkPath), QByteArray("first"));

    // copy = false only names the copy; a failed copy changes nothing.
    Batch.AddFile(Source(QStringLiteral("b.png")));
    // With copy false only the path is assigned and no file appears. For a missing source the call
    // fails and leaves the item unchanged.
    ASSERT_TRUE(Batch.EnsureWorkCopy(1, false));
    EXPECT_EQ(Batch.Item(1)->WorkPath, Batch.BatchFolder + QStringLiteral("b.png"));
    EXPECT_FALSE(QFileInfo::exists(Batch.Item(1)->WorkPath));
    Batch.AddFile(Scratch(QStringLiteral("missing.jpg")));
    EXPECT_FALSE(Batch.EnsureWorkCopy(2, true));
    EXPECT_TRUE(Batch.Item(2)->WorkPath.isEmpty());
    EXPECT_EQ(Batch.Item(2)->CurrentPath, Batch.Item(2)->SourcePath);
}

TEST_F(BatchTest, WorkingCopiesStayUniqueAndKeepTheirFileNames) {
    Batch.NewBatch();
    // Three sources share the base name IMG_1. Their copies must get three different paths, yet
    // the second still has the file name IMG_1.jpg.
    Batch.AddFile(Source(QStringLiteral("one/IMG_1.jpg"), "one"));
    Batch.AddFile(Source(QStringLiteral("two/IMG_1.jpg"), "two"));
    Batch.AddFile(Source(QStringLiteral("IMG_1.png"), "png"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Batch.EnsureWorkCopy(i, true));
    }
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << Batch.Item(i)->WorkPath;
        EXPECT_TRUE(paths.last().startsWith(Batch.BatchFolder));
    }
    // removeDuplicates returns how many entries it dropped, so 0 means every working path is
    // distinct.
    EXPECT_EQ(paths.removeDuplicates(), 0);
    EXPECT_EQ(QFileInfo(paths[1]).fileName(), QStringLiteral("IMG_1.jpg"));
    EXPECT_EQ(ReadBytes(paths[0]), QByteArray("one"));
    EXPECT_EQ(ReadBytes(paths[1]), QByteArray("two"));

    // The watermark run turns the PNG's copy into a JPEG: it must not land on IMG_1.jpg.
    ASSERT_TRUE(Batch.ChangeWorkExtension(2, QStringLiteral(".jpg")));
    const QString jpg = Batch.Item(2)->WorkPath;
    EXPECT_EQ(QFileInfo(jpg).fileName(), QStringLiteral("IMG_1.jpg"));
    EXPECT_NE(jpg, paths[0]);
    EXPECT_NE(jpg, paths[1]);
    EXPECT_EQ(Batch.Item(2)->CurrentPath, jpg);
    // Doing it again keeps the path it has.
    ASSERT_TRUE(Batch.ChangeWorkExtension(2, QStringLiteral(".jpg")));
    EXPECT_EQ(Batch.Item(2)->WorkPath, jpg);
    EXPECT_FALSE(Batch.ChangeWorkExtension(7, QStringLiteral(".jpg")));

    // A source that lives in the batch folder itself is never chosen as a working copy.
    const QString inside = Batch.BatchFolder + QStringLiteral("mine.jpg");
    WriteBytes(inside, "user's own");
    Batch.AddFile(inside);
    ASSERT_TRUE(Batch.EnsureWorkCopy(3, true));
    EXPECT_NE(Batch.Item(3)->WorkPath, inside);
    EXPECT_EQ(ReadBytes(inside), QByteArray("user's own"));
}

// Going back to the source drops the working copy's file, except where it is still wanted:
// by another item, or as a source (a Flickr download is both the source and in the folder).
TEST_F(BatchTest, RevertToSourceDropsOnlyAWorkingCopyNobodyElseUses) {
    // Item 2's CurrentPath shares item 1's copy, so that file must stay. Item 3's source is set to
    // a file already in the batch folder.
    Batch.NewBatch();
    const QString own = Source(QStringLiteral("own.jpg"));
    const QString shared = Source(QStringLiteral("shared.jpg"));
    Batch.AddFile(own);
    Batch.AddFile(shared);
    Batch.AddFile(Source(QStringLiteral("other.jpg")));
    const QString download = Batch.BatchFolder + QStringLiteral("51.jpg");
    WriteBytes(download, "download");
    TBatchItem* flickr = Batch.AddDownload(QStringLiteral("51.jpg"));
    flickr->SourcePath = download;  // an import from before its copy was kept apart
    ASSERT_TRUE(Batch.EnsureWorkCopy(0, true));
    ASSERT_TRUE(Batch.EnsureWorkCopy(1, true));
    Batch.Item(2)->CurrentPath = Batch.Item(1)->WorkPath;
    TBatchItem* first = Batch.Item(0);
    // Reverting must reset every per-edit field set here: Turns, Watermarked, Changed and
    // FloatWTM.
    first->Turns = 3;
    first->Watermarked = true;
    first->Changed = true;
    first->FloatWTM = std::make_unique<TFloatWTMList>();
    const struct {
        int index;
        bool fileStays;
    } cases[] = {{0, false}, {1, true}, {3, true}};
    for (const auto& c : cases) {
        TBatchItem* item = Batch.Item(c.index);
        const QString work = item->WorkPath;
        ASSERT_TRUE(QFileInfo::exists(work)) << c.index;
        ASSERT_TRUE(Batch.RevertToSource(c.index)) << c.index;
        EXPECT_EQ(QFileInfo::exists(work), c.fileStays) << c.index;
        EXPECT_TRUE(item->WorkPath.isEmpty());
        EXPECT_EQ(item->CurrentPath, item->SourcePath);
        EXPECT_FALSE(Batch.HasWorkCopy(c.index));
        // Once the working path is cleared there is no copy to go back from, so a second revert
        // returns false.
        EXPECT_FALSE(Batch.RevertToSource(c.index)) << "nothing left to go back from";
    }
    EXPECT_EQ(first->Turns, 0);
    EXPECT_FALSE(first->Watermarked);
    EXPECT_FALSE(first->Changed) << "nothing to ask about at exit";
    EXPECT_EQ(first->FloatWTM, nullptr);
    EXPECT_EQ(ReadBytes(download), QByteArray("download"));
    EXPECT_EQ(ReadBytes(own), QByteArray("photo"));

    // A listed Flickr entry has no source yet: there is nothing to go back to.
    TBatchItem* listed = Batch.AddDownload(QStringLiteral("60.jpg"));
    EXPECT_FALSE(Batch.RevertToSource(listed->Index));
    EXPECT_EQ(listed->CurrentPath, listed->WorkPath);
}

TEST_F(BatchTest, SizesMarksAndListingStart) {
    Batch.NewBatch();
    // FileSizeKb divides bytes by 1024 and drops the remainder: 3000 gives 2 and 1023 gives 0. A
    // missing file or a folder gives -1.
    Batch.AddFile(Source(QStringLiteral("a.jpg"), QByteArray(3000, 'x')));  // 2 KB
    Batch.AddFile(Source(QStringLiteral("b.jpg"), QByteArray(1023, 'x')));  // 0 KB
    Batch.AddFile(Scratch(QStringLiteral("gone.jpg")));                     // -1, left out
    TBatchItem* set = Batch.AddDownload(QStringLiteral("s.jpg"));
    set->IsSet = true;
    WriteBytes(set->CurrentPath, QByteArray(5000, 'x'));
    EXPECT_EQ(TBatch::FileSizeKb(Batch.Item(0)->CurrentPath), 2);
    EXPECT_EQ(TBatch::FileSizeKb(Batch.Item(2)->CurrentPath), -1);
    EXPECT_EQ(TBatch::FileSizeKb(Batch.BatchFolder), -1);
    // The 5000-byte set item and the missing file add nothing, so the total is 3000 + 1023 = 4023.
    // It drops to 1023 after item 0 is removed.
    EXPECT_EQ(Batch.TotalSizeBytes(), 3000 + 1023);
    Batch.Remove(0);
    EXPECT_EQ(Batch.TotalSizeBytes(), 1023);

    TBatch listing;
    listing.BatchesFolder = Batch.BatchesFolder;
    listing.NewBatch();
    const struct {
        int page;
        const char* set;
        bool marked;
    } rows[] = {{0, "", false}, {0, "", true}, {1, "", false}, {0, "72", true}, {1, "72", false}};
    for (const auto& r : rows) {
        TBatchItem* i = listing.AddDownload(QString());
        i->Page = r.page;
        i->SetId = QString::fromLatin1(r.set);
        i->Marked = r.marked;
    }
    EXPECT_EQ(listing.MarkedCount(), 2);
    EXPECT_EQ(listing.FindListingStart(0, QString()), 0);
    EXPECT_EQ(listing.FindListingStart(1, QString()), 2);
    EXPECT_EQ(listing.FindListingStart(1, QStringLiteral("72")), 4);
    EXPECT_EQ(listing.FindListingStart(2, QString()), -1);
}

TEST_F(BatchTest, DeletingABatchFolderNeverFollowsLinks) {
    // Something outside that a link points at; it must survive.
    const QString outside = Scratch(QStringLiteral("keep/precious.jpg"));
    WriteBytes(outside, "precious");
    const QString outsideDir = QFileInfo(outside).absolutePath();

    Batch.NewBatch();
    WriteBytes(Batch.BatchFolder + QStringLiteral("w.jpg"), "w");
    // Links inside the batch folder point at a folder and a file outside it. Deleting the batch
    // must remove the links and leave their targets.
    QFile::link(outsideDir, Batch.BatchFolder + QStringLiteral("dirlink"));
    QFile::link(outside, Batch.BatchFolder + QStringLiteral("filelink"));

    // A chain of folders whose full path is far past any path-length limit.
    QString deep = Batch.BatchFolder;
    QDir dir(deep);
    const QString segment(200, QLatin1Char('d'));
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(dir.mkdir(segment));
        ASSERT_TRUE(dir.cd(segment));
        // Moving the working directory down each level and resetting dir to "." keeps every mkdir
        // and cd path short. The chdir to "/" afterwards leaves the tree before it is deleted.
        ASSERT_EQ(chdir(QFile::encodeName(dir.path()).constData()), 0);
        dir.setPath(QStringLiteral("."));  // keep each call's path short
    }
    WriteBytes(QStringLiteral("bottom.jpg"), "b");
    ASSERT_EQ(chdir("/"), 0);

    const QString folder = Batch.BatchFolder;
    // CloseBatch must remove the whole deep tree and both links, yet leave the batches folder
    // itself and the linked file intact.
    Batch.CloseBatch();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo(Batch.BatchesFolder).isDir()) << "the batches folder itself stays";
    EXPECT_EQ(ReadBytes(outside), QByteArray("precious"));

    // A batches folder that is itself a link is never swept.
    const QString link = Scratch(QStringLiteral("batcheslink"));
    QFile::link(outsideDir, link);
    // The sweep finds no left batches in a linked batches folder and leaves its target alone.
    EXPECT_TRUE(SweepBatchFolders(link + QStringLiteral("/")).empty());
    EXPECT_EQ(ReadBytes(outside), QByteArray("precious"));
}
