/*
 * Turns a failure caught around a Flickr request into one sentence for the person.
 * FlickrFailureText picks the exception's kind by dynamic_cast, and for transport failures
 * TransportText picks the wording by the recorded cause.
 */
#include "flickr/failuretext.h"

#include "flickr/flickrtypes.h"

namespace {

// Limit means seconds for a time-out and bytes for an over-large answer. For example, Limit 1
// reads "1 second", and Limit 52428800 shifted right by 20 reads "over 50 MB".
QString TransportText(const EHttpError& e) {
    switch (e.Cause) {
        case THttpCause::TimedOut:
            return QStringLiteral(
                       "Flickr did not answer in time: the request timed out after "
                       "%1 %2.")
                .arg(e.Limit)
                .arg(e.Limit == 1 ? QStringLiteral("second") : QStringLiteral("seconds"));
        case THttpCause::Refused:
            return QStringLiteral(
                "The connection to Flickr was refused: the server did not "
                "accept it.");
        case THttpCause::NoHost:
            return QStringLiteral(
                "Flickr's server could not be found. Check the Internet "
                "connection.");
        case THttpCause::TooLarge:
            return QStringLiteral(
                       "Flickr's answer was too large (over %1 MB), so it was not "
                       "read.")
                .arg(e.Limit >> 20);
        case THttpCause::Status:
            return QStringLiteral("Flickr answered with an error (HTTP status %1).").arg(e.Status);
        case THttpCause::Cancelled:
            return QStringLiteral("The request was cancelled.");
        // Other, and any cause the switch does not name, falls through to the transport's own
        // message.
        case THttpCause::Other:
            break;
    }
    return QStringLiteral("Flickr could not be reached (%1).").arg(e.Message());
}

}  // namespace

QString FlickrFailureText(const std::exception& failure) {
    if (const auto* transport = dynamic_cast<const EHttpError*>(&failure)) {
        return TransportText(*transport);
    }
    if (const auto* answer = dynamic_cast<const EFlickrError*>(&failure)) {
        return QStringLiteral("Flickr refused the request: %1 (error %2).")
            .arg(answer->Error.Message, answer->Error.Code);
    }
    if (const auto* refused = dynamic_cast<const EOAuthRefused*>(&failure)) {
        return QStringLiteral("Flickr refused the sign-in (%1).").arg(refused->Problem);
    }
    // The three derived kinds are tested first because each of them is also an EFlickrBase; if
    // they came after this test, they would lose their own wording.
    if (const auto* flickr = dynamic_cast<const EFlickrBase*>(&failure)) {
        return flickr->Message() + QLatin1Char('.');
    }
    return QString::fromLocal8Bit(failure.what());
}
