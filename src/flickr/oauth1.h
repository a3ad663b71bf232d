#pragma once

#include <QByteArray>
#include <QString>

#include "flickr/flickrtypes.h"

// OAuth 1.0a with HMAC-SHA1, the way Flickr signs users in and checks every call today.

// RFC 3986 percent-encoding of the text's UTF-8 bytes: only A-Z a-z 0-9 - . _ ~ stay as
// they are; a space becomes %20.
QByteArray OAuthEncode(const QString& text);

// METHOD&enc(address without its query)&enc(the pairs enc(name)=enc(value), sorted by
// encoded name and then by encoded value in byte order, joined by &).
QByteArray OAuthBaseString(const QByteArray& httpMethod, const QString& address,
                           const TFlickrParamArray& params);

// Base64 HMAC-SHA1 of the base string under enc(consumer secret)&enc(token secret).
QString OAuthSignature(const QByteArray& baseString, const QString& consumerSecret,
                       const QString& tokenSecret);

// A fresh random nonce: 32 hexadecimal digits from the system's random source.
QString OAuthNonce();

// The protocol fields of one request in their usual order (signature not yet included):
// oauth_consumer_key, oauth_nonce, oauth_signature_method, oauth_timestamp, then
// oauth_token when `token` is set, oauth_version, and `extra` (callback, verifier) after.
TFlickrParamArray OAuthFields(const QString& consumerKey, const QString& token,
                              const TFlickrParamArray& extra = {});

// The protocol fields of a REST call in the order Flickr's official JavaScript client writes
// them: oauth_nonce, oauth_timestamp, oauth_consumer_key, oauth_signature_method,
// oauth_version, then oauth_token when `token` is set (signature not yet included).
TFlickrParamArray OAuthCallFields(const QString& consumerKey, const QString& token);

// Adds oauth_signature to `fields`, computed over `fields` and `others` (the request's own
// parameters, wherever they travel). `address` is the address without any query.
void OAuthSign(const QByteArray& httpMethod, const QString& address, TFlickrParamArray& fields,
               const TFlickrParamArray& others, const QString& consumerSecret,
               const QString& tokenSecret);

// A query string of the pairs, each name and value percent-encoded.
QString OAuthQuery(const TFlickrParamArray& params);

// Reads a form-encoded answer (name=value&...), '+' taken as a space.
TFlickrParamArray OAuthParseForm(const QByteArray& text);
QString OAuthValue(const TFlickrParamArray& params, const QString& name);
