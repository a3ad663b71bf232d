/*
 * Holds an INI file as a list of sections, each a list of lines in file order, with case-folded
 * hash indexes from section name and key to their positions. Parse fills the lists through
 * SectionForWrite and AddLine, which keep the indexes in step as they append. Reads and writes
 * find their line through FindSection and FindKey. Erasing shifts positions, so IndexSections or
 * IndexKeys rebuild the index afterwards. ToText turns the lists back into text, and UpdateFile
 * writes that text out and clears the modified flag.
 */
#include "core/inifile.h"

#include "core/fsutil.h"

#include <QFile>

namespace {
// Names match without regard to case: they are compared in their case-folded form.
QString Folded(const QString& name) {
    return name.toCaseFolded();
}

// Spaces at a value's ends would be lost to the reader's trimming, and quotes at both ends
// to its unquoting: such a value is written in quotes.
QString Quoted(const QString& value) {
    // The empty value is never quoted.
    const bool spaced = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    const bool quoted =
        value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'));
    // For example, " a" is written as "" a"", and a value that is itself ""x"" is written as
    // """x""", which the reader unquotes back to ""x"".
    return spaced || quoted ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}
}  // namespace

// A file that cannot be opened leaves the object empty, but the name is kept, so UpdateFile still
// writes to it.
TIniFile::TIniFile(const QString& fileName) : FFileName(fileName) {
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly)) {
        Parse(QString::fromUtf8(file.readAll()));
    }
}

TIniFile::TIniFile(const QString& fileName, const QString& text) : FFileName(fileName) {
    Parse(text);
}

// Splitting on '\n' alone is enough for CRLF files, because trimming drops the '\r'. Blank lines
// are dropped and are not written back.
void TIniFile::Parse(const QString& text) {
    TSection* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.contains(QLatin1Char(']'))) {
            // The name is the trimmed text up to the first ']', and the rest of the line is
            // ignored: "[ Main ] x" names section "Main". A header seen twice adds to the one
            // section already there.
            const QString name = line.mid(1, line.indexOf(QLatin1Char(']')) - 1).trimmed();
            current = &SectionForWrite(name);
            continue;
        }
        if (!current) {
            // The nameless section is made only when a line comes before any header.
            current = &SectionForWrite(QString());
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const bool comment = line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'));
        // eq is -1 when there is no '=' and 0 when the key would be empty. Both cases, like
        // comments, are kept verbatim with an empty key.
        if (comment || eq <= 0) {
            current->Lines.push_back({QString(), line});
            continue;
        }
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // A value written in quotes keeps the spaces at its ends.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"'))) {
            value = value.mid(1, value.size() - 2);
        }
        // A later duplicate is dropped from the content, so ToText does not write it again.
        if (!FindKey(*current, key)) {
            AddLine(*current, key, value);
        }  // a repeated key: the first one wins, as readers of such files expect
    }
}

const TIniFile::TSection* TIniFile::FindSection(const QString& name) const {
    const auto it = FSectionIndex.constFind(Folded(name));
    return it == FSectionIndex.cend() ? nullptr : &FSections[*it];
}

TIniFile::TSection* TIniFile::FindSection(const QString& name) {
    // The const overload does the lookup; casting the constness away is sound because this
    // overload is only reached through a non-const object.
    return const_cast<TSection*>(std::as_const(*this).FindSection(name));
}

TIniFile::TSection& TIniFile::SectionForWrite(const QString& name) {
    if (TSection* s = FindSection(name)) {
        return *s;
    }
    // The new section's position is the current size, recorded before the push_back that puts it
    // there.
    FSectionIndex.insert(Folded(name), FSections.size());
    FSections.push_back({name, {}, {}});
    return FSections.back();
}

void TIniFile::AddLine(TSection& section, const QString& key, const QString& value) {
    if (!key.isEmpty()) {
        // Lines without a key are not indexed, so FindKey can never reach a comment.
        section.Keys.insert(Folded(key), section.Lines.size());
    }
    section.Lines.push_back({key, value});
}

// Erasing shifts every later line, so the whole map is rebuilt from the positions as they now
// stand.
void TIniFile::IndexKeys(TSection& section) {
    section.Keys.clear();
    for (size_t i = 0; i < section.Lines.size(); ++i) {
        if (!section.Lines[i].Key.isEmpty()) {
            section.Keys.insert(Folded(section.Lines[i].Key), i);
        }
    }
}

void TIniFile::IndexSections() {
    FSectionIndex.clear();
    for (size_t i = 0; i < FSections.size(); ++i) {
        FSectionIndex.insert(Folded(FSections[i].Name), i);
    }
}

const TIniFile::TLine* TIniFile::FindKey(const TSection& section, const QString& key) {
    // An empty key never matches, even though kept lines have empty keys.
    if (key.isEmpty()) {
        return nullptr;
    }
    const auto it = section.Keys.constFind(Folded(key));
    return it == section.Keys.cend() ? nullptr : &section.Lines[*it];
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const TSection* s = FindSection(section);
    const TLine* l = s ? FindKey(*s, key) : nullptr;
    return l ? l->Value : def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    bool ok = false;
    // A missing key reads as an empty string, which fails toInt: "12" gives 12, while "abc" or a
    // missing key gives def.
    const int value = ReadString(section, key, QString()).toInt(&ok);
    return ok ? value : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    // Any nonzero integer is true: "2" reads as true. "true" is not a number, so it reads as def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    // A value is one line of the file; a line break in it would split the entry.
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    TSection& s = SectionForWrite(section);
    // FindKey hands back a const pointer, but the section here is mutable, so the cast allows the
    // value to be changed in place.
    if (const TLine* found = FindKey(s, key)) {
        auto& l = const_cast<TLine&>(*found);
        // Writing the value already held leaves Modified() false.
        if (l.Value != clean) {
            l.Value = clean;
            FModified = true;
        }
        return;
    }
    AddLine(s, key, clean);
    FModified = true;
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    // Written as "1" and "0", which ReadBool reads back.
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString& section) const {
    return FindSection(section);
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    const TSection* s = FindSection(section);
    return s && FindKey(*s, key);
}

QStringList TIniFile::ReadSections() const {
    QStringList names;
    for (const TSection& s : FSections) {
        // The nameless section is left out, even one that came from a "[]" header.
        if (!s.Name.isEmpty()) {
            names << s.Name;
        }
    }
    return names;
}

QStringList TIniFile::ReadSection(const QString& section) const {
    QStringList keys;
    if (const TSection* s = FindSection(section)) {
        for (const TLine& l : s->Lines) {
            if (!l.Key.isEmpty()) {
                keys << l.Key;
            }
        }
    }
    return keys;
}

void TIniFile::EraseSection(const QString& section) {
    const auto before = FSections.size();
    const QString name = Folded(section);
    // Every section whose folded name matches is removed, and the index is rebuilt because later
    // positions shift.
    std::erase_if(FSections, [&](const TSection& s) { return Folded(s.Name) == name; });
    IndexSections();
    FModified = FModified || FSections.size() != before;
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
    if (TSection* s = FindSection(section)) {
        const auto before = s->Lines.size();
        const QString name = Folded(key);
        std::erase_if(s->Lines,
                      [&](const TLine& l) { return !key.isEmpty() && Folded(l.Key) == name; });
        IndexKeys(*s);
        FModified = FModified || s->Lines.size() != before;
    }
}

QString TIniFile::ToText() const {
    QString text;
    for (const TSection& s : FSections) {
        // Lines before the first header need none; a nameless section after others came from
        // a "[]" header and keeps it, or its keys would join the section before.
        if (!s.Name.isEmpty() || &s != &FSections.front()) {
            // A blank line goes between sections, but not before the first one.
            if (!text.isEmpty()) {
                text += QLatin1Char('\n');
            }
            text += QLatin1Char('[') + s.Name + QStringLiteral("]\n");
        }
        for (const TLine& l : s.Lines) {
            text += l.Key.isEmpty() ? l.Value : l.Key + QLatin1Char('=') + Quoted(l.Value);
            // Each line ends with '\n', so the text ends with a newline unless it is empty.
            text += QLatin1Char('\n');
        }
    }
    return text;
}

bool TIniFile::UpdateFile(QString* error) {
    if (!WriteFileReplacing(FFileName, ToText().toUtf8(), error)) {
        return false;
    }
    // The flag is cleared only after a successful write, so a failed write still counts as
    // unsaved.
    FModified = false;
    return true;
}
