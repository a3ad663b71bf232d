/*
 * Reads a response text one part at a time. Prepared cleans the text once, before the
 * QXmlStreamReader sees it. Scan then turns reader events into start tags, end tags, text and
 * CDATA, and skips the rest. The current name changes only at tags, so text takes the name of the
 * tag read last. Attributes belong to start tags only.
 */
#include "flickr/xmlscanner.h"

#include <QRegularExpression>

namespace {

// What a harmless oddity would otherwise stop the reader at: white space before the XML
// declaration, and entities of HTML that XML does not declare (&nbsp; and its kin).
QString Prepared(const QString& xml) {
    qsizetype start = 0;
    // Also skips a byte-order mark (U+FEFF) ahead of the declaration.
    while (start < xml.size() && (xml[start].isSpace() || xml[start] == QChar(0xFEFF))) {
        ++start;
    }
    QString out = xml.mid(start);
    // Character references such as &#160; never match, because the name must start with a letter.
    static const QRegularExpression entity(QStringLiteral("&([A-Za-z][A-Za-z0-9]{0,31});"));
    static const QStringList xmlOwn = {QStringLiteral("amp"), QStringLiteral("lt"),
                                       QStringLiteral("gt"), QStringLiteral("quot"),
                                       QStringLiteral("apos")};
    static const QHash<QString, int> html = {
        {QStringLiteral("nbsp"), 160},   {QStringLiteral("copy"), 169},
        {QStringLiteral("reg"), 174},    {QStringLiteral("laquo"), 171},
        {QStringLiteral("raquo"), 187},  {QStringLiteral("ndash"), 8211},
        {QStringLiteral("mdash"), 8212}, {QStringLiteral("hellip"), 8230},
        {QStringLiteral("trade"), 8482}, {QStringLiteral("euro"), 8364}};
    QString result;
    qsizetype last = 0;
    for (auto it = entity.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        // XML's own entities are left in place: `last` does not move, so they are copied with the
        // next stretch.
        if (xmlOwn.contains(name)) {
            continue;
        }
        // For example, "a&nbsp;b" becomes "a&#160;b", and "&foo;" becomes "&amp;foo;", which the
        // reader gives back as the text "&foo;".
        result += out.mid(last, m.capturedStart() - last);
        // A known one becomes its character; an unknown one stays as the text it was.
        result += html.contains(name) ? QStringLiteral("&#%1;").arg(html.value(name))
                                      : QStringLiteral("&amp;") + name + QLatin1Char(';');
        last = m.capturedEnd();
    }
    // `last` is still 0 when nothing was replaced, and `result` is then empty.
    return last == 0 ? out : result + out.mid(last);
}

}  // namespace

TXmlScanner::TXmlScanner(const QString& xml) : FReader(Prepared(xml)) {}

bool TXmlScanner::Readable(const QString& xml) {
    TXmlScanner scanner(xml);
    while (scanner.Scan()) {
        // True at the first start tag. False when the text has none or is invalid before one.
        if (scanner.Part() == TXmlPart::StartTag) {
            return true;
        }
    }
    return false;
}

QString TXmlScanner::Normalize(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool space = false;
    // Only space, tab, newline and carriage return count. Leading ones are dropped because `out`
    // is empty, and trailing ones because a space is added only before a later character: "  a \n
    // b  " gives "a b".
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r')) {
            space = true;
            continue;
        }
        if (space && !out.isEmpty()) {
            out += QLatin1Char(' ');
        }
        space = false;
        out += c;
    }
    return out;
}

bool TXmlScanner::Scan() {
    while (!FReader.atEnd()) {
        switch (FReader.readNext()) {
            case QXmlStreamReader::StartElement:
                FPart = TXmlPart::StartTag;
                FCurName = FReader.name().toString();
                FAttributes = FReader.attributes();
                return true;
            case QXmlStreamReader::EndElement:
                FPart = TXmlPart::EndTag;
                FCurName = FReader.name().toString();
                // The name stays that of the closed tag, so in "<a><b>x</b> y</a>" the text "y" is
                // reported under "b".
                FAttributes.clear();
                return true;
            case QXmlStreamReader::Characters:
                if (FReader.isCDATA()) {
                    FPart = TXmlPart::CData;
                    FContent = FReader.text().toString();
                    return true;
                }
                FContent = Normalize(FReader.text().toString());
                // Text that is only white space between tags is not reported.
                if (FContent.isEmpty()) {
                    continue;
                }
                FPart = TXmlPart::Content;
                return true;
            case QXmlStreamReader::Invalid:
                // Malformed text ends the scan like the end of input does.
                return false;
            default:
                // Comments, processing instructions, the DTD and document start or end are passed
                // over.
                continue;
        }
    }
    return false;
}

bool TXmlScanner::Attr(const QString& name, QString* value) const {
    for (const QXmlStreamAttribute& a : FAttributes) {
        // The name is compared with the qualified name, so a prefixed attribute must be asked for
        // with its prefix. `value` must not be null and is left unchanged when the attribute is
        // absent.
        if (a.qualifiedName() == name) {
            *value = a.value().toString();
            return true;
        }
    }
    return false;
}
