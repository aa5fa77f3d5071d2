/*
 * Checks three parsing helpers: a scanner that moves a cursor over text and copies tokens into a
 * growing buffer, a splitter for HTTP-style URLs, and a search for a byte pattern. The scanner
 * checks are sequences in which each call starts where the last one left the cursor, so their
 * order matters. The URL and byte-search checks are independent of one another and can be extended
 * freely.
 */
#include "findbytes.h"
#include "httpurl.h"
#include "textscanner.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextScanner, LineScanOfAnAnswerHeader)
{
    const char *text = "RTSP/1.0 401 Unauthorized\r\nCSeq: 12\r\n\r\nrest";
    CTextScanner s(text);
    EXPECT_TRUE(s.StartsWith("rtsp/1.0"));
    // The comparison above ignored case and left the cursor alone, so these eight characters are
    // still ahead; Skip also makes them the token.
    EXPECT_TRUE(s.Skip(8));
    EXPECT_STREQ(s.Token(), "RTSP/1.0");
    // ReadDecimal does not search for a number, so the cursor is first run up to the next digit.
    s.CopyWhileNotIn(CTextScanner::Digits());
    EXPECT_EQ(s.ReadDecimal(), 401u);
    EXPECT_STREQ(s.Token(), "401");
    ASSERT_TRUE(s.NextLine());
    EXPECT_TRUE(s.StartsWith("cseq:"));
    s.CopyWhileNotIn(CTextScanner::Digits());
    EXPECT_EQ(s.ReadDecimal(), 12u);
    ASSERT_TRUE(s.NextLine());  // past the whole CR/LF run
    EXPECT_STREQ(s.Cursor(), "rest");
    EXPECT_FALSE(s.NextLine());
}

TEST(TextScanner, EdgesOfEachOperation)
{
    CTextScanner s("ab");
    EXPECT_FALSE(s.StartsWith("abc"));  // fewer characters than the word
    // A skip beyond the end fails as a whole and leaves the cursor where it was.
    EXPECT_FALSE(s.Skip(3));
    EXPECT_STREQ(s.Cursor(), "ab");
    // No digit at the cursor gives 0, the same as a real zero, and moves nothing.
    EXPECT_EQ(s.ReadDecimal(), 0u);
    // A stop character that never comes is no failure: the rest of the text is the token.
    EXPECT_STREQ(s.CopyUntil('x'), "ab");
    EXPECT_TRUE(s.AtEnd());

    CTextScanner p("k=v;x");
    EXPECT_TRUE(p.Past('='));
    EXPECT_STREQ(p.CopyUntil(';'), "v");
    EXPECT_FALSE(p.Past('x'));  // nothing after it

    CTextScanner big("99999999999999999999");
    // Twenty digits overflow even 64 bits; the result stays at the 32-bit maximum instead of
    // wrapping.
    EXPECT_EQ(big.ReadDecimal(), 0xFFFFFFFFul);

    CTextScanner none(static_cast<const char *>(nullptr));
    EXPECT_FALSE(none.StartsWith("a"));
    EXPECT_FALSE(none.NextLine());
    // With no text the token is an empty string, not a null pointer.
    EXPECT_STREQ(none.CopyUntil('a'), "");
    none.SetCursor(nullptr);
    EXPECT_EQ(none.Cursor(), nullptr);

    CTextScanner d("a,b c");
    d.ClearDelimiters();
    d.MarkDelimiter(',');
    d.MarkDelimiter(' ');
    EXPECT_STREQ(d.CopyWhileNotIn(d.Delimiters()), "a");
}

// The token buffer once grew only by its own size: a long token overran it.
TEST(TextScanner, TokenBufferGrowsUntilTheTokenFits)
{
    // This constructor takes the starting capacity. Doubling 4 once gives 8, far short of the
    // 10001 bytes needed with the terminator, so the buffer has to keep growing.
    CTextScanner s(std::size_t(4));
    const std::string line(10000, 'z');
    s.SetCursor(line.c_str());
    EXPECT_EQ(std::string(s.CopyUntil('\n')), line);
    EXPECT_GE(s.TokenCapacity(), line.size() + 1);
}

TEST(SplitHttpUrl, Table)
{
    // The port falls back to 80, or 443 for https, also when the text after the colon is no
    // number. A trailing slash is dropped from "/cgi/a/", but a lone "/" stays.
    const struct {
        const char *in;
        bool ok;
        const char *host;
        int port;
        const char *path;
        const char *query;
        bool https, bracketed;
    } cases[] = {
        {"http://10.0.0.5", true, "10.0.0.5", 80, "", "", false, false},
        {"https://cam.local/", true, "cam.local", 443, "/", "", true, false},
        {"10.0.0.5:8080/cgi/a/?x=1&y=2", true, "10.0.0.5", 8080, "/cgi/a", "x=1&y=2", false, false},
        {"[fe80::1]:554/1/stream1", true, "fe80::1", 554, "/1/stream1", "", false, true},
        {"https://[::1]/p", true, "::1", 443, "/p", "", true, true},
        {"host:notaport/x", true, "host", 80, "/x", "", false, false},
        {"http://", false, "", 80, "", "", false, false},
        {"[::1", false, "", 80, "", "", false, false},
    };
    for (auto &c : cases) {
        HttpUrlInfo u;
        EXPECT_EQ(SplitHttpUrl(QString::fromLatin1(c.in), u), c.ok) << c.in;
        // The remaining columns of a failing row are only filler and are not compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(u.host, QString::fromLatin1(c.host)) << c.in;
        EXPECT_EQ(u.port, c.port) << c.in;
        EXPECT_EQ(u.path, QString::fromLatin1(c.path)) << c.in;
        EXPECT_EQ(u.query, QString::fromLatin1(c.query)) << c.in;
        EXPECT_EQ(u.https, c.https) << c.in;
        EXPECT_EQ(u.bracketedHost, c.bracketed) << c.in;
    }
}

TEST(FindBytes, Table)
{
    // The explicit length of 13 is needed because the text contains zero bytes, at offsets 8 to
    // 10, where a plain C string would end.
    const std::string data("ab\r\n\r\nxx\0\0\0\x01z", 13);
    EXPECT_EQ(FindBytes(data.data(), int(data.size()), "\r\n\r\n", 4), 2);
    EXPECT_EQ(FindBytes(data.data(), int(data.size()), "\0\0\0\x01", 4), 8);
    EXPECT_EQ(FindBytes(data.data(), int(data.size()), "AB", 2), -1);  // case matters
    EXPECT_EQ(FindBytes(data.data(), int(data.size()), "", 0), -1);
    EXPECT_EQ(FindBytes("ab", 2, "abc", 3), -1);
    EXPECT_EQ(FindBytes("abc", 3, "abc", 3), 0);
    // The first two tries match only the "a"; the search must resume one byte further each time to
    // find the pair at 2.
    EXPECT_EQ(FindBytes("aaab", 4, "ab", 2), 2);
}
