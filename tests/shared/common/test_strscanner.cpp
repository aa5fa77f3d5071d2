// The readers of answer headers: the scanner walking an RTSP answer, the
// edges of each of its operations, the prefix test and the byte search, as
// the plug-ins' RTSP clients use them.
#include <common/strscanner.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(StrScanner, LineScanOfAnAnswerHeader)
{
    CStrScanner s("RTSP/1.0 401 Unauthorized\r\nCSeq: 12\r\n\r\nrest");
    for (char digit = '0'; digit <= '9'; ++digit)
        s.SetDelimiter(digit);
    EXPECT_TRUE(s.StartsWith("rtsp/1.0"));
    EXPECT_TRUE(s.Take(8));
    EXPECT_EQ(s.GetBuffer(), QByteArray("RTSP/1.0"));
    s.ReadUntilDelimiter();
    EXPECT_EQ(s.ReadInt(), 401);
    EXPECT_EQ(s.GetBuffer(), QByteArray("401"));
    ASSERT_TRUE(s.SkipPast('\n'));
    EXPECT_TRUE(s.StartsWith("cseq:"));
    s.ReadUntilDelimiter();
    EXPECT_EQ(s.ReadInt(), 12);
    ASSERT_TRUE(s.SkipPast('\n'));
    ASSERT_TRUE(s.SkipPast('\n'));  // the blank line that ends the head
    EXPECT_STREQ(s.Current(), "rest");
    EXPECT_FALSE(s.SkipPast('\n'));
}

TEST(StrScanner, EdgesOfEachOperation)
{
    CStrScanner s("ab");
    EXPECT_FALSE(s.StartsWith("abc"));  // fewer characters than the word
    EXPECT_FALSE(s.Take(3));
    EXPECT_STREQ(s.Current(), "ab");
    EXPECT_EQ(s.ReadInt(), 0);
    EXPECT_EQ(s.ReadUntil('x'), 2);
    EXPECT_EQ(s.GetBuffer(), QByteArray("ab"));
    EXPECT_TRUE(s.AtEnd());

    CStrScanner p("k=v;x");
    EXPECT_TRUE(p.SkipPast('='));
    p.ReadUntil(';');
    EXPECT_EQ(p.GetBuffer(), QByteArray("v"));
    EXPECT_FALSE(p.SkipPast('x'));  // nothing after it

    CStrScanner big("99999999999999999999");
    EXPECT_EQ(big.ReadInt(), INT_MAX) << "saturates instead of wrapping";

    CStrScanner none{QByteArray()};
    EXPECT_FALSE(none.StartsWith("a"));
    EXPECT_FALSE(none.SkipPast('\n'));
    EXPECT_EQ(none.ReadUntil('a'), 0);
    EXPECT_TRUE(none.AtEnd());

    CStrScanner d("a,b c");
    d.ClearDelimiters();
    d.SetDelimiter(',');
    d.SetDelimiter(' ');
    d.ReadUntilDelimiter();
    EXPECT_EQ(d.GetBuffer(), QByteArray("a"));
}

// A token far longer than the text buffer's first size is copied whole.
TEST(StrScanner, ALongTokenIsCopiedWhole)
{
    const std::string line(10000, 'z');
    CStrScanner s(QByteArray::fromStdString(line + "\n"));
    EXPECT_EQ(s.ReadUntil('\n'), int(line.size()));
    EXPECT_EQ(s.GetBuffer().toStdString(), line);
}

TEST(StartsWithNoCase, ComparesOnlyAsFarAsTheTextGoes)
{
    EXPECT_TRUE(StartsWithNoCase(std::string("Content-Length: 5"), "content-length"));
    EXPECT_TRUE(StartsWithNoCase(std::string("a=rtpmap:96"), "RTPMAP:", 2));
    EXPECT_FALSE(StartsWithNoCase(std::string("Transp"), "transport"));
    EXPECT_FALSE(StartsWithNoCase(std::string("ab"), "b", 3)) << "a start past the end";
    EXPECT_TRUE(StartsWithNoCase("xy", 0, ""));
    const char withZero[] = {'a', '\0', 'b'};
    EXPECT_FALSE(StartsWithNoCase(withZero, 3, "aab"));
}

// The end of an answer head and the H.264 start code in a frame buffer.
TEST(SearchBytes, BinaryPatterns)
{
    const std::string data("ab\r\n\r\nxx\0\0\0\x01z", 13);
    EXPECT_EQ(SearchBytes(data.data(), int(data.size()), "\r\n\r\n", 4), 2);
    EXPECT_EQ(SearchBytes(data.data(), int(data.size()), "\0\0\0\x01", 4), 8);
    EXPECT_EQ(SearchBytes(data.data(), int(data.size()), "AB", 2), -1);  // case matters
    EXPECT_EQ(SearchBytes(data.data(), int(data.size()), "", 0), -1);
    EXPECT_EQ(SearchBytes("ab", 2, "abc", 3), -1);
    EXPECT_EQ(SearchBytes("abc", 3, "abc", 3), 0);
    EXPECT_EQ(SearchBytes("aaab", 4, "ab", 2), 2);
}
