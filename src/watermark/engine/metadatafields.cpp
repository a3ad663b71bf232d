#include "watermark/engine/metadatafields.h"

#include <algorithm>
#include <array>

#include "imaging/picture.h"

namespace {

// A metadata field is one line: the readers show a line break as a box or cut the field there.
QString OneLine(QString text) {
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        }
    }
    return text.simplified();
}

QString Filled(const QString& typed, const TPhotoFacts& facts) {
    // No format of its own: {date} reads as a layer's default date.
    return OneLine(ResolvePlaceholders(typed, facts, QString()));
}

}  // namespace

imaging::TMetadataSettings FillMetadataFields(const imaging::TMetadataSettings& typed,
                                              const TPhotoFacts& facts) {
    imaging::TMetadataSettings filled = typed;
    filled.Artist = Filled(typed.Artist, facts);
    filled.Copyright = Filled(typed.Copyright, facts);
    filled.Credit = Filled(typed.Credit, facts);
    filled.Contact = Filled(typed.Contact, facts);
    return filled;
}

imaging::TMetadataSettings FillMetadataFieldsFor(const imaging::TMetadataSettings& typed,
                                                 const QString& sourcePath, int position) {
    const std::array<const QString*, 4> fields{&typed.Artist, &typed.Copyright, &typed.Credit,
                                               &typed.Contact};
    const bool quotes = std::any_of(fields.begin(), fields.end(), [](const QString* field) {
        return field->contains(QLatin1Char('{'));
    });
    // Without a placeholder the fields are only made one line each: no file is read.
    if (!quotes) {
        return FillMetadataFields(typed, TPhotoFacts{});
    }
    imaging::TPicture picture;
    const QByteArray exif =
        picture.Load(sourcePath, imaging::TLoadBy::Content) ? picture.ExifBlock() : QByteArray();
    return FillMetadataFields(typed, ReadPhotoFacts(sourcePath, exif, position));
}
