/*
 * Compares qelvaro_page_hmac_sha512 with libsodium's incremental HMAC-SHA512 on byte patterns that
 * depend only on their size and seed. Failures are shown in hex.
 */
#include "storage/PageHmac.h"

#include <QTest>

#include <sodium.h>

#include <thread>
#include <vector>

// The data file's page check computed through OpenSSL must equal HMAC-SHA512 exactly, or files
// written before (and by other builds) would read as damaged. libsodium's HMAC-SHA512 is the
// reference: pages of every size the cipher passes, with and without the page number, keys changing
// between calls (each thread keeps the last key), and two threads at once.
class PageHmacTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // sodium_init returns 0, or 1 if libsodium is already initialised, and a negative value on
    // failure.
    void initTestCase() { QVERIFY(sodium_init() >= 0); }
    void equalsHmacSha512_data();
    void equalsHmacSha512();
    void keysAlternateAcrossThreads();
};

namespace {

// Deterministic fill that depends on the index and the seed, so equal seeds give equal keys and
// pages; for example, byte 0 with seed 1 is 17.
QByteArray Bytes(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 8)) & 0xff);
    return bytes;
}

const unsigned char *Data(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// Feeds the key, then the page, then the optional second input to libsodium; a null in2 means the
// page alone is authenticated.
QByteArray Reference(const QByteArray &key, const QByteArray &in, const QByteArray *in2)
{
    crypto_auth_hmacsha512_state state;
    crypto_auth_hmacsha512_init(&state, Data(key), static_cast<std::size_t>(key.size()));
    crypto_auth_hmacsha512_update(&state, Data(in), static_cast<unsigned long long>(in.size()));
    if (in2 != nullptr)
        crypto_auth_hmacsha512_update(&state, Data(*in2), static_cast<unsigned long long>(in2->size()));
    QByteArray code(crypto_auth_hmacsha512_BYTES, '\0');
    crypto_auth_hmacsha512_final(&state, reinterpret_cast<unsigned char *>(code.data()));
    return code;
}

// Returns an empty array unless the call reports 1, so a failed call shows up as a mismatch
// instead of a buffer of zeros being compared.
QByteArray Computed(const QByteArray &key, const QByteArray &in, const QByteArray *in2)
{
    QByteArray code(64, '\0');
    const int ok = qelvaro_page_hmac_sha512(Data(key), static_cast<int>(key.size()), Data(in),
                                            static_cast<int>(in.size()), in2 != nullptr ? Data(*in2) : nullptr,
                                            in2 != nullptr ? static_cast<int>(in2->size()) : 0,
                                            reinterpret_cast<unsigned char *>(code.data()));
    return ok == 1 ? code : QByteArray();
}

} // namespace

void PageHmacTest::equalsHmacSha512_data()
{
    QTest::addColumn<int>("keySize");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<bool>("withNumber");
    QTest::newRow("4096-byte page") << 32 << 4096 - 80 << true;
    QTest::newRow("first page after the salt") << 32 << 4096 - 80 - 16 << true;
    QTest::newRow("64 KiB page") << 32 << 65536 - 80 << true;
    QTest::newRow("no page number") << 32 << 4016 << false;
    QTest::newRow("empty input") << 32 << 0 << false;
    QTest::newRow("one byte") << 32 << 1 << true;
    // 128 bytes is one SHA-512 block, the largest key that HMAC uses without hashing it first.
    QTest::newRow("key of one block") << 128 << 4016 << true;
    QTest::newRow("empty key") << 0 << 4016 << true;
}

void PageHmacTest::equalsHmacSha512()
{
    QFETCH(int, keySize);
    QFETCH(int, pageSize);
    QFETCH(bool, withNumber);
    // The explicit length of 4 keeps the leading NUL bytes, which a C-string length would cut off.
    const QByteArray number("\x00\x00\x01\x07", 4);
    const QByteArray *in2 = withNumber ? &number : nullptr;
    // The same key twice (the kept key), another one, then the first again.
    for (int seed : {1, 1, 2, 1}) {
        const QByteArray key = Bytes(keySize, seed);
        const QByteArray page = Bytes(pageSize, seed + 5);
        // Hex output makes a failing comparison readable.
        QCOMPARE(Computed(key, page, in2).toHex(), Reference(key, page, in2).toHex());
    }
}

void PageHmacTest::keysAlternateAcrossThreads()
{
    const QByteArray number("\x00\x00\x00\x02", 4);
    // Each thread counts into its own element, so no counter is shared; the results are checked on
    // the main thread after join.
    std::vector<int> mismatches(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([t, &number, &mismatches] {
            for (int i = 0; i < 200; ++i) {
                // i % 3 switches among three keys within a thread, and t * 1000 keeps the two
                // threads' keys apart.
                const QByteArray key = Bytes(32, t * 1000 + i % 3);
                const QByteArray page = Bytes(4016, i);
                if (Computed(key, page, &number) != Reference(key, page, &number))
                    ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(mismatches, std::vector<int>(2, 0));
}

QTEST_GUILESS_MAIN(PageHmacTest)
#include "PageHmacTest.moc"
