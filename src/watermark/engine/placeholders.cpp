/*
 * Turns watermark text into per-photo text by filling brace placeholders from a photo's facts.
 * ReadPhotoFacts gathers those facts from the file's name and date and from EXIF tags, cleaning
 * each tag. ResolvePlaceholders scans the text one character at a time. At each '{' it calls
 * Placeholder, which finds the closing brace and splits the content into a name and an optional
 * argument. Value then maps that name to a fact, so names it does not know leave the braces as
 * typed.
 */
#include "watermark/engine/placeholders.h"

#include <QFileInfo>
#include <QLocale>

#include "imaging/exifedit.h"

namespace {

// Each EXIF tag is cut to this length before its control characters are cleaned.
constexpr int kMaxTagLength = 200;
// Resolved text is capped here, both in the scan loop and once more at the end.
constexpr int kMaxResult = 2000;

// A tag as it may be shown: control characters become spaces, the ends are trimmed and the
// whole is cut short.
QString CleanTag(const QString& raw) {
    QString text = raw.left(kMaxTagLength);
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        }
    }
    return text.simplified();
}

QString CameraOf(const QString& make, const QString& model) {
    // Many cameras repeat the maker in the model ("Canon" + "Canon EOS R5").
    if (make.isEmpty() || model.startsWith(make, Qt::CaseInsensitive)) {
        return model;
    }
    return model.isEmpty() ? make : make + QLatin1Char(' ') + model;
}

QString DateText(const TPhotoFacts& facts, const QString& format) {
    // A valid EXIF date wins over the file's date; with neither, {date} resolves to empty.
    const QDateTime when = facts.Taken.isValid() ? facts.Taken : facts.FileDate;
    if (!when.isValid()) {
        return QString();
    }
    // The C locale keeps month and day names in the same language on every machine.
    return QLocale::c().toString(when, format.isEmpty() ? QStringLiteral("yyyy-MM-dd") : format);
}

// The value of one placeholder, or false when `name` is none.
bool Value(const QString& name, const QString& argument, bool hasArgument, const TPhotoFacts& facts,
           const QString& dateFormat, QString& value) {
    // The date is tested before hasArgument, so {date:yyyy} resolves while {file:x} stays literal.
    if (name == QLatin1String("date")) {
        value = DateText(facts, hasArgument ? argument : dateFormat);
        return true;
    }
    if (hasArgument) {
        return false;  // only the date takes a format
    }
    if (name == QLatin1String("file")) {
        value = facts.FileBase;
    } else if (name == QLatin1String("camera")) {
        value = facts.Camera;
    } else if (name == QLatin1String("artist")) {
        value = facts.Artist;
    } else if (name == QLatin1String("copyright")) {
        value = facts.Copyright;
    } else if (name == QLatin1String("n")) {
        // Position 0 means unknown and yields an empty value rather than "0".
        value = facts.Position > 0 ? QString::number(facts.Position) : QString();
    } else {
        return false;
    }
    return true;
}

// The placeholder that starts at the '{' at `open`: its value and the length it takes, or
// false when what follows is no placeholder.
bool Placeholder(const QString& text, qsizetype open, const TPhotoFacts& facts,
                 const QString& dateFormat, QString& value, qsizetype& length) {
    const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
    if (close < 0) {
        return false;
    }
    const QString inner = text.mid(open + 1, close - open - 1);
    // For "{a{file}" this fails at the first '{', which is then copied as is; the scan reaches the
    // second '{' next and resolves {file}.
    if (inner.contains(QLatin1Char('{'))) {
        return false;
    }
    const qsizetype colon = inner.indexOf(QLatin1Char(':'));
    // "{ File }" matches file, but the argument keeps its spaces, since they may belong to the
    // date format.
    const QString name = (colon < 0 ? inner : inner.left(colon)).trimmed().toLower();
    const QString argument = colon < 0 ? QString() : inner.mid(colon + 1);
    // Length is set even when Value fails, but the caller only uses it on success.
    length = close - open + 1;
    return Value(name, argument, colon >= 0, facts, dateFormat, value);
}

}  // namespace

TPhotoFacts ReadPhotoFacts(const QString& sourcePath, const QByteArray& exifBlock, int position) {
    TPhotoFacts facts;
    const QFileInfo file(sourcePath);
    facts.FileBase = file.completeBaseName();
    facts.FileDate = file.exists() ? file.lastModified() : QDateTime();
    facts.Position = position;
    if (const auto tags = imaging::ExifReadTexts(exifBlock)) {
        // An unparsable or empty tag leaves Taken invalid, so DateText falls back to FileDate.
        const QDateTime taken = QDateTime::fromString(CleanTag(tags->DateTimeOriginal),
                                                      QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        facts.Taken = taken.isValid() ? taken : QDateTime();
        facts.Camera = CameraOf(CleanTag(tags->Make), CleanTag(tags->Model));
        facts.Artist = CleanTag(tags->Artist);
        facts.Copyright = CleanTag(tags->Copyright);
    }
    return facts;
}

const QStringList& PlaceholderNames() {
    static const QStringList names = {
        QStringLiteral("{file}"),   QStringLiteral("{date}"),      QStringLiteral("{camera}"),
        QStringLiteral("{artist}"), QStringLiteral("{copyright}"), QStringLiteral("{n}"),
    };
    return names;
}

QString ResolvePlaceholders(const QString& text, const TPhotoFacts& facts,
                            const QString& dateFormat) {
    // Text without any brace is returned unchanged, skipping the scan.
    if (!HasPlaceholders(text)) {
        return text;
    }
    QString out;
    // The scan stops once the output reaches the cap, though the last value appended may run past
    // it.
    for (qsizetype i = 0; i < text.size() && out.size() < kMaxResult;) {
        const QChar c = text.at(i);
        const bool doubled = i + 1 < text.size() && text.at(i + 1) == c;
        // Only doubled braces collapse: "{{file}}" becomes the literal "{file}", not the file
        // name.
        if ((c == QLatin1Char('{') || c == QLatin1Char('}')) && doubled) {
            out += c;
            i += 2;
            continue;
        }
        QString value;
        qsizetype length = 0;
        // A lone '}', or a '{' that starts no placeholder, falls through and is copied unchanged.
        if (c == QLatin1Char('{') && Placeholder(text, i, facts, dateFormat, value, length)) {
            out += value;
            i += length;
            continue;
        }
        out += c;
        ++i;
    }
    // Trims any overshoot left by the last value appended.
    return out.left(kMaxResult);
}

bool HasPlaceholders(const QString& text) {
    return text.contains(QLatin1Char('{')) || text.contains(QLatin1Char('}'));
}
