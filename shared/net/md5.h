// MD5 of RFC 1321.
#pragma once

#include <cstdint>

struct MD5Context {
    uint32_t state[4];
    uint32_t count[2];  // bit count, low word first
    unsigned char buffer[64];
};

void MD5Init(MD5Context *ctx);
void MD5Update(MD5Context *ctx, const void *bytes, unsigned int count);
// Writes the 16-byte digest and wipes the context.
void MD5Final(unsigned char digest[16], MD5Context *ctx);
// 32 lower-case hexadecimal characters and a zero byte.
void DigestToHex(const unsigned char digest[16], char hex[33]);
