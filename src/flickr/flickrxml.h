#pragma once

#include <QString>
#include <initializer_list>
#include <memory>

#include "flickr/flickrtypes.h"
#include "flickr/xmlscanner.h"

// A name in an answer, an attribute's or an element's, and the field it fills.
struct TFlickrField {
    TFlickrField(const char* name, QString& text) : Name(QLatin1String(name)), Text(&text) {}
    TFlickrField(const char* name, int& number) : Name(QLatin1String(name)), Number(&number) {}
    QLatin1String Name;
    QString* Text = nullptr;
    int* Number = nullptr;
};

// The base of every object filled from a Flickr answer: turns a failure answer into
// EFlickrError and anything else into a run of the object's own Parse over the text.
class TFlickrXml {
public:
    virtual ~TFlickrXml();

    QString Xml;
    std::unique_ptr<TXmlScanner> Scanner;

    // Reads the scanner's parts into the object's fields; reads nothing here.
    virtual void Parse() {}

    // Clears `error`; a failure answer fills it and throws EFlickrError; otherwise Parse.
    void GenerateFromXML(const QString& xml, TFlickrError& error);
    void ParseInitialize(const QString& xml);
    void ParseFinalize();

    // The current tag's attribute into `target` when present; an integer that is not a
    // number becomes -1. An absent attribute leaves `target` as it was.
    bool SetAttr(const QString& name, QString& target) const;
    bool SetAttr(const QString& name, int& target) const;
    // SetAttr for each of the fields, in their order.
    void SetAttrs(std::initializer_list<TFlickrField> fields) const;
    // Fields read from elements' text: the start tag of one of the elements empties its field
    // (a number becomes -1), so an empty element reads as empty rather than not loaded; its
    // text or CDATA then fills it. Whether the current part was one of theirs.
    bool SetTexts(std::initializer_list<TFlickrField> fields) const;

    static TFlickrError ParseError(const QString& xml);
    static TFlickrError ParseErrorUpload(const QString& xml);
    static QString ParseUploadResult(const QString& xml);
    static QString ParseNotesAdd(const QString& xml);
    static QString ParseUrlsGetGroup(const QString& xml);
    static QString ParseUrlsGetUserUrl(const QString& xml);
    static QString ParseUrlsLookupGroup(const QString& xml);
    static QString ParseUrlsLookupUser(const QString& xml);

    // Shared by the single-value readers: the attribute of the last tag of `element` that
    // carries it, or the content of the last text of `element`; "" when there is none.
    static QString LastAttribute(const QString& xml, const QString& element,
                                 const QString& attribute);
    static QString LastText(const QString& xml, const QString& element);

    // "abc" and "" give -1.
    static int ToInt(const QString& text);
};
