/*
 * Checks that opening the main window sets its caption and minimum size and empties the batches
 * folder of leftovers. It also checks that closing the window empties that folder again, keeps the
 * folder itself and writes no settings file.
 */
#include <QDir>
#include <QFileInfo>

#include "app/iface.h"
#include "support/tempdata.h"

class MainWindowTest : public TTempDataTest {};

TEST_F(MainWindowTest, CaptionSizeAndBatchFoldersCleanedAtStartAndExit) {
    const QString batches = Data() + QStringLiteral("batches/");
    WriteBytes(batches + QStringLiteral("20200101_000000_/left.jpg"), "from a crash");
    WriteBytes(batches + QStringLiteral("stray.txt"), "x");
    {
        // The window lives only inside this block, so its destructor has run before the checks on
        // the batches folder below.
        TForm1 window;
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Brontail Pro (ver. 1.0)"));
        EXPECT_EQ(window.minimumSize(), QSize(870, 640));
        EXPECT_TRUE(QDir(batches).isEmpty()) << "what earlier runs left is gone at start";
        EXPECT_EQ(window.Batch().BatchesFolder, batches);

        // A batch folder made and filled during the run, so the check at exit proves this run's
        // own folders are removed, not just old ones.
        window.Batch().NewBatch();
        WriteBytes(window.Batch().BatchFolder + QStringLiteral("w.jpg"), "w");
        EXPECT_FALSE(QDir(batches).isEmpty());
    }
    EXPECT_TRUE(QDir(batches).isEmpty()) << "this run's folders are gone at exit";
    EXPECT_TRUE(QFileInfo(batches).isDir());
    EXPECT_FALSE(QFileInfo::exists(Data() + QStringLiteral("brontail.ini")));
}
