#include "users/PasswordHash.h"

#include <sodium.h>

#include <QByteArray>

#include <cstddef>

namespace {

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Digests of equal length, so the comparison time does not depend on where the texts differ or
// on their lengths.
QByteArray Digest(const QByteArray &text)
{
    QByteArray digest(crypto_generichash_BYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char *>(digest.data()), static_cast<size_t>(digest.size()),
                       reinterpret_cast<const unsigned char *>(text.constData()), static_cast<size_t>(text.size()),
                       nullptr, 0);
    return digest;
}

// OWASP's recommended minimum for Argon2id: m = 19 MiB, t = 2, p = 1 (libsodium always uses one lane).
constexpr unsigned long long kPasses = 2;
constexpr std::size_t kMemoryBytes = std::size_t(19) * 1024 * 1024;

} // namespace

namespace PasswordHash {

QString Hash(const QString &password)
{
    if (!SodiumReady())
        return {};
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()), kPasses, kMemoryBytes) !=
        0)
        return {};
    return QString::fromLatin1(out);
}

bool IsHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

bool Verify(const QString &stored, const QString &entered)
{
    if (!SodiumReady())
        return false;
    const QByteArray utf8 = entered.toUtf8();
    if (IsHash(stored)) {
        const QByteArray hash = stored.toLatin1();
        return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                        static_cast<unsigned long long>(utf8.size())) == 0;
    }
    const QByteArray a = Digest(stored.toUtf8());
    const QByteArray b = Digest(utf8);
    return sodium_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

bool NeedsRehash(const QString &stored)
{
    if (!IsHash(stored))
        return true;
    if (!SodiumReady())
        return false;
    const QByteArray hash = stored.toLatin1();
    // 1: made with other costs; -1: not an Argon2id hash libsodium reads (argon2i among them): left alone.
    return crypto_pwhash_str_needs_rehash(hash.constData(), kPasses, kMemoryBytes) == 1;
}

} // namespace PasswordHash
