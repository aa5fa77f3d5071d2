#include "digest.h"

#include "md5.h"

#include <cstring>

namespace {

void update(MD5Context &ctx, const char *text)
{
    if (text)
        MD5Update(&ctx, text, static_cast<unsigned int>(std::strlen(text)));
}

bool empty(const char *text) { return !text || !*text; }

} // namespace

void DigestCalcHA1(const char *algorithm, const char *user, const char *realm, const char *password,
                   const char *nonce, const char *cnonce, char out[33])
{
    MD5Context ctx;
    unsigned char ha1[16];
    MD5Init(&ctx);
    update(ctx, user);
    update(ctx, ":");
    update(ctx, realm);
    update(ctx, ":");
    update(ctx, password);
    MD5Final(ha1, &ctx);
    if (algorithm && std::strcmp(algorithm, "md5-sess") == 0) {
        MD5Init(&ctx);
        MD5Update(&ctx, ha1, 16);
        update(ctx, ":");
        update(ctx, nonce);
        update(ctx, ":");
        update(ctx, cnonce);
        MD5Final(ha1, &ctx);
    }
    DigestToHex(ha1, out);
}

void DigestCalcResponse(const char *ha1, const char *nonce, const char *nonceCount, const char *cnonce,
                        const char *qop, const char *method, const char *digestUri, const char *entityHash,
                        char out[33])
{
    MD5Context ctx;
    unsigned char raw[16];
    char ha2[33];
    MD5Init(&ctx);
    update(ctx, method);
    update(ctx, ":");
    update(ctx, digestUri);
    if (qop && std::strcmp(qop, "auth-int") == 0) {
        update(ctx, ":");
        if (entityHash)
            MD5Update(&ctx, entityHash, static_cast<unsigned int>(strnlen(entityHash, 32)));
    }
    MD5Final(raw, &ctx);
    DigestToHex(raw, ha2);

    MD5Init(&ctx);
    if (ha1)
        MD5Update(&ctx, ha1, static_cast<unsigned int>(strnlen(ha1, 32)));
    update(ctx, ":");
    update(ctx, nonce);
    update(ctx, ":");
    if (!empty(qop)) {
        update(ctx, nonceCount);
        update(ctx, ":");
        update(ctx, cnonce);
        update(ctx, ":");
        update(ctx, qop);
        update(ctx, ":");
    }
    MD5Update(&ctx, ha2, 32);
    MD5Final(raw, &ctx);
    DigestToHex(raw, out);
}
