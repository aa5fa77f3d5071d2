// HTTP Digest computations of RFC 2617 section 3.2.2 (MD5). Texts are
// zero-terminated; digests in text form are 32 hex characters plus a zero.
#pragma once

// H(A1); the "md5-sess" variant hashes the raw first digest with nonce and cnonce.
void DigestCalcHA1(const char *algorithm, const char *user, const char *realm, const char *password,
                   const char *nonce, const char *cnonce, char out[33]);
// The request digest; nc, cnonce and qop take part only when qop is not empty.
void DigestCalcResponse(const char *ha1, const char *nonce, const char *nonceCount, const char *cnonce,
                        const char *qop, const char *method, const char *digestUri, const char *entityHash,
                        char out[33]);
