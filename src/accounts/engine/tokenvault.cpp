/*
 * Encrypts tokens with AES-256-GCM under a key derived by HMAC-SHA256 from a random 32-byte secret
 * file and the machine id. Key reads the secret, or for Protect creates it, and derives the key
 * from it. Protect and Unprotect each hold the lock while calling Key, so two first uses cannot
 * write two different secrets. Protect's output is the prefix followed by Base64 of nonce, cipher
 * text and tag. Unprotect checks the prefix, splits the blob the same way and lets GCM
 * authenticate it, with the prefix as associated data.
 */
#include "accounts/engine/tokenvault.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <memory>

#include "core/datafolder.h"

namespace {

// Starts every protected value and is also fed to GCM as associated data, so it is covered by the
// tag as well as checked by Unprotect's prefix test.
const QByteArray kPrefix("BTV1:");
// Sizes in bytes: a 256-bit key, GCM's 12-byte nonce and a full 16-byte tag.
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

// Lets unique_ptr free the OpenSSL cipher context on every early return of Protect and Unprotect.
struct TCipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using TCipher = std::unique_ptr<EVP_CIPHER_CTX, TCipherFree>;

// An absent or unreadable id file gives an empty id, and the key then depends on the secret and
// the fixed text alone.
QByteArray ReadMachineId(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

// Writes the secret beside its place with mode 0600 from the start, then renames it in.
bool WriteSecret(const QString& fileName, const QByteArray& secret) {
    const QByteArray target = QFile::encodeName(fileName);
    // The temporary file sits beside the target, so the rename replaces the secret in one step and
    // a reader sees either the old secret or the new one.
    const QByteArray temp = target + ".tmp";
    // O_TRUNC clears whatever an earlier failed attempt left in the temporary file.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // A short write or a failed fsync counts as failure; the fsync puts the bytes on disk before
    // the rename makes them the secret.
    const bool written =
        ::write(fd, secret.constData(), static_cast<size_t>(secret.size())) == secret.size() &&
        ::fsync(fd) == 0;
    ::close(fd);
    // On any failure the temporary file is removed and the old secret file, if there is one, stays
    // as it was.
    if (!written || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

}  // namespace

TTokenVault::TTokenVault(const QString& keyFile, const QString& machineIdFile)
    : FKeyFile(keyFile), FMachineIdFile(machineIdFile) {}

TTokenVault::TTokenVault()
    : TTokenVault(DataFolder() + QStringLiteral("token.key"), QStringLiteral("/etc/machine-id")) {}

// Returns the derived key, never the stored secret. With create false, a missing or wrong-sized
// secret gives nothing, because a fresh secret could not open anything protected before.
std::optional<QByteArray> TTokenVault::Key(bool create) {
    QByteArray secret;
    QFile file(FKeyFile);
    if (file.open(QIODevice::ReadOnly)) {
        secret = file.readAll();
        file.close();
        // Nobody else may read it, whatever put it there.
        ::chmod(QFile::encodeName(FKeyFile).constData(), 0600);
    }
    // Anything but exactly 32 bytes counts as no secret. With create, a new secret replaces it,
    // and every value protected under the old one can no longer be read.
    if (secret.size() != kKeySize) {
        if (!create) {
            return std::nullopt;
        }
        secret.resize(kKeySize);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(secret.data()), kKeySize) != 1 ||
            !WriteSecret(FKeyFile, secret)) {
            return std::nullopt;
        }
    }
    // The machine id is mixed in, so the same secret file on another machine gives another key and
    // its values fail the tag check there.
    const QByteArray context = "brontail token vault " + ReadMachineId(FMachineIdFile);
    QByteArray key(kKeySize, '\0');
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), secret.constData(), kKeySize,
              reinterpret_cast<const unsigned char*>(context.constData()),
              static_cast<size_t>(context.size()), reinterpret_cast<unsigned char*>(key.data()),
              &length) ||
        length != kKeySize) {
        return std::nullopt;
    }
    return key;
}

// An empty input gives empty output, which is also what every failure returns, so callers must
// treat empty as "not kept".
QString TTokenVault::Protect(const QString& plain) {
    if (plain.isEmpty()) {
        return QString();
    }
    // Without a key the token is not kept at all rather than kept readable: the account
    // then signs in through the browser again.
    const std::lock_guard guard(FLock);
    // The lock also covers creating the secret, so two threads protecting at once cannot each
    // write a different one.
    const std::optional<QByteArray> key = Key(true);
    if (!key) {
        return QString();
    }
    const QByteArray input = plain.toUtf8();
    // A fresh random nonce for each value, so protecting the same token twice gives different
    // text.
    QByteArray nonce(kNonceSize, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize);
    // GCM adds no padding, so the cipher text is as long as the input; the extra 16 bytes leave
    // room for the tag written after it.
    QByteArray cipher(input.size() + kTagSize, '\0');
    TCipher ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int total = 0;
    auto* out = reinterpret_cast<unsigned char*>(cipher.data());
    // The prefix goes in with a null output buffer, which makes it associated data: it is
    // authenticated, but not encrypted and not stored in the blob.
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key->constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                          reinterpret_cast<const unsigned char*>(kPrefix.constData()),
                          static_cast<int>(kPrefix.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out, &len,
                          reinterpret_cast<const unsigned char*>(input.constData()),
                          static_cast<int>(input.size())) != 1) {
        return QString();
    }
    total = len;
    // For GCM this writes no further bytes, but it must run before the tag can be read.
    if (EVP_EncryptFinal_ex(ctx.get(), out + total, &len) != 1) {
        return QString();
    }
    total += len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + total) != 1) {
        return QString();
    }
    // Example: a 40-byte token gives 40 cipher bytes and a 16-byte tag. With the 12-byte nonce in
    // front, 68 bytes are Base64-encoded after the prefix.
    cipher.resize(total + kTagSize);
    return QString::fromLatin1(kPrefix + (nonce + cipher).toBase64());
}

// Every failure gives nothing: no prefix (a plain token), too short for nonce and tag, no secret
// file, or a tag that does not match because the key, the machine or the bytes differ.
std::optional<QString> TTokenVault::Unprotect(const QString& stored) {
    const QByteArray text = stored.toLatin1();
    if (!text.startsWith(kPrefix)) {
        return std::nullopt;
    }
    const QByteArray blob = QByteArray::fromBase64(text.mid(kPrefix.size()));
    // Fewer than 28 bytes cannot hold nonce and tag; exactly 28 means an empty cipher text.
    if (blob.size() < kNonceSize + kTagSize) {
        return std::nullopt;
    }
    const std::lock_guard guard(FLock);
    // create is false: reading must never make a new secret, because that would replace the old
    // one and lose everything protected under it.
    const std::optional<QByteArray> key = Key(false);
    if (!key) {
        return std::nullopt;
    }
    const QByteArray nonce = blob.left(kNonceSize);
    const QByteArray tag = blob.right(kTagSize);
    // Splits the blob as Protect wrote it: nonce first, tag last, cipher text between them.
    const QByteArray cipher = blob.mid(kNonceSize, blob.size() - kNonceSize - kTagSize);
    // Sized one byte over the cipher text; the resize below cuts it to the bytes actually written.
    QByteArray plain(cipher.size() + 1, '\0');
    TCipher ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // The prefix is fed as associated data exactly as in Protect, otherwise the tag could not
    // match.
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key->constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                          reinterpret_cast<const unsigned char*>(kPrefix.constData()),
                          static_cast<int>(kPrefix.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &len,
                          reinterpret_cast<const unsigned char*>(cipher.constData()),
                          static_cast<int>(cipher.size())) != 1) {
        return std::nullopt;
    }
    int total = len;
    // The tag is set from a copy because the control call takes a non-const pointer.
    QByteArray tagCopy = tag;
    // DecryptFinal is where GCM compares the tag; on a mismatch it fails, and the decrypted bytes
    // are thrown away with the buffer.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tagCopy.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + total, &len) != 1) {
        return std::nullopt;
    }
    total += len;
    plain.resize(total);
    return QString::fromUtf8(plain);
}
