/*
 * Checks the program's desktop entry file against what the program reads. The Exec line must pass
 * the file list. Every declared MIME type must be known to Qt's MIME database. Every picture
 * pattern the open dialog offers must map by extension to a type, or one of its aliases, that the
 * entry declares.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QMimeDatabase>

#include "imaging/formats.h"

namespace {

// Scans the file for the first line that starts with the key and '='. It splits that line's value
// at semicolons and drops empty parts, so a trailing ';' adds nothing. Returns an empty list when
// no line matches.
QStringList DesktopEntryValue(const QString& key) {
    QFile file(
        QStringLiteral(BRONTAIL_SOURCE_DIR "/resources/desktop/org.brontail.brontailpro.desktop"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key.toUtf8() + '=')) {
            return QString::fromUtf8(line.mid(key.size() + 1))
                .split(QLatin1Char(';'), Qt::SkipEmptyParts);
        }
    }
    return {};
}

}  // namespace

// "Open with" offers the program for every picture it reads, and hands it the files.
TEST(DesktopEntryTest, DeclaresEveryPictureTypeTheProgramReadsAndTakesFiles) {
    EXPECT_EQ(DesktopEntryValue(QStringLiteral("Exec")), QStringList{"brontail %F"});
    const QStringList declared = DesktopEntryValue(QStringLiteral("MimeType"));
    const QMimeDatabase mimes;
    for (const QString& name : declared) {
        EXPECT_TRUE(mimes.mimeTypeForName(name).isValid()) << name.toStdString();
    }
    // Each extension the open dialog offers, as the desktop's own database types it.
    const QStringList patterns =
        imaging::KnownPicturePatterns().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    ASSERT_GE(patterns.size(), 7);
    for (const QString& pattern : patterns) {
        // Drops the pattern's first character, so '*.jpg' becomes photo.jpg, which the database
        // types by extension alone.
        const QString file = QStringLiteral("photo") + pattern.mid(1);
        const QMimeType type = mimes.mimeTypeForFile(file, QMimeDatabase::MatchExtension);
        ASSERT_TRUE(type.isValid()) << file.toStdString();
        bool covered = declared.contains(type.name());
        for (const QString& alias : type.aliases()) {
            covered = covered || declared.contains(alias);
        }
        EXPECT_TRUE(covered) << file.toStdString() << " is " << type.name().toStdString();
    }
}
