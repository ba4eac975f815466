#pragma once

#include <QString>

// How tb_User keeps passwords: a salted one-way hash in libsodium's self-describing Argon2id text
// form ("$argon2id$v=19$m=…"). Older files hold plain text (the delivered super administrator has
// the empty text); such a value is compared as entered and replaced by its hash at the next login,
// as is a hash made with other costs than today's.
//
// The costs are OWASP's recommended Argon2id minimum: 19 MiB of memory, two passes, one lane (about
// 20–60 ms here, so a login does not keep the clerk waiting). Each hash names its own costs, so
// hashes made with other costs still verify.
namespace PasswordHash {

// The stored form of `password`; empty when hashing failed (out of memory).
QString Hash(const QString &password);

// True when `stored` is in the hash form rather than plain text.
bool IsHash(const QString &stored);

// True when `entered` matches `stored`, in either form. Plain text is compared in constant time.
bool Verify(const QString &stored, const QString &entered);

// True when `stored` should be replaced by a new Hash() once its password is known: plain text, or
// a hash made with other costs.
bool NeedsRehash(const QString &stored);

} // namespace PasswordHash
