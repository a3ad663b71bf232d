/*
 * Provides the OAuth 1.0a pieces the peer checks against: percent-encoding, the signature base
 * string, HMAC-SHA1 signing, and parameter pairs read from an Authorization header or a form body,
 * plus writing form bodies. A caller collects pairs with FromAuthorizationHeader or FromForm,
 * builds BaseString from them, and compares Sign's result with the oauth_signature pair. Encode is
 * used throughout, so encoding, sorting and signing agree byte for byte.
 */
#include "peeroauth.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <algorithm>

namespace peeroauth {

namespace {

// The RFC 3986 unreserved set, the only bytes OAuth leaves unencoded.
bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// '+' becomes a space, and "%XX" with two hex digits becomes that byte; a '%' without two hex
// digits stays literal. The bytes are collected first and read as UTF-8 at the end, so "%C3%A9"
// becomes the single character "é".
QString Decode(const std::string& text) {
    QByteArray out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return QString::fromUtf8(out);
}

}  // namespace

// Encodes the UTF-8 bytes with upper-case hex; for example, a space becomes "%20", "é" becomes
// "%C3%A9", and '+' and '*' are encoded as well.
QByteArray Encode(const QString& text) {
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char ch : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

QByteArray BaseString(const std::string& httpMethod, const QString& address, const TPairs& params) {
    std::vector<QByteArray> encoded;
    for (const auto& [name, value] : params) {
        // '\x01' sorts below any byte Encode can emit, so a name comes before a longer name it
        // prefixes whatever the values: "a\x01…" precedes "a1\x01…".
        if (name != QLatin1String("oauth_signature")) {
            // "name=value" sorts as name, then value, since '=' sorts below every encoded byte.
            encoded.push_back(Encode(name) + '\x01' + Encode(value));
        }
    }
    // The encoded pairs are sorted bytewise, so pairs with equal names are ordered by value.
    std::sort(encoded.begin(), encoded.end());
    QByteArray normalized;
    for (QByteArray pair : encoded) {
        pair.replace('\x01', '=');
        normalized += (normalized.isEmpty() ? "" : "&") + pair;
    }
    std::string method = httpMethod;
    // The method is upper-cased, so "post" signs as "POST".
    std::transform(method.begin(), method.end(), method.begin(), ::toupper);
    // Any query in the address is dropped; its parameters count only if they are among params.
    const QString bare = address.section(QLatin1Char('?'), 0, 0);
    return QByteArray::fromStdString(method) + '&' + Encode(bare) + '&' +
           Encode(QString::fromLatin1(normalized));
}

// Returns the Base64 of the HMAC-SHA1 of the base string, keyed by both secrets encoded and joined
// by '&'.
QString Sign(const QByteArray& baseString, const QString& consumerSecret,
             const QString& tokenSecret) {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha1);
    mac.setKey(Encode(consumerSecret) + '&' + Encode(tokenSecret));
    mac.addData(baseString);
    return QString::fromLatin1(mac.result().toBase64());
}

TPairs FromAuthorizationHeader(const std::string& header) {
    TPairs pairs;
    // Only a header beginning exactly with "OAuth " is read; any other gives no pairs.
    if (header.compare(0, 6, "OAuth ") != 0) {
        return pairs;
    }
    size_t pos = 6;
    while (pos < header.size()) {
        while (pos < header.size() && (header[pos] == ' ' || header[pos] == ',')) {
            ++pos;
        }
        const size_t eq = header.find('=', pos);
        if (eq == std::string::npos) {
            break;
        }
        const std::string name = header.substr(pos, eq - pos);
        std::string value;
        pos = eq + 1;
        // A quoted value is taken between its quotes without percent-decoding; an unquoted value
        // runs to the next comma.
        if (pos < header.size() && header[pos] == '"') {
            const size_t close = header.find('"', pos + 1);
            // An unclosed quote, like a missing '=' above, ends the reading and keeps the pairs
            // read so far.
            if (close == std::string::npos) {
                break;
            }
            value = header.substr(pos + 1, close - pos - 1);
            pos = close + 1;
        } else {
            const size_t comma = header.find(',', pos);
            value =
                header.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            pos = comma == std::string::npos ? header.size() : comma;
        }
        // realm is dropped, so it never reaches the base string.
        if (name != "realm") {
            pairs.emplace_back(Q(name), Q(value));
        }
    }
    return pairs;
}

TPairs FromForm(const std::string& text) {
    TPairs pairs;
    size_t pos = 0;
    // The test uses <= so that the segment after the last '&', or the whole text when there is
    // none, is read. Empty segments such as the one in "a&&b" are skipped, and a name without '='
    // gets an empty value.
    while (pos <= text.size()) {
        size_t amp = text.find('&', pos);
        if (amp == std::string::npos) {
            amp = text.size();
        }
        const std::string pair = text.substr(pos, amp - pos);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            pairs.emplace_back(Decode(pair.substr(0, eq)),
                               eq == std::string::npos ? QString() : Decode(pair.substr(eq + 1)));
        }
        pos = amp + 1;
    }
    return pairs;
}

// Writes the pairs in the given order with both sides encoded, so a space is written as "%20", not
// '+'.
std::string ToForm(const TPairs& pairs) {
    QByteArray out;
    for (const auto& [name, value] : pairs) {
        out += (out.isEmpty() ? "" : "&") + Encode(name) + '=' + Encode(value);
    }
    return out.toStdString();
}

}  // namespace peeroauth
