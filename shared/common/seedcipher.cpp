/*
 * Encrypts text with the SEED block cipher in CBC mode into Base64, and reverses this. EncryptText
 * and DecryptText pass the text to the buffer functions, which expand the key once per call and
 * run each 16-byte block through sixteen rounds, using lookup tables computed at first use. The
 * text functions share one mutex-guarded key and IV pair, read from the settings when first needed
 * unless the program has set one; the buffer functions take theirs from the caller.
 */
#include "seedcipher.h"

#include <QDebug>
#include <QSettings>

#include <cstring>
#include <mutex>
#include <common/commonlog.h>

namespace {

// The two S-boxes of SEED are affine maps of powers in GF(2^8) modulo
// x^8 + x^6 + x^5 + x + 1: S1(x) = A1 * x^247 + 0xA9, S2(x) = A2 * x^251 + 0x38.
// The matrices are given by their columns (the image of bit j).
constexpr unsigned kFieldPoly = 0x163;
constexpr quint8 kA1[8] = {0x2c, 0xd0, 0x69, 0xc2, 0x41, 0x44, 0x58, 0xe2};
constexpr quint8 kA2[8] = {0xd0, 0x2a, 0xe1, 0x2c, 0x21, 0x30, 0xa2, 0x6c};

// Shift-and-add multiplication in the field: a doubles for each bit of b and is reduced as soon as
// bit 8 appears, so it stays below 256. For 0x80 times 2, a becomes 0x100 and is reduced to 0x63,
// the result.
quint8 gfMul(unsigned a, unsigned b)
{
    unsigned r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        a <<= 1;
        if (a & 0x100)
            a ^= kFieldPoly;
        b >>= 1;
    }
    return quint8(r);
}

// Square and multiply. Zero stays zero for the exponents used here, so S1(0) is just the constant
// 0xA9.
quint8 gfPow(quint8 x, unsigned e)
{
    quint8 r = 1;
    quint8 base = x;
    while (e) {
        if (e & 1)
            r = gfMul(r, base);
        base = gfMul(base, base);
        e >>= 1;
    }
    return r;
}

// XORs onto c the column of each bit set in v: S1(1) is 0xA9 ^ 0x2C = 0x85.
quint8 affine(const quint8 (&cols)[8], quint8 v, quint8 c)
{
    quint8 r = c;
    for (int j = 0; j < 8; ++j)
        if (v & (1u << j))
            r ^= cols[j];
    return r;
}

// G's four lookup tables: each combines one S-box output with the byte masks.
struct SeedTables {
    quint32 ss[4][256];
};

SeedTables buildTables()
{
    // Each mask clears a different pair of bits, and their places rotate from table to table. For
    // x = 0, s1 is 0xA9 and the first table's entry is 0x2989A1A8.
    constexpr quint32 m0 = 0xfc, m1 = 0xf3, m2 = 0xcf, m3 = 0x3f;
    SeedTables t{};
    for (unsigned x = 0; x < 256; ++x) {
        const quint32 s1 = affine(kA1, gfPow(quint8(x), 247), 0xa9);
        const quint32 s2 = affine(kA2, gfPow(quint8(x), 251), 0x38);
        t.ss[0][x] = (s1 & m3) << 24 | (s1 & m2) << 16 | (s1 & m1) << 8 | (s1 & m0);
        t.ss[1][x] = (s2 & m0) << 24 | (s2 & m3) << 16 | (s2 & m2) << 8 | (s2 & m1);
        t.ss[2][x] = (s1 & m1) << 24 | (s1 & m0) << 16 | (s1 & m3) << 8 | (s1 & m2);
        t.ss[3][x] = (s2 & m2) << 24 | (s2 & m1) << 16 | (s2 & m0) << 8 | (s2 & m3);
    }
    return t;
}

const SeedTables &tables()
{
    static const SeedTables t = buildTables();
    return t;
}

inline quint32 G(const SeedTables &t, quint32 x)
{
    return t.ss[0][x & 0xff] ^ t.ss[1][(x >> 8) & 0xff] ^ t.ss[2][(x >> 16) & 0xff]
           ^ t.ss[3][x >> 24];
}

inline quint32 load32(const unsigned char *p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

inline void store32(unsigned char *p, quint32 v)
{
    p[0] = uchar(v >> 24);
    p[1] = uchar(v >> 16);
    p[2] = uchar(v >> 8);
    p[3] = uchar(v);
}

struct RoundKeys {
    quint32 k[32];
};

RoundKeys keySchedule(const unsigned char *key)
{
    const SeedTables &t = tables();
    quint32 k0 = load32(key), k1 = load32(key + 4), k2 = load32(key + 8), k3 = load32(key + 12);
    RoundKeys rk;
    quint32 kc = 0x9e3779b9u;
    for (int i = 0; i < 16; ++i) {
        rk.k[2 * i] = G(t, k0 + k2 - kc);
        rk.k[2 * i + 1] = G(t, k1 - k3 + kc);
        // The round's two subkeys must be taken before this rotation. tmp keeps the old word,
        // because its outgoing byte is needed after the word has been overwritten.
        if (i % 2 == 0) { // K0||K1 rotated right by 8 bits
            const quint32 tmp = k0;
            k0 = (k0 >> 8) | (k1 << 24);
            k1 = (k1 >> 8) | (tmp << 24);
        } else { // K2||K3 rotated left by 8 bits
            const quint32 tmp = k2;
            k2 = (k2 << 8) | (k3 >> 24);
            k3 = (k3 << 8) | (tmp >> 24);
        }
        // Rotates the constant left by one bit: 0x9E3779B9 becomes 0x3C6EF373.
        kc = (kc << 1) | (kc >> 31);
    }
    return rk;
}

// One block; decryption runs the rounds with the keys in reverse order.
void cryptBlock(const RoundKeys &rk, bool decrypt, const unsigned char *in, unsigned char *out)
{
    const SeedTables &t = tables();
    quint32 l0 = load32(in), l1 = load32(in + 4), r0 = load32(in + 8), r1 = load32(in + 12);
    for (int i = 0; i < 16; ++i) {
        const int round = decrypt ? 15 - i : i;
        // Only the right half goes through G, and the result is XORed into the left half.
        // Repeating the round with the same subkeys therefore undoes it, and G needs no inverse
        // for decryption.
        quint32 c = r0 ^ rk.k[2 * round];
        quint32 d = r1 ^ rk.k[2 * round + 1];
        d ^= c;
        d = G(t, d);
        c += d;
        c = G(t, c);
        d += c;
        d = G(t, d);
        c += d;
        const quint32 n0 = l0 ^ c, n1 = l1 ^ d;
        l0 = r0;
        l1 = r1;
        r0 = n0;
        r1 = n1;
    }
    // the last round does not swap the halves
    store32(out, r0);
    store32(out + 4, r1);
    store32(out + 8, l0);
    store32(out + 12, l1);
}

// Built-in pair, used until the settings or the program give another.
constexpr unsigned char kDefaultKey[SEED_BLOCK_SIZE] = {
    0x4f, 0x72, 0x76, 0x61, 0x6c, 0x69, 0x74, 0x65, 0x32, 0x53, 0x74, 0x6f, 0x72, 0x65, 0x4b, 0x31};
constexpr unsigned char kDefaultIv[SEED_BLOCK_SIZE] = {
    0x50, 0x77, 0x64, 0x43, 0x69, 0x70, 0x68, 0x65, 0x72, 0x49, 0x56, 0x2d, 0x30, 0x30, 0x30, 0x31};

struct KeyPair {
    QByteArray key;
    QByteArray iv;
};

std::mutex g_keyMutex;
bool g_keyLoaded = false;
KeyPair g_keys;

// The pair is replaced only as a whole: one setting without the other, or one of the wrong length,
// leaves both built-in values in use.
KeyPair keysFromSettings()
{
    KeyPair pair{QByteArray(reinterpret_cast<const char *>(kDefaultKey), SEED_BLOCK_SIZE),
                 QByteArray(reinterpret_cast<const char *>(kDefaultIv), SEED_BLOCK_SIZE)};
    QSettings settings;
    const QString keyHex = settings.value(QStringLiteral("StoredPassword/Key")).toString();
    const QString ivHex = settings.value(QStringLiteral("StoredPassword/IV")).toString();
    if (keyHex.isEmpty() && ivHex.isEmpty())
        return pair;
    // fromHex skips characters that are not hex digits, so the text length is tested as well: 16
    // digit pairs separated by spaces decode to 16 bytes but are refused for their 47 characters.
    const QByteArray key = QByteArray::fromHex(keyHex.toLatin1());
    const QByteArray iv = QByteArray::fromHex(ivHex.toLatin1());
    if (keyHex.size() != 2 * SEED_BLOCK_SIZE || ivHex.size() != 2 * SEED_BLOCK_SIZE
        || key.size() != SEED_BLOCK_SIZE || iv.size() != SEED_BLOCK_SIZE) {
        // the values themselves stay out of the log
        qCWarning(lcCommon, "stored-password key settings are not 32 hex digits each; using the built-in pair");
        return pair;
    }
    pair.key = key;
    pair.iv = iv;
    return pair;
}

// Reads the settings once, under the lock; later edits to them count only after
// ResetStoredPasswordKeys. The returned copy lets a caller finish with one matching pair while
// another thread replaces it.
KeyPair currentKeys()
{
    std::lock_guard<std::mutex> lock(g_keyMutex);
    if (!g_keyLoaded) {
        g_keys = keysFromSettings();
        g_keyLoaded = true;
    }
    return g_keys;
}

inline const unsigned char *bytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

} // namespace

// out needs room for the padded length, which always exceeds len: 20 bytes become 32, with 12
// padding bytes of value 12, and 16 bytes also become 32, with a whole block of padding. Returns
// the bytes written, or 0 for bad arguments.
int SeedEncryptBuffer(const unsigned char *key, const unsigned char *iv,
                      const unsigned char *in, int len, unsigned char *out)
{
    if (len < 0 || !key || !iv || !out || (len > 0 && !in))
        return 0;
    const RoundKeys rk = keySchedule(key);
    const int padded = SEED_BLOCK_SIZE * (len / SEED_BLOCK_SIZE + 1);
    const unsigned char pad = uchar(padded - len);
    unsigned char chain[SEED_BLOCK_SIZE];
    std::memcpy(chain, iv, SEED_BLOCK_SIZE);
    for (int off = 0; off < padded; off += SEED_BLOCK_SIZE) {
        unsigned char block[SEED_BLOCK_SIZE];
        for (int i = 0; i < SEED_BLOCK_SIZE; ++i) {
            const int pos = off + i;
            block[i] = uchar((pos < len ? in[pos] : pad) ^ chain[i]);
        }
        cryptBlock(rk, false, block, out + off);
        std::memcpy(chain, out + off, SEED_BLOCK_SIZE);
    }
    return padded;
}

// out must hold all len bytes, because the padding is deciphered into it too. The result is the
// length without padding; 0 stands for bad arguments, wrong padding and also a valid empty text.
int SeedDecryptBuffer(const unsigned char *key, const unsigned char *iv,
                      const unsigned char *in, int len, unsigned char *out)
{
    if (len <= 0 || len % SEED_BLOCK_SIZE != 0 || !key || !iv || !in || !out)
        return 0;
    const RoundKeys rk = keySchedule(key);
    unsigned char chain[SEED_BLOCK_SIZE];
    std::memcpy(chain, iv, SEED_BLOCK_SIZE);
    for (int off = 0; off < len; off += SEED_BLOCK_SIZE) {
        unsigned char next[SEED_BLOCK_SIZE];
        std::memcpy(next, in + off, SEED_BLOCK_SIZE); // in and out may overlap
        cryptBlock(rk, true, next, out + off);
        for (int i = 0; i < SEED_BLOCK_SIZE; ++i)
            out[off + i] ^= chain[i];
        std::memcpy(chain, next, SEED_BLOCK_SIZE);
    }
    // The last byte gives the padding length, and that many final bytes must all repeat it. The
    // range test keeps the loop below inside the last block.
    const int pad = out[len - 1];
    if (pad < 1 || pad > SEED_BLOCK_SIZE)
        return 0;
    for (int i = len - pad; i < len; ++i)
        if (out[i] != pad)
            return 0;
    return len - pad;
}

QString EncryptText(const QString &text)
{
    const KeyPair keys = currentKeys();
    const QByteArray plain = text.toUtf8();
    QByteArray cipher(SEED_BLOCK_SIZE * (plain.size() / SEED_BLOCK_SIZE + 1), '\0');
    const int n = SeedEncryptBuffer(bytes(keys.key), bytes(keys.iv), bytes(plain), plain.size(),
                                    reinterpret_cast<unsigned char *>(cipher.data()));
    if (n != cipher.size())
        return QString();
    return QString::fromLatin1(cipher.toBase64());
}

QString DecryptText(const QString &text)
{
    // Strict decoding: a password once stored in clear must not be taken
    // for cipher text because a lenient decoder skipped its odd characters.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % SEED_BLOCK_SIZE != 0)
        return QString();
    const KeyPair keys = currentKeys();
    QByteArray plain(decoded.decoded.size(), '\0');
    const int n = SeedDecryptBuffer(bytes(keys.key), bytes(keys.iv), bytes(decoded.decoded),
                                    decoded.decoded.size(),
                                    reinterpret_cast<unsigned char *>(plain.data()));
    // Zero includes the empty text, so an encrypted empty string comes back as a null string, just
    // as a failure does.
    if (n <= 0)
        return QString();
    plain.truncate(n);
    const int zero = plain.indexOf('\0');
    if (zero >= 0)
        plain.truncate(zero);
    return QString::fromUtf8(plain);
}

// Setting the loaded flag keeps the next use from overwriting this pair with the settings. Text
// encrypted under an earlier pair still needs that pair to be read back.
bool SetStoredPasswordKeys(const QByteArray &key, const QByteArray &iv)
{
    if (key.size() != SEED_BLOCK_SIZE || iv.size() != SEED_BLOCK_SIZE)
        return false;
    std::lock_guard<std::mutex> lock(g_keyMutex);
    g_keys = KeyPair{key, iv};
    g_keyLoaded = true;
    return true;
}

// Clears only the flag; the next use reloads from the settings, which also replaces a pair given
// through SetStoredPasswordKeys.
void ResetStoredPasswordKeys()
{
    std::lock_guard<std::mutex> lock(g_keyMutex);
    g_keyLoaded = false;
}
