/*
 * Builds a multipart/form-data body in memory: each AddFormField or AddFile call stores one part's
 * header and content, and no body bytes exist until Data is read. PrepareStreamForDispatch must
 * run before the body is sent. It keeps replacing the boundary until no stored part contains it,
 * and it marks the body closed so that Data appends the closing delimiter. RequestContentType
 * reads the boundary at the time of the call, so it also belongs after PrepareStreamForDispatch.
 */
#include "flickr/MsMultiPartFormData.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include "flickr/flickrtypes.h"

namespace {

const QByteArray kCrLf("\r\n");

}  // namespace

TMsMultiPartFormDataStream::TMsMultiPartFormDataStream() : FBoundary(GenerateUniqueBoundary()) {}

QString TMsMultiPartFormDataStream::GenerateUniqueBoundary() {
    return QString(27, QLatin1Char('-')) +
           QDateTime::currentDateTime().toString(QStringLiteral("MMddyyHHmmsszzz"));
}

QString TMsMultiPartFormDataStream::RequestContentType() const {
    return QStringLiteral("multipart/form-data; boundary=") + FBoundary;
}

void TMsMultiPartFormDataStream::AddFormField(const QString& fieldName, const QByteArray& value) {
    TPart part;
    // Only the first form field added has LeadingLineEnd false. Every later part starts with CR
    // LF, which ends the previous part's content before the next delimiter.
    part.LeadingLineEnd = !FFirstField;
    FFirstField = false;
    part.Header = "Content-Disposition: form-data; name=\"" + fieldName.toUtf8() + "\"\r\n\r\n";
    part.Content = value;
    FParts.push_back(std::move(part));
}

void TMsMultiPartFormDataStream::AddFile(const QString& fieldName, const QString& fileName,
                                         const QString& contentType, QIODevice& data) {
    TPart part;
    part.Header = "Content-Disposition: form-data; name=\"" + fieldName.toUtf8() +
                  "\"; filename=\"" + fileName.toUtf8() +
                  "\"\r\nContent-Type: " + contentType.toUtf8() + "\r\n\r\n";
    // Seeking to the start keeps the content whole even if the device was read before; readAll
    // then holds the whole content in memory.
    data.seek(0);
    part.Content = data.readAll();
    FParts.push_back(std::move(part));
}

void TMsMultiPartFormDataStream::AddFile(const QString& fieldName, const QString& fileName,
                                         const QString& contentType) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EFlickrBase(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    }
    // The QFile closes when it goes out of scope, after its content has been copied into the part.
    AddFile(fieldName, fileName, contentType, file);
}

bool TMsMultiPartFormDataStream::BoundaryOccursInParts() const {
    const QByteArray boundary = FBoundary.toLatin1();
    for (const TPart& part : FParts) {
        if (part.Header.contains(boundary) || part.Content.contains(boundary)) {
            return true;
        }
    }
    return false;
}

void TMsMultiPartFormDataStream::PrepareStreamForDispatch() {
    // A boundary inside a value would cut the value short at the peer: pick another one.
    while (BoundaryOccursInParts()) {
        // Random hex digits are appended to the new boundary. The loop checks every part again
        // until none contains the boundary.
        FBoundary =
            GenerateUniqueBoundary() + QString::number(QRandomGenerator::global()->generate(), 16);
    }
    FClosed = true;
    FFirstField = true;
}

QByteArray TMsMultiPartFormDataStream::Serialize(bool closed) const {
    const QByteArray delimiter = "--" + FBoundary.toLatin1();
    qsizetype size = 0;
    for (const TPart& part : FParts) {
        // Each part takes its header, its content, the delimiter and 4 bytes for the CR LF before
        // and after the delimiter. The closing adds 6 bytes for CR LF, "--" and CR LF. With the
        // 42-character boundary, the delimiter is 44 bytes.
        size += part.Header.size() + part.Content.size() + delimiter.size() + 4;
    }
    QByteArray body;
    body.reserve(size + delimiter.size() + 6);
    for (const TPart& part : FParts) {
        if (part.LeadingLineEnd) {
            body += kCrLf;
        }
        body += delimiter + kCrLf + part.Header + part.Content;
    }
    if (closed) {
        // The final CR LF ends the last content, and the "--" after the delimiter marks the end of
        // the body.
        body += kCrLf + delimiter + "--" + kCrLf;
    }
    return body;
}

QByteArray TMsMultiPartFormDataStream::Data() const {
    return Serialize(FClosed);
}
