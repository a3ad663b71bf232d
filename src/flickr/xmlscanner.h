#pragma once

#include <QString>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

enum class TXmlPart { StartTag, EndTag, Content, CData, Other };

// A forward-only reader of a response text, one part per step. Text content comes with
// surrounding white space removed and inner runs of it made one space, and is not reported
// when nothing is left; CDATA comes verbatim. The current name stays that of the tag read
// last, so the text inside <title> is reported under "title". White space before the
// declaration and HTML entities are read past; a text that is not XML simply ends the scan.
class TXmlScanner {
public:
    explicit TXmlScanner(const QString& xml);

    bool Scan();  // the next part; false at the end
    TXmlPart Part() const { return FPart; }
    const QString& CurName() const { return FCurName; }
    qsizetype AttrCount() const { return FAttributes.size(); }
    // The attribute's value when the current tag has it.
    bool Attr(const QString& name, QString* value) const;
    const QString& Content() const { return FContent; }

    // Is this a start (or empty-element) tag of `name` with at least one attribute?
    bool IsTagWithAttrs(const QString& name) const {
        return FPart == TXmlPart::StartTag && FCurName == name && AttrCount() > 0;
    }
    bool IsStartTag(const QString& name) const {
        return FPart == TXmlPart::StartTag && FCurName == name;
    }
    // Is this text or CDATA whose current name is `name`?
    bool IsTextOf(const QString& name) const {
        return (FPart == TXmlPart::Content || FPart == TXmlPart::CData) && FCurName == name;
    }

    static QString Normalize(const QString& text);
    // Whether the text holds at least one element that can be read.
    static bool Readable(const QString& xml);

private:
    QXmlStreamReader FReader;
    TXmlPart FPart = TXmlPart::Other;
    QString FCurName;
    QXmlStreamAttributes FAttributes;
    QString FContent;
};
