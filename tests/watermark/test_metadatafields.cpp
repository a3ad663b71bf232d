/*
 * Checks that FillMetadataFields fills the placeholder fields in the four typed metadata texts
 * with one photo's facts and flattens each to a single trimmed line, while the other metadata
 * choices pass through unchanged.
 */
#include <gtest/gtest.h>

#include "watermark/engine/metadatafields.h"

namespace {

TPhotoFacts Facts() {
    TPhotoFacts f;
    f.FileBase = QStringLiteral("IMG_0042");
    f.Taken = QDateTime(QDate(2024, 5, 1), QTime(13, 45, 10));
    f.Camera = QStringLiteral("Canon EOS R5");
    f.Artist = QStringLiteral("Ann Lee");
    f.Position = 7;
    return f;  // no copyright of its own
}

}  // namespace

TEST(MetadataFieldsTest, EachFieldIsFilledForThePhotoOnOneLine) {
    const struct {
        const char* Typed;
        const char* Filled;
    } cases[] = {
        {"© {date:yyyy} {artist}", "© 2024 Ann Lee"},
        {"{artist} ({camera})", "Ann Lee (Canon EOS R5)"},
        {"Photo {n} of {file}, {date}", "Photo 7 of IMG_0042, 2024-05-01"},
        {"{copyright}", ""},  // the photo has none: the field goes out empty
        {"  {copyright} {artist}  ", "Ann Lee"},
        {"Jane\nDoe\t\x01Studio", "Jane Doe Studio"},
        {"{{literal}} {unknown}", "{literal} {unknown}"},
    };
    // One typed text goes into all four fields, so each case proves every field is filled alike.
    // The cases cover trimming the spaces an empty field leaves, line breaks, tabs and control
    // characters ending as one space, doubled braces kept as one, and unknown fields left as
    // typed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        imaging::TMetadataSettings typed;
        typed.Artist = QString::fromUtf8(c.Typed);
        typed.Copyright = QString::fromUtf8(c.Typed);
        typed.Credit = QString::fromUtf8(c.Typed);
        typed.Contact = QString::fromUtf8(c.Typed);
        const imaging::TMetadataSettings filled = FillMetadataFields(typed, Facts());
        const QString expected = QString::fromUtf8(c.Filled);
        EXPECT_EQ(filled.Artist, expected);
        EXPECT_EQ(filled.Copyright, expected);
        EXPECT_EQ(filled.Credit, expected);
        EXPECT_EQ(filled.Contact, expected);
    }
}

// The whole settings struct is compared against a copy where only Artist is filled in, so the keep
// choice and both removal flags must come back equal.
TEST(MetadataFieldsTest, TheChoicesPassUnchanged) {
    imaging::TMetadataSettings typed;
    typed.Keep = imaging::TMetadataKeep::CopyrightOnly;
    typed.RemoveLocation = true;
    typed.RemoveSerials = true;
    typed.Artist = QStringLiteral("{artist}");
    imaging::TMetadataSettings expected = typed;
    expected.Artist = QStringLiteral("Ann Lee");
    EXPECT_EQ(FillMetadataFields(typed, Facts()), expected);
}
