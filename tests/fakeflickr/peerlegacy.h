#pragma once

#include <QString>
#include <utility>
#include <vector>

// The peer's own reading of the frob-era signature, written apart from the program's signer
// so that the two keep each other honest.
namespace peerlegacy {

using TPairs = std::vector<std::pair<QString, QString>>;

// The order of signed entries ("name" immediately followed by "value"): character by
// character, the underscore first, then digits, then letters without regard to case, then
// every other character by its code; a string before every longer one that begins with it.
bool EntryLess(const QString& a, const QString& b);

// api_sig: lower-case hex MD5 of the secret and the sorted entries of every argument but
// api_sig itself (the photo file is not an argument).
QString Signature(const QString& secret, const TPairs& args);

}  // namespace peerlegacy
