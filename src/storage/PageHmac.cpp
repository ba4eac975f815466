#include "storage/PageHmac.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstring>

namespace {

constexpr int kCodeSize = 64;
constexpr int kMaxKeySize = 128;

EVP_MAC *Hmac()
{
    static EVP_MAC *const mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    return mac;
}

// One context per thread (connections read on several threads at once), keyed with the last key it
// was given: a connection checks every page with the same key, so the key's pads are hashed once.
class ThreadHmac
{
public:
    ThreadHmac() = default;
    ThreadHmac(const ThreadHmac &) = delete;
    ThreadHmac &operator=(const ThreadHmac &) = delete;
    ~ThreadHmac()
    {
        EVP_MAC_CTX_free(m_context);
        OPENSSL_cleanse(m_key, sizeof m_key);
    }

    // The context ready for a new code under `key`; null when OpenSSL fails.
    EVP_MAC_CTX *start(const unsigned char *key, int size)
    {
        if (size < 0 || size > kMaxKeySize)
            return nullptr;
        if (m_context == nullptr) {
            if (Hmac() == nullptr)
                return nullptr;
            m_context = EVP_MAC_CTX_new(Hmac());
            if (m_context == nullptr)
                return nullptr;
        }
        const auto keySize = static_cast<std::size_t>(size);
        if (m_keySize == size && CRYPTO_memcmp(m_key, key, keySize) == 0) {
            // Same key: starts again from the hashed inner pad.
            if (EVP_MAC_init(m_context, nullptr, 0, nullptr) == 1)
                return m_context;
            m_keySize = -1;
            return nullptr;
        }
        m_keySize = -1;
        char digest[] = "SHA512";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        if (EVP_MAC_init(m_context, key, keySize, params) != 1)
            return nullptr;
        std::memcpy(m_key, key, keySize);
        m_keySize = size;
        return m_context;
    }

private:
    EVP_MAC_CTX *m_context = nullptr;
    unsigned char m_key[kMaxKeySize] = {};
    int m_keySize = -1; // -1: not keyed
};

thread_local ThreadHmac t_hmac;

} // namespace

extern "C" int qelvaro_page_hmac_sha512(const unsigned char *key, int nkey, const unsigned char *in, int inSize,
                                        const unsigned char *in2, int in2Size, unsigned char *out)
{
    if (inSize < 0 || (in2 != nullptr && in2Size < 0))
        return 0;
    EVP_MAC_CTX *context = t_hmac.start(key, nkey);
    if (context == nullptr)
        return 0;
    std::size_t written = 0;
    if (EVP_MAC_update(context, in, static_cast<std::size_t>(inSize)) != 1)
        return 0;
    if (in2 != nullptr && EVP_MAC_update(context, in2, static_cast<std::size_t>(in2Size)) != 1)
        return 0;
    if (EVP_MAC_final(context, out, &written, kCodeSize) != 1 || written != kCodeSize)
        return 0;
    return 1;
}
