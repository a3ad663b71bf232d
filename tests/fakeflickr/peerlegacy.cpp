/*
 * Computes the frob-era api_sig on the peer's side. Each argument becomes a name-plus-value entry,
 * and the entries are ordered by EntryLess using Rank's character ranks. The secret and the joined
 * entries are then hashed with MD5.
 */
#include "peerlegacy.h"

#include <QCryptographicHash>
#include <QStringList>
#include <algorithm>

namespace peerlegacy {

namespace {

// Ranks: 0 the underscore, 1..10 the digits, 11..36 the letters (either case), then every
// other character above them by its code.
int Rank(QChar c) {
    const char16_t u = c.unicode();
    if (u == u'_') {
        return 0;
    }
    if (u >= u'0' && u <= u'9') {
        return 1 + (u - u'0');
    }
    if (u >= u'a' && u <= u'z') {
        return 11 + (u - u'a');
    }
    if (u >= u'A' && u <= u'Z') {
        return 11 + (u - u'A');
    }
    // Any other character ranks 37 plus its code; for example, '-' (45) ranks 82, above every
    // letter.
    return 37 + u;
}

}  // namespace

bool EntryLess(const QString& a, const QString& b) {
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const int ra = Rank(a[i]);
        const int rb = Rank(b[i]);
        if (ra != rb) {
            return ra < rb;
        }
    }
    // When the strings are equal up to the shorter length, the shorter one sorts first, so "a"
    // precedes "a1".
    return a.size() < b.size();
}

QString Signature(const QString& secret, const TPairs& args) {
    QStringList entries;
    for (const auto& [name, value] : args) {
        if (name != QLatin1String("api_sig")) {
            entries << name + value;
        }
    }
    // stable_sort keeps entries that compare equal, such as "Ab" and "ab", in argument order.
    std::stable_sort(entries.begin(), entries.end(), EntryLess);
    // toHex gives lower-case hex digits.
    return QString::fromLatin1(QCryptographicHash::hash((secret + entries.join(QString())).toUtf8(),
                                                        QCryptographicHash::Md5)
                                   .toHex());
}

}  // namespace peerlegacy
