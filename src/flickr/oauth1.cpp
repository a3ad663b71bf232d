/*
 * Builds and signs OAuth 1.0a requests and reads the form-encoded answers. OAuthFields or
 * OAuthCallFields make the protocol fields, and OAuthSign appends oauth_signature to them.
 * OAuthSign gets that signature from OAuthBaseString and OAuthSignature, which both use
 * OAuthEncode. OAuthQuery writes the signed pairs out, and OAuthParseForm with OAuthValue reads
 * tokens back from the answer.
 */
#include "flickr/oauth1.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>

QByteArray OAuthEncode(const QString& text) {
    // toPercentEncoding keeps A-Z a-z 0-9 - . _ ~ and encodes every other byte.
    return text.toUtf8().toPercentEncoding();
}

QByteArray OAuthBaseString(const QByteArray& httpMethod, const QString& address,
                           const TFlickrParamArray& params) {
    std::vector<std::pair<QByteArray, QByteArray>> pairs;
    pairs.reserve(params.size());
    for (const TFlickrParam& p : params) {
        pairs.emplace_back(OAuthEncode(p.Name), OAuthEncode(p.Value));
    }
    // std::pair compares by name first, then by value, as bytes. This puts repeated names in value
    // order, and it makes the signature independent of the order fields are given in.
    std::sort(pairs.begin(), pairs.end());
    QByteArray joined;
    for (const auto& [name, value] : pairs) {
        if (!joined.isEmpty()) {
            joined += '&';
        }
        joined += name + '=' + value;
    }
    // Cuts at the first '?'. An address without one is kept whole.
    const QString withoutQuery = address.left(
        address.indexOf(QLatin1Char('?')) < 0 ? address.size() : address.indexOf(QLatin1Char('?')));
    // The joined pairs are encoded a second time, so "a%20b" becomes "a%2520b" and each '=' and
    // '&' inside becomes %3D and %26.
    return httpMethod.toUpper() + '&' + OAuthEncode(withoutQuery) + '&' +
           joined.toPercentEncoding();
}

QString OAuthSignature(const QByteArray& baseString, const QString& consumerSecret,
                       const QString& tokenSecret) {
    // The '&' stays even when the token secret is empty, so the key then ends in '&'.
    const QByteArray key = OAuthEncode(consumerSecret) + '&' + OAuthEncode(tokenSecret);
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(baseString, key, QCryptographicHash::Sha1).toBase64());
}

QString OAuthNonce() {
    quint32 words[4];
    // Four 32-bit words make 16 bytes, which hex-encode to 32 digits.
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

TFlickrParamArray OAuthFields(const QString& consumerKey, const QString& token,
                              const TFlickrParamArray& extra) {
    TFlickrParamArray fields{
        {QStringLiteral("oauth_consumer_key"), consumerKey},
        {QStringLiteral("oauth_nonce"), OAuthNonce()},
        {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
        {QStringLiteral("oauth_timestamp"), QString::number(QDateTime::currentSecsSinceEpoch())},
    };
    if (!token.isEmpty()) {
        fields.push_back({QStringLiteral("oauth_token"), token});
    }
    fields.push_back({QStringLiteral("oauth_version"), QStringLiteral("1.0")});
    // Extra fields go after the protocol ones and are signed like them.
    fields.insert(fields.end(), extra.begin(), extra.end());
    return fields;
}

// The order differs from OAuthFields, but the base string sorts the pairs, so only the written
// order changes and the signature does not.
TFlickrParamArray OAuthCallFields(const QString& consumerKey, const QString& token) {
    TFlickrParamArray fields{
        {QStringLiteral("oauth_nonce"), OAuthNonce()},
        {QStringLiteral("oauth_timestamp"), QString::number(QDateTime::currentSecsSinceEpoch())},
        {QStringLiteral("oauth_consumer_key"), consumerKey},
        {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
        {QStringLiteral("oauth_version"), QStringLiteral("1.0")},
    };
    if (!token.isEmpty()) {
        fields.push_back({QStringLiteral("oauth_token"), token});
    }
    return fields;
}

void OAuthSign(const QByteArray& httpMethod, const QString& address, TFlickrParamArray& fields,
               const TFlickrParamArray& others, const QString& consumerSecret,
               const QString& tokenSecret) {
    // `fields` must not already hold oauth_signature, or the old signature would be signed too.
    // The signature covers both lists, yet only `fields` receives it.
    TFlickrParamArray all = fields;
    all.insert(all.end(), others.begin(), others.end());
    fields.push_back(
        {QStringLiteral("oauth_signature"),
         OAuthSignature(OAuthBaseString(httpMethod, address, all), consumerSecret, tokenSecret)});
}

QString OAuthQuery(const TFlickrParamArray& params) {
    QByteArray query;
    // Pairs are written in the given order, unsorted.
    for (const TFlickrParam& p : params) {
        if (!query.isEmpty()) {
            query += '&';
        }
        query += OAuthEncode(p.Name) + '=' + OAuthEncode(p.Value);
    }
    return QString::fromLatin1(query);
}

TFlickrParamArray OAuthParseForm(const QByteArray& text) {
    TFlickrParamArray params;
    // Empty pieces from "&&" or a trailing '&' are skipped.
    for (QByteArray pair : text.trimmed().split('&')) {
        if (pair.isEmpty()) {
            continue;
        }
        // '+' is replaced before percent-decoding, so a literal "%2B" still comes out as '+'.
        pair.replace('+', ' ');
        const qsizetype eq = pair.indexOf('=');
        // Splits at the first '=', so a value may itself hold '='. A name without '=' gets an
        // empty value.
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        params.push_back({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                          QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return params;
}

// Returns the first pair with that name. An absent name and an empty value both give an empty
// string.
QString OAuthValue(const TFlickrParamArray& params, const QString& name) {
    for (const TFlickrParam& p : params) {
        if (p.Name == name) {
            return p.Value;
        }
    }
    return QString();
}
