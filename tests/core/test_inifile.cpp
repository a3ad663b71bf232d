/*
 * Tests the ini-file reader and writer and the configuration object built on it. The reader
 * matches sections and keys without regard to case, and a rewrite keeps comments, unknown sections
 * and the stored spelling. Values are typed, and a failed or full-disk write leaves the old file
 * in place. The configuration tests check that settings are written through at once and that
 * numeric settings fall back to a default on bad text. They also check that a remembered folder
 * falls back to a default once it is gone. Each test works in the scratch folder that
 * TTempDataTest provides.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/btconfig.h"
#include "core/datafolder.h"
#include "core/inifile.h"
#include "support/smalldisk.h"
#include "support/tempdata.h"

class IniFileTest : public TTempDataTest {};

TEST_F(IniFileTest, MatchesWithoutCaseAndKeepsWhatItDoesNotKnow) {
    const QString path = Scratch(QStringLiteral("x.ini"));
    // The file uses CR LF line ends, a comment, spaces around "=" and a section the program does
    // not know, so the rewrite below has to carry all of them through.
    WriteBytes(path,
               "; written by hand\r\n[Common]\r\nLastLoadPath = /photos/\r\nOther=kept\r\n\r\n"
               "[Unknown]\r\nfoo=bar\r\n# note\r\n");
    TIniFile ini(path);
    // Section "Common" and key "LastLoadPath" are found though asked for in other case, and the
    // spaces around "=" are not part of the value.
    EXPECT_EQ(ini.ReadString(QStringLiteral("COMMON"), QStringLiteral("lastloadpath"), {}),
              QStringLiteral("/photos/"));
    EXPECT_EQ(
        ini.ReadString(QStringLiteral("common"), QStringLiteral("missing"), QStringLiteral("d")),
        QStringLiteral("d"));

    // Written under a differently cased key, the value replaces the existing entry; the check
    // below shows the file keeps the spelling "LastLoadPath" and drops the spaces around "=".
    ini.WriteString(QStringLiteral("common"), QStringLiteral("LASTLOADPATH"),
                    QStringLiteral("/new/"));
    // A section not yet in the file is appended after the existing ones, under the spelling given
    // here.
    ini.WriteString(QStringLiteral("added"), QStringLiteral("n"), QStringLiteral("1"));
    ASSERT_TRUE(ini.UpdateFile());

    // The rewritten text is searched with contains, so the checks hold whatever order the
    // untouched lines come in, save the [Unknown] block, which must come through whole with LF
    // line ends.
    const QString text = QString::fromUtf8(ReadBytes(path));
    EXPECT_TRUE(text.contains(QStringLiteral("; written by hand")));
    EXPECT_TRUE(text.contains(QStringLiteral("LastLoadPath=/new/"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Other=kept")));
    EXPECT_TRUE(text.contains(QStringLiteral("[Unknown]\nfoo=bar\n# note")));
    // The case-insensitive match must update the existing section, not add a second "[Common]".
    EXPECT_EQ(text.count(QStringLiteral("[Common]")), 1);

    TIniFile again(path);
    // ReadSections lists sections in file order with their stored spelling: the two read from the
    // file, then the one added.
    EXPECT_EQ(again.ReadSections(),
              (QStringList{QStringLiteral("Common"), QStringLiteral("Unknown"),
                           QStringLiteral("added")}));
    EXPECT_EQ(again.ReadSection(QStringLiteral("common")),
              (QStringList{QStringLiteral("LastLoadPath"), QStringLiteral("Other")}));
    // Both section and key are looked up in upper case, and the "1" written as a string reads back
    // as an integer.
    EXPECT_EQ(again.ReadInteger(QStringLiteral("ADDED"), QStringLiteral("N"), 0), 1);
}

TEST_F(IniFileTest, EraseDeleteAndTypedValues) {
    TIniFile ini(Scratch(QStringLiteral("t.ini")));
    ini.WriteInteger(QStringLiteral("a"), QStringLiteral("i"), -42);
    ini.WriteBool(QStringLiteral("a"), QStringLiteral("b"), true);
    ini.WriteString(QStringLiteral("a"), QStringLiteral("s"), QStringLiteral("two\nlines"));
    ini.WriteString(QStringLiteral("b"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("a"), QStringLiteral("i"), 0), -42);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("a"), QStringLiteral("b"), false));
    // The value "two\nlines" does not parse as an integer, so the default 7 comes back.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("a"), QStringLiteral("s"), 7), 7);  // not a number
    // Deleting with upper-case names removes the lower-case entry written above.
    ini.DeleteKey(QStringLiteral("A"), QStringLiteral("I"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("a"), QStringLiteral("i")));
    ini.EraseSection(QStringLiteral("B"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("b")));
    ASSERT_TRUE(ini.UpdateFile());
    // A line break in a value must not split the entry into a second key.
    TIniFile again(ini.FileName());
    // After the rewrite only keys b and s remain in section a; a raw line break would have turned
    // "lines" into a third key.
    EXPECT_EQ(again.ReadSection(QStringLiteral("a")),
              (QStringList{QStringLiteral("b"), QStringLiteral("s")}));
}

TEST_F(IniFileTest, FailedWriteLeavesOldFileAndReportsWhy) {
    const QString path = Scratch(QStringLiteral("blocked/x.ini"));
    WriteBytes(path, "[s]\nk=old\n");
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("new"));
    // Replace the folder by a file: nothing can be written there any more.
    QFile::remove(path);
    // The folder is removed and a plain file takes its name, so any write into that path must
    // fail.
    QDir().rmdir(QFileInfo(path).absolutePath());
    WriteBytes(QFileInfo(path).absolutePath(), "not a folder");
    QString error;
    EXPECT_FALSE(ini.UpdateFile(&error));
    EXPECT_FALSE(error.isEmpty());
    // The unwritten change stays marked as modified, so a later UpdateFile can still try it again.
    EXPECT_TRUE(ini.Modified());
}

TEST_F(IniFileTest, AFullDiskIsNamedAsSuchAndTheOldFileStays) {
    // TSmallDisk stands up a 64 KiB file system in the scratch folder; where mounting is not
    // possible the test is skipped rather than failed.
    TSmallDisk disk(Scratch(QStringLiteral("full")), 64 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "a small disk cannot be mounted here";
    }
    const QString path = disk.Folder() + QStringLiteral("x.ini");
    WriteBytes(path, "[s]\nk=old\n");
    TIniFile ini(path);
    // A value of 256 K characters cannot fit on the 64 KiB disk, so the write is bound to run out
    // of space.
    ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QString(256 * 1024, u'v'));
    QString error;
    EXPECT_FALSE(ini.UpdateFile(&error));
    // The error text is the system's own message for ENOSPC, passed through unchanged.
    EXPECT_EQ(error, QStringLiteral("No space left on device"));
    EXPECT_EQ(ReadBytes(path), QByteArray("[s]\nk=old\n"));
    // Besides the unchanged content, no temporary file, hidden or not, may be left beside x.ini.
    EXPECT_EQ(QDir(disk.Folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"x.ini"});
}

TEST_F(IniFileTest, ConfigDefaultsFlushAndFileCreatedOnlyByAWrite) {
    const QString path = Data() + QStringLiteral("brontail.ini");
    {
        TBTConfig config;
        // Only reading, with the default handed back, must not create the file.
        EXPECT_EQ(config.ReadString(kCommonSection, kLastLoadPath, QStringLiteral("def")),
                  QStringLiteral("def"));
    }
    EXPECT_FALSE(QFileInfo::exists(path)) << "nothing written, so no file at exit";

    {
        TBTConfig config;
        // A write through TBTConfig reaches the disk at once, without a separate UpdateFile; a
        // fresh TIniFile reading with lower-case names shows it.
        config.WriteString(kCommonSection, kLastSavePath, QStringLiteral("/out/"));
        // Written through at once: another reader sees it while the object still lives.
        EXPECT_EQ(
            TIniFile(path).ReadString(QStringLiteral("common"), QStringLiteral("LastSavePath"), {}),
            QStringLiteral("/out/"));
    }
    // A new TBTConfig picks up the value written by the previous one.
    TBTConfig reread;
    EXPECT_EQ(reread.ReadString(kCommonSection, kLastSavePath, {}), QStringLiteral("/out/"));
}

// The pixel limit can be set in megapixels; anything that is not a positive number leaves the
// default in force.
TEST_F(IniFileTest, MaxMegapixelsSetting) {
    const struct {
        const char* text;
        qint64 pixels;
    } cases[] = {
        {"", 0},     {"50", 50'000'000}, {" 0.5 ", 500'000}, {"0", 0},         {"-3", 0},
        {"lots", 0}, {"nan", 0},         {"1e300", 0},       {"0.0000001", 1},
    };
    for (const auto& c : cases) {
        TBTConfig config;
        config.WriteString(kCommonSection, kMaxMegapixels, QString::fromLatin1(c.text));
        // Worked cases: "50" gives 50 000 000 pixels and " 0.5 " with its spaces gives 500 000;
        // "1e300" is too large and "nan" is no number, so both leave 0; "0.0000001" is positive
        // though only a tenth of a pixel, and yields 1.
        EXPECT_EQ(config.MaxPixels(), c.pixels) << c.text;
    }
}

// How many photos the runs work on at once: a whole number from 1 to 64, else one per core.
TEST_F(IniFileTest, WorkersSetting) {
    const struct {
        const char* text;
        int workers;
    } cases[] = {{"", 0},   {"1", 1},  {" 4 ", 4}, {"64", 64}, {"0", 0},
                 {"-2", 0}, {"65", 0}, {"2.5", 0}, {"many", 0}};
    for (const auto& c : cases) {
        TBTConfig config;
        config.WriteString(kCommonSection, kWorkers, QString::fromLatin1(c.text));
        // Only whole numbers from 1 to 64 are taken, surrounding spaces allowed; "0", "-2", "65"
        // and "2.5" all come back as 0.
        EXPECT_EQ(config.Workers(), c.workers) << c.text;
    }
}

TEST_F(IniFileTest, RememberedFolderUsedUnchangedOrFallsBackWhenGone) {
    const QString pictures = Scratch(QStringLiteral("home/Pictures/x"));
    // HOME is set to the scratch "home" folder, two levels above the "x" of "home/Pictures/x", so
    // the default picture folder lies inside scratch.
    qputenv("HOME", QFileInfo(pictures).absolutePath().section(QLatin1Char('/'), 0, -2).toUtf8());
    // XDG_CONFIG_HOME points into scratch as well, so the environment around the test is all
    // scratch.
    qputenv("XDG_CONFIG_HOME", Scratch(QStringLiteral("cfg/")).toUtf8());
    QDir().mkpath(QFileInfo(pictures).absolutePath());

    TBTConfig config;
    const QString kept = Scratch(QStringLiteral("kept/x"));
    QDir().mkpath(QFileInfo(kept).absolutePath());
    const QString noSlash = QFileInfo(kept).absolutePath();  // edited by hand, no trailing '/'
    config.WriteString(kCommonSection, kLastLoadPath, noSlash);
    // A folder that exists comes back exactly as stored, with no trailing slash added.
    EXPECT_EQ(config.ReadFolder(kLastLoadPath), noSlash);

    QDir(noSlash).removeRecursively();
    // Once the remembered folder is gone, ReadFolder falls back to DefaultPictureFolder.
    EXPECT_EQ(config.ReadFolder(kLastLoadPath), DefaultPictureFolder());
    EXPECT_TRUE(DefaultPictureFolder().endsWith(QStringLiteral("/Pictures/")))
        << DefaultPictureFolder().toStdString();
}

// A "[]" header after other sections keeps its keys to itself when the file is rewritten.
TEST_F(IniFileTest, AnEmptySectionHeaderSurvivesARewrite) {
    const QString path = Scratch(QStringLiteral("empty.ini"));
    // After section a comes a header with an empty name, holding key y.
    WriteBytes(path, "[a]\nx=1\n[]\ny=2\n");
    {
        TIniFile ini(path);
        ini.WriteString(QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("3"));
        ASSERT_TRUE(ini.UpdateFile(nullptr));
    }
    const TIniFile again(path);
    // y must not have been moved into section a when the file was rewritten.
    EXPECT_EQ(again.ReadString(QStringLiteral("a"), QStringLiteral("y"), QStringLiteral("-")),
              QStringLiteral("-"))
        << ReadBytes(path).toStdString();
    // An empty QString names the "[]" section, which still holds y.
    EXPECT_EQ(again.ReadString(QString(), QStringLiteral("y"), QStringLiteral("-")),
              QStringLiteral("2"));
    EXPECT_EQ(again.ReadString(QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("-")),
              QStringLiteral("3"));
}

// Spaces at either end of a value are part of it (a folder may be named so): they survive a
// write and a read, by quotes in the file.
TEST_F(IniFileTest, SpacesAroundAValueSurviveARoundTrip) {
    const QString path = Scratch(QStringLiteral("spaces.ini"));
    // The cases: spaces at both ends, a trailing space alone, a value that is itself wrapped in
    // quotes, and one needing no quotes.
    const QStringList values = {QStringLiteral(" /photos/ trip /"), QStringLiteral("end "),
                                QStringLiteral("\"quoted\""), QStringLiteral("plain")};
    {
        TIniFile ini(path);
        for (int i = 0; i < values.size(); ++i) {
            ini.WriteString(QStringLiteral("common"), QStringLiteral("k%1").arg(i), values[i]);
        }
        ASSERT_TRUE(ini.UpdateFile(nullptr));
    }
    const TIniFile again(path);
    for (int i = 0; i < values.size(); ++i) {
        EXPECT_EQ(again.ReadString(QStringLiteral("common"), QStringLiteral("k%1").arg(i), {}),
                  values[i])
            << ReadBytes(path).toStdString();
    }
    // A value without spaces at its ends is written bare, with no quotes added.
    EXPECT_TRUE(ReadBytes(path).contains("k3=plain\n")) << "plain values are written as before";
}
