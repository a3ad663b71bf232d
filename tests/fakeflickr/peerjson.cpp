/*
 * Turns the peer's XML payload into Flickr's JSON shape by reading it with QXmlStreamReader and
 * building QJsonObjects element by element. Answer wraps the payload in one root and passes each
 * top-level element to the recursive Element. Element uses IsListMember to collect repeated
 * children into arrays and MemberOf to give empty containers their empty list. Failure builds its
 * object directly, and both outputs go through Text as compact JSON.
 */
#include "peerjson.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QXmlStreamReader>

namespace peerjson {

namespace {

// Elements that Flickr lists inside their container, one or many.
bool IsListMember(const QString& name) {
    // These names always go into an array, even when only one appears; a repeated child whose name
    // is outside this set overwrites the earlier one.
    static const QSet<QString> members = {QStringLiteral("photo"), QStringLiteral("photoset"),
                                          QStringLiteral("size"),  QStringLiteral("tag"),
                                          QStringLiteral("note"),  QStringLiteral("url"),
                                          QStringLiteral("group"), QStringLiteral("subcat"),
                                          QStringLiteral("blog"),  QStringLiteral("contact")};
    return members.contains(name);
}

// The member of a list container; an empty container still carries its empty list.
QString MemberOf(const QString& container) {
    static const QHash<QString, QString> members = {
        {QStringLiteral("photos"), QStringLiteral("photo")},
        {QStringLiteral("photosets"), QStringLiteral("photoset")},
        {QStringLiteral("sizes"), QStringLiteral("size")},
        {QStringLiteral("tags"), QStringLiteral("tag")},
        {QStringLiteral("notes"), QStringLiteral("note")},
        {QStringLiteral("urls"), QStringLiteral("url")},
        {QStringLiteral("groups"), QStringLiteral("group")},
        {QStringLiteral("blogs"), QStringLiteral("blog")},
        {QStringLiteral("contacts"), QStringLiteral("contact")}};
    // An unmapped name gives an empty string, which Element reads as "not a list container".
    return members.value(container);
}

// Reads the element the reader stands on, to its end tag.
QJsonObject Element(QXmlStreamReader& xml) {
    const QString own = xml.name().toString();
    QJsonObject object;
    for (const QXmlStreamAttribute& a : xml.attributes()) {
        object.insert(a.name().toString(), a.value().toString());
    }
    QString text;
    bool children = false;
    // Each nested Element call consumes its child's own end tag, so the first EndElement seen here
    // is this element's. atEnd stops the loop on a reader error or the end of input. Text between
    // children is concatenated.
    while (xml.readNext() != QXmlStreamReader::EndElement && !xml.atEnd()) {
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isStartElement()) {
            children = true;
            const QString name = xml.name().toString();
            const QJsonObject child = Element(xml);
            if (IsListMember(name)) {
                QJsonArray list = object.value(name).toArray();
                list.append(child);
                object.insert(name, list);
            } else {
                object.insert(name, child);
            }
        }
    }
    const QString trimmed = text.trimmed();
    const QString member = MemberOf(own);
    // A childless container gets an empty list in place of text; for example, <photos page="1"/>
    // gives {"page":"1","photo":[]}. Other elements keep non-blank text as "_content", and a bare
    // element with no attributes, children or text gets "_content":"".
    if (!children && !member.isEmpty()) {
        object.insert(member, QJsonArray());
    } else if (!trimmed.isEmpty() || (!children && object.isEmpty())) {
        object.insert(QStringLiteral("_content"), trimmed);
    }
    return object;
}

std::string Text(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

std::string Answer(const QString& payloadXml) {
    QJsonObject answer;
    // One root around the payload, so that an empty payload and one element read alike.
    QXmlStreamReader xml(QStringLiteral("<rsp>") + payloadXml + QStringLiteral("</rsp>"));
    // The first call enters the <rsp> wrapper; each later call lands on a payload element, which
    // Element reads to its end before the loop goes on.
    xml.readNextStartElement();
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        // Two payload elements with the same name keep only the last.
        answer.insert(name, Element(xml));
    }
    answer.insert(QStringLiteral("stat"), QStringLiteral("ok"));
    return Text(answer);
}

std::string Failure(int code, const QString& message) {
    // The int code becomes a JSON number and the message a JSON string.
    return Text({{QStringLiteral("stat"), QStringLiteral("fail")},
                 {QStringLiteral("code"), code},
                 {QStringLiteral("message"), message}});
}

}  // namespace peerjson
