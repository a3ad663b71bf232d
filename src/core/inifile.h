#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

// An INI file held in memory: the whole file is read when the object is made and written
// back whole by UpdateFile(). Sections and keys are matched without regard to case;
// sections, keys and comment lines the program does not know are kept on rewrite.
class TIniFile {
public:
    explicit TIniFile(const QString& fileName);
    // Holds `text` as if it had been read from `fileName`.
    TIniFile(const QString& fileName, const QString& text);

    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& section) const;  // the section's keys, in file order
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

    // True when the content changed since it was read or last written.
    bool Modified() const { return FModified; }

    // Writes the whole content to a temporary file beside the target and renames it into
    // place. On failure `error` (if given) gets the system's reason and the file is untouched.
    bool UpdateFile(QString* error = nullptr);

    // The text UpdateFile() writes.
    QString ToText() const;

private:
    struct TLine {
        QString Key;    // empty for a comment or other line that is kept verbatim
        QString Value;  // the value, or the verbatim text of a kept line
    };
    struct TSection {
        QString Name;  // empty for lines before the first section header
        std::vector<TLine> Lines;
        QHash<QString, size_t> Keys;  // case-folded key -> position in Lines
    };

    void Parse(const QString& text);
    const TSection* FindSection(const QString& name) const;
    TSection* FindSection(const QString& name);
    TSection& SectionForWrite(const QString& name);
    static const TLine* FindKey(const TSection& section, const QString& key);
    static void AddLine(TSection& section, const QString& key, const QString& value);
    static void IndexKeys(TSection& section);
    void IndexSections();

    // Lookups go through case-folded indexes: a file with tens of thousands of keys reads
    // in linear time.
    QString FFileName;
    std::vector<TSection> FSections;
    QHash<QString, size_t> FSectionIndex;  // case-folded name -> position in FSections
    bool FModified = false;
};
