#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

class QIODevice;

// A multipart/form-data request body built in memory: form fields and file parts in the
// order they are added, closed by PrepareStreamForDispatch. Names, values and file names go
// out byte for byte, unquoted and unencoded.
//
// The parts are kept until the body is closed, so that a boundary that happens to occur in a
// value or a file can be replaced by another before any byte of the body exists: read
// RequestContentType() after PrepareStreamForDispatch.
class TMsMultiPartFormDataStream {
public:
    TMsMultiPartFormDataStream();

    // 27 hyphens and the local time as month, day, two-digit year, hour, minute, second
    // and milliseconds: 42 characters.
    static QString GenerateUniqueBoundary();

    const QString& Boundary() const { return FBoundary; }
    QString RequestContentType() const;
    bool FirstField() const { return FFirstField; }

    void AddFormField(const QString& fieldName, const QByteArray& value);
    void AddFormField(const QString& fieldName, const QString& value) {
        AddFormField(fieldName, value.toUtf8());
    }
    // A file part with the whole content of `data` (read from its start).
    void AddFile(const QString& fieldName, const QString& fileName, const QString& contentType,
                 QIODevice& data);
    // A file part read from the file `fileName`, which also names it in the part header.
    // Throws EFlickrBase when the file cannot be opened.
    void AddFile(const QString& fieldName, const QString& fileName, const QString& contentType);

    // Adds the closing delimiter and makes the body ready to send.
    void PrepareStreamForDispatch();

    // The body as written so far (the whole body after PrepareStreamForDispatch).
    QByteArray Data() const;

private:
    struct TPart {
        bool LeadingLineEnd = true;  // the first form field starts without CR LF
        QByteArray Header;           // the part's header lines, written with the boundary
        QByteArray Content;
    };
    QByteArray Serialize(bool closed) const;
    bool BoundaryOccursInParts() const;

    QString FBoundary;
    bool FFirstField = true;
    bool FClosed = false;
    std::vector<TPart> FParts;
};
