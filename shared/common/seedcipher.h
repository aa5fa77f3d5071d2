// Cipher for stored passwords: SEED (RFC 4269) in CBC mode with PKCS#5
// padding, carried as standard Base64 text. Only the 128-bit key size of
// SEED exists, so nothing else is supported.
//
// The key and initialisation vector are one pair for every stored password.
// The built-in pair is used unless the application's QSettings hold
//   "StoredPassword/Key" and "StoredPassword/IV"
// (32 hexadecimal digits each), read on first use, or the program sets a pair
// with SetStoredPasswordKeys. Data written under one pair reads only under
// the same pair. The key is never logged.
#pragma once

#include <QByteArray>
#include <QString>

// Size of the SEED block, the key and the initialisation vector.
constexpr int SEED_BLOCK_SIZE = 16;

// Pads (PKCS#5) and enciphers len bytes of in into out, which must hold
// 16 * (len / 16 + 1) bytes; returns that padded length (0 when len < 0).
int SeedEncryptBuffer(const unsigned char *key, const unsigned char *iv,
                      const unsigned char *in, int len, unsigned char *out);

// Deciphers len bytes into out (len bytes of room); returns the plain length
// without padding, or 0 when len is not a positive multiple of 16 or the
// padding is not valid PKCS#5.
int SeedDecryptBuffer(const unsigned char *key, const unsigned char *iv,
                      const unsigned char *in, int len, unsigned char *out);

// The stored form of a password: Base64 of the SEED-CBC cipher of its UTF-8
// bytes. Empty only when enciphering fails.
QString EncryptText(const QString &text);
// The password back from its stored form; the empty text when the text is not
// Base64 of whole blocks or the padding is wrong.
QString DecryptText(const QString &text);

// Replaces the key pair for all later calls; false (and nothing changed)
// unless both are 16 bytes.
bool SetStoredPasswordKeys(const QByteArray &key, const QByteArray &iv);
// Back to the pair of the settings, or the built-in one.
void ResetStoredPasswordKeys();
