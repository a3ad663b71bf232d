#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <vector>

// One request parameter, sent and signed as given (an empty value is legal).
struct TFlickrParam {
    QString Name;
    QString Value;
};

// Parameters in the order they are written into the request body.
using TFlickrParamArray = std::vector<TFlickrParam>;

// How a REST method is signed and what permission word it needs.
enum TFlickrAuthLevel { alNone = 0, alSigned, alOptionalRead, alRead, alWrite, alDelete };

// The last failure answer: the whole answer (line ends as CR LF), its code and message.
struct TFlickrError {
    QString Response;
    QString Code;
    QString Message;
};

// The client's base exception: permission failures before a request, and the parent of the
// failure-answer and transport exceptions.
class EFlickrBase : public std::runtime_error {
public:
    explicit EFlickrBase(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// Flickr answered with a failure; the message is Code + "=" + Message.
class EFlickrError : public EFlickrBase {
public:
    explicit EFlickrError(const TFlickrError& error)
        : EFlickrBase(error.Code + QLatin1Char('=') + error.Message), Error(error) {}
    TFlickrError Error;
};

// Why a request got no usable answer, for the words the person is shown.
enum class THttpCause {
    Other,      // anything else the transport reports (the message says what)
    Status,     // the server answered with an HTTP error status
    TimedOut,   // no answer (or no progress) within the time allowed
    Refused,    // the server's address refused the connection
    NoHost,     // the server's name could not be resolved
    TooLarge,   // the answer was larger than allowed and was not read
    Cancelled,  // the request was abandoned on purpose
};

// The request did not get an answer: no connection, an unknown host, an HTTP error status.
class EHttpError : public EFlickrBase {
public:
    EHttpError(const QString& message, int status, const QByteArray& body = QByteArray(),
               int retryAfter = 0, THttpCause cause = THttpCause::Other)
        : EFlickrBase(message),
          Status(status),
          Body(body),
          RetryAfter(retryAfter),
          Cause(status >= 400 ? THttpCause::Status : cause) {}
    int Status = 0;      // the HTTP status, 0 when there was none
    QByteArray Body;     // the start of an error answer's body
    int RetryAfter = 0;  // seconds the server asked to wait (429, 503); 0 when it did not
    THttpCause Cause = THttpCause::Other;
    long Limit = 0;  // TimedOut: the seconds allowed; TooLarge: the bytes allowed
};

// Flickr refused a sign-in step; the problem is its own word for it ("token_rejected",
// "verifier_invalid", ...), already stripped of anything but plain characters.
class EOAuthRefused : public EFlickrBase {
public:
    explicit EOAuthRefused(const QString& problem) : EFlickrBase(problem), Problem(problem) {}
    QString Problem;
};

// What a response object holds in a property that has not been read from Flickr yet.
inline const QString NotLoadedMark = QStringLiteral("\x01\x02\x03\x04\x05");
constexpr int NotLoadedInt = -2;

inline bool IsNotLoaded(const QString& value) {
    return value == NotLoadedMark;
}
