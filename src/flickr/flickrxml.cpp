/*
 * Base behaviour for objects filled from Flickr's XML answers. GenerateFromXML first screens the
 * text: a REST or upload failure answer becomes an EFlickrError with its code and message, and
 * unreadable text becomes an EFlickrBase. Otherwise a scanner is made, the subclass's Parse runs
 * over it, and the scanner is dropped. Parse reads the scanner's current part through SetAttr,
 * SetAttrs and SetTexts, which need the scanner that exists between ParseInitialize and
 * ParseFinalize. The static readers each scan an answer on their own and keep the last match.
 */
#include "flickr/flickrxml.h"

TFlickrXml::~TFlickrXml() = default;

// Surrounding spaces are ignored, so " 12 " gives 12; "12.5" and "" fail the conversion and give
// -1.
int TFlickrXml::ToInt(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : -1;
}

void TFlickrXml::ParseInitialize(const QString& xml) {
    Xml = xml;
    Scanner = std::make_unique<TXmlScanner>(xml);
}

void TFlickrXml::ParseFinalize() {
    Scanner.reset();
}

bool TFlickrXml::SetAttr(const QString& name, QString& target) const {
    return Scanner && Scanner->Attr(name, &target);
}

bool TFlickrXml::SetAttr(const QString& name, int& target) const {
    QString value;
    if (!Scanner || !Scanner->Attr(name, &value)) {
        return false;
    }
    target = ToInt(value);
    return true;
}

// Each field holds either Text or Number, set by its constructor, so a null Text means Number is
// the target.
void TFlickrXml::SetAttrs(std::initializer_list<TFlickrField> fields) const {
    for (const TFlickrField& f : fields) {
        if (f.Text) {
            SetAttr(f.Name, *f.Text);
        } else {
            SetAttr(f.Name, *f.Number);
        }
    }
}

bool TFlickrXml::SetTexts(std::initializer_list<TFlickrField> fields) const {
    // Unlike SetAttr, this reads Scanner without checking it, so it is for use inside Parse only.
    // Only a start tag, text or CDATA can belong to a text field.
    const bool start = Scanner->Part() == TXmlPart::StartTag;
    if (!start && Scanner->Part() != TXmlPart::Content && Scanner->Part() != TXmlPart::CData) {
        return false;
    }
    for (const TFlickrField& f : fields) {
        // The first field whose name matches the current element is filled. For example, with
        // fields "title" and "description", the start tag of <title> sets the title to "", and the
        // text that follows sets it to that text.
        if (Scanner->CurName() != f.Name) {
            continue;
        }
        if (f.Text) {
            *f.Text = start ? QString() : Scanner->Content();
        } else {
            *f.Number = start ? -1 : ToInt(Scanner->Content());
        }
        return true;
    }
    return false;
}

namespace {

QString WithCrLf(const QString& xml) {
    QString copy = xml;
    return copy.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

}  // namespace

void TFlickrXml::GenerateFromXML(const QString& xml, TFlickrError& error) {
    error = TFlickrError();
    // Both failure checks run on the raw text before the readability check.
    if (xml.contains(QStringLiteral("<rsp stat=\"fail\">"))) {
        error = ParseError(WithCrLf(xml));
        throw EFlickrError(error);
    }
    if (xml.contains(QStringLiteral("<status>fail"))) {
        error = ParseErrorUpload(WithCrLf(xml));
        throw EFlickrError(error);
    }
    // An answer with nothing readable in it is no answer: saying so beats an empty result
    // that looks like success.
    if (!TXmlScanner::Readable(xml)) {
        // Only the first 4096 characters are kept as the recorded answer, with line ends turned to
        // CR LF like the failure answers.
        error.Response = WithCrLf(xml.left(4096));
        error.Message = QStringLiteral("Flickr's answer could not be read");
        throw EFlickrBase(error.Message);
    }
    ParseInitialize(xml);
    Parse();
    ParseFinalize();
}

TFlickrError TFlickrXml::ParseError(const QString& xml) {
    TFlickrError error;
    error.Response = xml;
    TXmlScanner scanner(xml);
    // The loop runs to the end, so when several err tags appear, the last one's code and message
    // are kept; with none, both stay empty.
    while (scanner.Scan()) {
        if (scanner.IsTagWithAttrs(QStringLiteral("err"))) {
            scanner.Attr(QStringLiteral("code"), &error.Code);
            scanner.Attr(QStringLiteral("msg"), &error.Message);
        }
    }
    return error;
}

TFlickrError TFlickrXml::ParseErrorUpload(const QString& xml) {
    TFlickrError error;
    error.Response = xml;
    TXmlScanner scanner(xml);
    while (scanner.Scan()) {
        if (scanner.IsTextOf(QStringLiteral("error"))) {
            error.Code = scanner.Content();
        } else if (scanner.IsTextOf(QStringLiteral("verbose"))) {
            error.Message = scanner.Content();
        }
    }
    return error;
}

QString TFlickrXml::LastAttribute(const QString& xml, const QString& element,
                                  const QString& attribute) {
    QString result;
    TXmlScanner scanner(xml);
    while (scanner.Scan()) {
        if (scanner.IsTagWithAttrs(element)) {
            scanner.Attr(attribute, &result);
        }
    }
    return result;
}

QString TFlickrXml::LastText(const QString& xml, const QString& element) {
    QString result;
    TXmlScanner scanner(xml);
    while (scanner.Scan()) {
        if (scanner.IsTextOf(element)) {
            result = scanner.Content();
        }
    }
    return result;
}

QString TFlickrXml::ParseUploadResult(const QString& xml) {
    return LastText(xml, QStringLiteral("photoid"));
}

QString TFlickrXml::ParseNotesAdd(const QString& xml) {
    return LastAttribute(xml, QStringLiteral("note"), QStringLiteral("id"));
}

QString TFlickrXml::ParseUrlsGetGroup(const QString& xml) {
    return LastAttribute(xml, QStringLiteral("group"), QStringLiteral("url"));
}

QString TFlickrXml::ParseUrlsGetUserUrl(const QString& xml) {
    return LastAttribute(xml, QStringLiteral("user"), QStringLiteral("url"));
}

QString TFlickrXml::ParseUrlsLookupGroup(const QString& xml) {
    return LastText(xml, QStringLiteral("groupname"));
}

QString TFlickrXml::ParseUrlsLookupUser(const QString& xml) {
    return LastText(xml, QStringLiteral("username"));
}
