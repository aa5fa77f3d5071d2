/*
 * Checks the pieces of HTTP and RTSP authentication from the bottom up: Base64, MD5, the digest
 * formulas, then the CHttpAuth object that turns a server's challenge into an Authorization value.
 * The lower layers are held against published vectors, and the object's output is then compared
 * with the same digests. CHttpAuth keeps state between calls: the challenge, the nonce count and
 * whether Basic was asked for. Calls therefore run in order, from AddChallenge through an optional
 * SetClientNonce to Authorization. An empty string means that no credentials are sent.
 */
#include <net/base64.h>
#include <net/digest.h>
#include <net/httpauth.h>
#include <net/md5.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string encode(const std::string &in)
{
    char *out = Base64Encode(in.data(), int(in.size()));
    std::string s(out);
    // The encoder returns a block from malloc that the caller owns, so it goes back through free,
    // not delete.
    std::free(out);
    return s;
}

// Takes the text by value because Base64Decode writes its result over its input. Returns the
// number of bytes, or -1 for malformed text, in which case out is left alone.
int decode(std::string text, std::string *out = nullptr)
{
    text.push_back('\0');
    // The count leaves out the zero byte just appended.
    const int n = Base64Decode(&text[0], int(text.size() - 1));
    if (out && n >= 0)
        *out = text.substr(0, std::size_t(n));
    return n;
}

std::string md5(const std::string &in)
{
    MD5Context ctx;
    // 16 digest bytes become 32 hex digits, and hex has one more place for the closing zero.
    unsigned char d[16];
    char hex[33];
    MD5Init(&ctx);
    MD5Update(&ctx, in.data(), unsigned(in.size()));
    MD5Final(d, &ctx);
    DigestToHex(d, hex);
    return hex;
}

// The value of one field of an Authorization value ("name=" then quoted or token).
std::string field(const std::string &value, const std::string &name)
{
    // The leading blank keeps a short name from matching inside a longer one: " nonce=" is not
    // found in " cnonce=". The first field is found too, as a blank follows the scheme word.
    const std::size_t p = value.find(" " + name + "=");
    if (p == std::string::npos)
        return "<absent>";
    // Skips the name plus the blank before it and the equals sign after it.
    std::size_t v = p + name.size() + 2;
    if (value[v] == '"')
        return value.substr(v + 1, value.find('"', v + 1) - v - 1);
    // An unquoted value ends at the next comma, or at the end of the string if it is the last
    // field.
    return value.substr(v, value.find(',', v) == std::string::npos ? std::string::npos : value.find(',', v) - v);
}

} // namespace

TEST(Base64, Rfc4648Vectors)
{
    const char *cases[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},     {"foo", "Zm9v"},
                              {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (auto &c : cases) {
        EXPECT_EQ(encode(c[0]), c[1]) << c[0];
        std::string back;
        EXPECT_EQ(decode(c[1], &back), int(std::strlen(c[0])));
        EXPECT_EQ(back, c[0]);
    }
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once.
    const std::string binary("\x00\xff\x10\x80", 4);
    std::string back;
    ASSERT_EQ(decode(encode(binary), &back), 4);
    EXPECT_EQ(back, binary);
}

TEST(Base64, MalformedTextIsRefused)
{
    EXPECT_EQ(decode("Zm9"), -1);        // no padding
    EXPECT_EQ(decode("Zm 9v"), -1);      // blank
    EXPECT_EQ(decode("Zm9v\r\nZm9v"), -1);
    EXPECT_EQ(decode("Z==="), -1);       // padding in the second place
    EXPECT_EQ(decode("\x80\x81Zm"), -1);
    // A zero byte at a group boundary ends decoding even when count runs on.
    char text[] = "Zm9v\0Zm9v";
    // Only the first group is decoded, four characters to three bytes, although the count of 9
    // covers both groups.
    EXPECT_EQ(Base64Decode(text, 9), 3);
}

TEST(Md5, Rfc1321TestSuite)
{
    const char *cases[][2] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"}};
    for (auto &c : cases)
        EXPECT_EQ(md5(c[0]), c[1]) << c[0];
}

TEST(Md5, PiecewiseUpdateEqualsOneUpdateAndContextIsWiped)
{
    std::string text(1000, 'x');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + i % 26);
    MD5Context ctx;
    MD5Init(&ctx);
    // Steps of 37 do not divide MD5's 64-byte blocks, so pieces straddle block edges. 27 * 37 =
    // 999, which leaves a last piece of one byte.
    for (std::size_t i = 0; i < text.size(); i += 37)
        MD5Update(&ctx, text.data() + i, unsigned(std::min<std::size_t>(37, text.size() - i)));
    unsigned char d[16];
    char hex[33];
    MD5Final(d, &ctx);
    DigestToHex(d, hex);
    EXPECT_EQ(hex, md5(text));
    const MD5Context zero{};
    // MD5Final must leave nothing of the hashed text in the context, since that text can include a
    // password.
    EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0);
}

TEST(Digest, Rfc2617Example)
{
    char ha1[33], response[33];
    // The algorithm name is given in lower case here and as "MD5" further down; both select the
    // plain form.
    DigestCalcHA1("md5", "Mufasa", "testrealm@host.com", "Circle Of Life", "dcd98b7102dd2f0e8b11d0f600bfb0c093",
                  "0a4f113b", ha1);
    DigestCalcResponse(ha1, "dcd98b7102dd2f0e8b11d0f600bfb0c093", "00000001", "0a4f113b", "auth", "GET",
                       "/dir/index.html", nullptr, response);
    EXPECT_STREQ(response, "6629fae49393a05397450978507c4ef1");

    CHttpAuth auth;
    ASSERT_TRUE(auth.AddChallenge("Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                                  "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                                  "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""));
    // Replaces the random client nonce, which enters the hash, so that the response can be
    // compared with the published one.
    auth.SetClientNonce("0a4f113b");
    const std::string v = auth.Authorization("Mufasa", "Circle Of Life", "GET", "/dir/index.html");
    EXPECT_EQ(field(v, "response"), "6629fae49393a05397450978507c4ef1") << v;
    // The server offered auth and auth-int; auth is the one chosen.
    EXPECT_EQ(field(v, "qop"), "auth");
    EXPECT_EQ(field(v, "nc"), "00000001");
    EXPECT_EQ(field(v, "cnonce"), "0a4f113b");
    EXPECT_EQ(field(v, "opaque"), "5ccc069c403ebaf9f0171e9517f40e41");
    // The nonce count advances per request on the same nonce.
    EXPECT_EQ(field(auth.Authorization("Mufasa", "Circle Of Life", "GET", "/dir/index.html"), "nc"), "00000002");
}

TEST(Digest, Rfc7616ExamplesMd5AndSha256)
{
    // Shared by both cases, which differ only in the algorithm appended below. The expected
    // responses differ in length as well, 32 hex digits for MD5 and 64 for SHA-256.
    const std::string challenge = "realm=\"http-auth@example.org\", qop=\"auth, auth-int\", "
                                  "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
                                  "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"";
    const struct {
        const char *algorithm;
        const char *response;
    } cases[] = {{"MD5", "8ca523f5e9506fed4657c9700eebdbec"},
                 {"SHA-256", "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"}};
    for (auto &c : cases) {
        CHttpAuth auth;
        ASSERT_TRUE(auth.AddChallenge("Digest " + challenge + ", algorithm=" + c.algorithm));
        auth.SetClientNonce("f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ");
        const std::string v = auth.Authorization("Mufasa", "Circle of Life", "GET", "/dir/index.html");
        EXPECT_EQ(field(v, "response"), c.response) << v;
        // The algorithm is echoed in the server's spelling.
        EXPECT_EQ(field(v, "algorithm"), c.algorithm);
        EXPECT_EQ(field(v, "uri"), "/dir/index.html");
    }
}

TEST(Digest, WithoutQopIsTheRfc2069Form)
{
    char ha1[33], expected[33];
    DigestCalcHA1("MD5", "admin", "cam", "secret", "abc", "", ha1);
    DigestCalcResponse(ha1, "abc", "", "", "", "DESCRIBE", "rtsp://10.0.0.1:554/1/stream1", nullptr, expected);
    // Nonce count and cnonce are ignored without qop.
    char other[33];
    DigestCalcResponse(ha1, "abc", "00000009", "zz", "", "DESCRIBE", "rtsp://10.0.0.1:554/1/stream1", nullptr,
                       other);
    // The second call differs only in nonce count and cnonce, so equal results show that neither
    // entered the hash.
    EXPECT_STREQ(expected, other);

    CHttpAuth auth;
    ASSERT_TRUE(auth.AddChallenge("Digest realm=\"cam\", nonce=\"abc\""));
    const std::string v = auth.Authorization("admin", "secret", "DESCRIBE", "rtsp://10.0.0.1:554/1/stream1");
    // Comparing the whole string fixes the field order and shows that qop, nc and cnonce are left
    // out. The algorithm is written as MD5 even though the challenge named none.
    EXPECT_EQ(v, std::string("Digest username=\"admin\", realm=\"cam\", algorithm=\"MD5\", nonce=\"abc\", "
                             "uri=\"rtsp://10.0.0.1:554/1/stream1\", response=\"")
                     + expected + "\"");
}

TEST(Digest, Md5SessOnlyInExactLowerCase)
{
    char plain[33], sess[33], upper[33];
    DigestCalcHA1("MD5", "u", "r", "p", "n", "c", plain);
    DigestCalcHA1("md5-sess", "u", "r", "p", "n", "c", sess);
    DigestCalcHA1("MD5-SESS", "u", "r", "p", "n", "c", upper);
    EXPECT_STRNE(plain, sess);
    // The upper-case spelling falls back to plain MD5, so the nonce and cnonce do not enter ha1.
    EXPECT_STREQ(plain, upper);
    // The digits must be lower case, because ha1 is hashed again as text and upper-case letters
    // would change the response.
    for (const char *p = sess; *p; ++p)
        EXPECT_TRUE((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'));
}

TEST(HttpAuth, BasicOnlyAfterABasicChallenge)
{
    CHttpAuth auth;
    // Before any challenge nothing is sent, so the password does not leave unasked.
    EXPECT_EQ(auth.Authorization("Aladdin", "open sesame", "OPTIONS", "rtsp://h/"), "");
    ASSERT_TRUE(auth.AddChallenge("Basic realm=\"WallyWorld\""));
    EXPECT_EQ(auth.GetScheme(), CHttpAuth::Basic);
    // The encoded part is the user name, a colon and the password.
    EXPECT_EQ(auth.Authorization("Aladdin", "open sesame", "OPTIONS", "rtsp://h/"),
              "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    // Without a user name there is no value, even though Basic was asked for.
    EXPECT_EQ(auth.Authorization("", "open sesame", "OPTIONS", "rtsp://h/"), "");
    // The consent survives a new connection to the same peer.
    auth.ClearChallenge();
    EXPECT_TRUE(auth.BasicAsked());
    // Reset goes further than ClearChallenge and forgets the Basic request as well.
    auth.Reset();
    EXPECT_EQ(auth.Authorization("Aladdin", "open sesame", "OPTIONS", "rtsp://h/"), "");
}

TEST(HttpAuth, DigestWinsOverBasicAndUnknownSchemesAreIgnored)
{
    CHttpAuth auth;
    EXPECT_FALSE(auth.AddChallenge("Negotiate abc"));
    EXPECT_TRUE(auth.AddChallenge("Digest realm=\"r\", nonce=\"n\""));
    // The Basic challenge is accepted, but the Digest one held before it stays in force.
    EXPECT_TRUE(auth.AddChallenge("Basic realm=\"r\""));
    EXPECT_EQ(auth.GetScheme(), CHttpAuth::Digest);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(auth.Authorization("u", "p", "PLAY", "rtsp://h/").rfind("Digest ", 0), 0u);
    // An algorithm we cannot compute gives no value rather than a wrong one.
    CHttpAuth odd;
    odd.AddChallenge("Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256");
    EXPECT_EQ(odd.Authorization("u", "p", "PLAY", "rtsp://h/"), "");
}

// A Digest challenge without a nonce is malformed: it is refused, answered
// with nothing, and the challenge held before stays.
TEST(HttpAuth, DigestWithoutANonceIsRefused)
{
    // The nonce is missing, quoted but empty, bare and empty, or present only as part of the name
    // cnonce, which must not be mistaken for it.
    const char *malformed[] = {"Digest realm=\"r\"", "Digest realm=\"r\", nonce=\"\"", "Digest realm=\"r\", nonce=",
                               "Digest realm=\"r\", cnonce=\"x\""};
    for (const char *challenge : malformed) {
        CHttpAuth fresh;
        EXPECT_FALSE(fresh.AddChallenge(challenge)) << challenge;
        EXPECT_EQ(fresh.GetScheme(), CHttpAuth::None) << challenge;
        EXPECT_EQ(fresh.Authorization("u", "p", "DESCRIBE", "rtsp://h/"), "") << challenge;

        CHttpAuth held;
        ASSERT_TRUE(held.AddChallenge("Digest realm=\"r\", nonce=\"n1\""));
        EXPECT_FALSE(held.AddChallenge(challenge)) << challenge;
        // The earlier nonce is untouched, so requests can still be answered with it.
        EXPECT_EQ(held.Nonce(), "n1") << challenge;
    }
}

TEST(HttpAuth, ClientNonceComesFromARandomSource)
{
    CHttpAuth a, b;
    // The challenge offers qop because the client nonce is sent only with it; without qop the
    // field would be absent in both values.
    a.AddChallenge("Digest realm=\"r\", nonce=\"n\", qop=\"auth\"");
    b.AddChallenge("Digest realm=\"r\", nonce=\"n\", qop=\"auth\"");
    const std::string ca = field(a.Authorization("u", "p", "PLAY", "/"), "cnonce");
    const std::string cb = field(b.Authorization("u", "p", "PLAY", "/"), "cnonce");
    EXPECT_EQ(ca.size(), 16u);
    // Both objects got the same challenge and inputs, so the difference can only come from the
    // nonce source.
    EXPECT_NE(ca, cb);
}
