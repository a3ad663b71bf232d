/*
 * Checks where the data folder goes. PrepareDataFolderAt makes <base>/Brontail/BrontailPro/ with a
 * batches subfolder, or <program>/Data/ when base is empty, and is Ok only when both exist. Folder
 * is filled in even when preparing fails, so the failure text can name it. PickPictureFolder
 * returns the first existing folder of the two with a separator added, or an empty string.
 */
#include <QDir>
#include <QFileInfo>

#include "core/datafolder.h"
#include "support/tempdata.h"
#include "window/startup.h"

class DataFolderTest : public TTempDataTest {};

TEST_F(DataFolderTest, MadeBelowLocalAppDataWithBatches) {
    const QString base = Scratch(QStringLiteral("share"));
    const TDataFolderResult r = PrepareDataFolderAt(base, Scratch(QStringLiteral("bin")));
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Folder, base + QStringLiteral("/Brontail/BrontailPro/"));
    EXPECT_TRUE(QFileInfo(r.Folder + QStringLiteral("batches")).isDir());
    // Preparing makes only folders; no settings file is written.
    EXPECT_FALSE(QFileInfo::exists(r.Folder + QStringLiteral("brontail.ini")));
    // A second start finds everything in place.
    EXPECT_TRUE(PrepareDataFolderAt(base + QStringLiteral("/"), QString()).Ok);
}

TEST_F(DataFolderTest, FallsBackToProgramFolderWhenThereIsNoAppData) {
    const QString program = Scratch(QStringLiteral("opt/brontail"));
    const TDataFolderResult r = PrepareDataFolderAt(QString(), program);
    ASSERT_TRUE(r.Ok);
    // With no base, the data folder falls back below the program folder, with a trailing
    // separator.
    EXPECT_EQ(r.Folder, program + QStringLiteral("/Data/"));
    EXPECT_TRUE(QFileInfo(r.Folder + QStringLiteral("batches")).isDir());
}

TEST_F(DataFolderTest, FailsWhenTheFolderOrItsBatchesCannotBeMade) {
    // A file where a folder should be blocks creation even for the superuser.
    const QString blocker = Scratch(QStringLiteral("blocked"));
    WriteBytes(blocker, "x");
    TDataFolderResult r = PrepareDataFolderAt(blocker, QString());
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Folder, blocker + QStringLiteral("/Brontail/BrontailPro/"));

    const QString base = Scratch(QStringLiteral("share2"));
    // The data folder itself can exist here, but its batches entry is a file, so the second step
    // fails.
    WriteBytes(base + QStringLiteral("/Brontail/BrontailPro/batches"), "a file, not a folder");
    EXPECT_FALSE(PrepareDataFolderAt(base, QString()).Ok);

    EXPECT_EQ(DataFolderFailureText(QStringLiteral("/x/Data/")),
              QStringLiteral(
                  "Failed to use/create Application Data folder of it's subfolders:\n/x/Data/"));
}

TEST_F(DataFolderTest, PictureFolderFallbackOrder) {
    const QString pics = Scratch(QStringLiteral("P/x"));
    const QString docs = Scratch(QStringLiteral("D/x"));
    const QString picsDir = QFileInfo(pics).absolutePath();
    const QString docsDir = QFileInfo(docs).absolutePath();
    EXPECT_EQ(PickPictureFolder(picsDir, docsDir), picsDir + QStringLiteral("/"));
    EXPECT_EQ(PickPictureFolder(picsDir + QStringLiteral("/gone"), docsDir),
              docsDir + QStringLiteral("/"));
    // Neither folder exists, so the result is the empty string with no separator added.
    EXPECT_EQ(PickPictureFolder(QString(), QStringLiteral("/nonexistent/docs")), QString());
}
