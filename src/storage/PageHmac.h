#pragma once

// The page check of the data file's cipher: HMAC-SHA512 over a page (`in`) and its number (`in2`,
// may be null), computed with OpenSSL, whose SHA-512 is about twice as fast here as the cipher's own
// portable one (checking pages is most of what reading the file costs). Returns 1 with the 64-byte
// code in `out`, or 0 when OpenSSL could not compute it: the cipher then computes it itself, so a
// page is never written or refused on a failed call.
extern "C" int qelvaro_page_hmac_sha512(const unsigned char *key, int nkey, const unsigned char *in, int inSize,
                                        const unsigned char *in2, int in2Size, unsigned char *out);
