#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <utility>
#include <vector>

// The peer's own reading of OAuth 1.0a (HMAC-SHA1), written apart from the program's
// signer so that the two keep each other honest.
namespace peeroauth {

using TPairs = std::vector<std::pair<QString, QString>>;

// RFC 3986: every byte of the UTF-8 text outside A-Z a-z 0-9 - . _ ~ as %XX (upper case).
QByteArray Encode(const QString& text);

// The signature base string of a request: its method, its address without the query, and
// every parameter but oauth_signature.
QByteArray BaseString(const std::string& httpMethod, const QString& address, const TPairs& params);

// Base64 HMAC-SHA1 under Encode(consumer secret) & Encode(token secret).
QString Sign(const QByteArray& baseString, const QString& consumerSecret,
             const QString& tokenSecret);

// The oauth_* pairs of an "Authorization: OAuth k="v", ..." header (realm left out). The
// server hands header values over already percent-decoded, so they are taken as they are.
TPairs FromAuthorizationHeader(const std::string& header);

// name=value&... with percent-decoding ('+' is a space).
TPairs FromForm(const std::string& text);

// A form-encoded answer of the pairs, in the order given.
std::string ToForm(const TPairs& pairs);

}  // namespace peeroauth
