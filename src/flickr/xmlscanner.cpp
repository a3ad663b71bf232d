#include "flickr/xmlscanner.h"

TXmlScanner::TXmlScanner(const QString& xml) : FReader(xml) {}

QString TXmlScanner::Normalize(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool space = false;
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
                FAttributes.clear();
                return true;
            case QXmlStreamReader::Characters:
                if (FReader.isCDATA()) {
                    FPart = TXmlPart::CData;
                    FContent = FReader.text().toString();
                    return true;
                }
                FContent = Normalize(FReader.text().toString());
                if (FContent.isEmpty()) {
                    continue;
                }
                FPart = TXmlPart::Content;
                return true;
            case QXmlStreamReader::Invalid:
                return false;
            default:
                continue;
        }
    }
    return false;
}

bool TXmlScanner::Attr(const QString& name, QString* value) const {
    for (const QXmlStreamAttribute& a : FAttributes) {
        if (a.qualifiedName() == name) {
            *value = a.value().toString();
            return true;
        }
    }
    return false;
}
