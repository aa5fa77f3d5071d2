// Reading of response heads as devices send them.
#include <devport1/http/httphead.h>

#include <gtest/gtest.h>

#include <string>

using namespace devport1;

// Every row is scanned in one call with a bound of 16384 bytes. Only rows that expect kHttpHeadOk
// have their fields compared, so the 0, -1 and empty marker in the other rows are fillers.
TEST(HttpHead, ReadsStatusLengthBoundaryAndChallenges)
{
    const struct {
        const char *text;
        HttpHeadResult result;
        unsigned status;
        long long length;  // -1: none
        // The boundary parameter with two dashes put in front, empty when the head names none.
        // Dashes already in the parameter are kept, so "--abc" becomes "----abc".
        const char *marker;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\nConnection: close\r\n\r\nbody", kHttpHeadOk, 200, 12, ""},
        {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 12\r\n\r\n", kHttpHeadOk, 200, 12, ""},
        {"HTTP/1.0 404 Not Found\n\n", kHttpHeadOk, 404, -1, ""},
        {"HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=myboundary\r\n\r\n", kHttpHeadOk, 200,
         -1, "--myboundary"},
        {"HTTP/1.1 200 OK\r\ncontent-type: multipart/mixed;boundary=\"q b\";charset=x\r\n\r\n", kHttpHeadOk, 200, -1,
         "--q b"},
        {"HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=--abc\r\nContent-Length: 5\r\n\r\n",
         kHttpHeadOk, 200, 5, "----abc"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12", kHttpHeadNeedMore, 0, -1, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: twelve\r\n\r\n", kHttpHeadBad, 0, -1, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", kHttpHeadBad, 0, -1, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", kHttpHeadBad, 0, -1, ""},
        {"RTSP/1.0 200 OK\r\n\r\n", kHttpHeadBad, 0, -1, ""},
        {"HTTP/1.1 2000 OK\r\n\r\n", kHttpHeadBad, 0, -1, ""},
        {"garbage\r\n", kHttpHeadBad, 0, -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        HttpHead head;
        const std::string text = c.text;
        ASSERT_EQ(ScanHttpHead(text.data(), text.size(), 16384, head), c.result);
        if (c.result != kHttpHeadOk)
            continue;
        EXPECT_EQ(head.status, c.status);
        EXPECT_EQ(head.hasContentLength, c.length >= 0);
        if (c.length >= 0) {
            EXPECT_EQ(head.contentLength, uint64_t(c.length));
        }
        EXPECT_EQ(head.boundaryMarker, c.marker);
        // headLength must count the blank line that ends the head, because the rest of the text
        // has to be exactly the body. Only the first row has one; for the other accepted rows
        // nothing may be left over.
        EXPECT_EQ(text.substr(head.headLength), text.find("body") != std::string::npos ? "body" : "");
    }
}

// Challenges keep the order of their header lines, and the commas inside the Digest value do not
// split it into further entries.
TEST(HttpHead, KeepsEveryChallengeAndBoundsTheHead)
{
    const std::string text = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"a\"\r\n"
                             "WWW-Authenticate: Digest realm=\"a\", nonce=\"n\", qop=\"auth\"\r\n\r\n";
    HttpHead head;
    ASSERT_EQ(ScanHttpHead(text.data(), text.size(), 16384, head), kHttpHeadOk);
    ASSERT_EQ(head.challenges.size(), 2u);
    EXPECT_EQ(head.challenges[1], "Digest realm=\"a\", nonce=\"n\", qop=\"auth\"");

    // A head that does not end within the bound is refused, not waited for.
    const std::string endless = "HTTP/1.1 200 OK\r\n" + std::string(200, 'x');
    // The text is 217 bytes with no blank line, so it has already passed the bound of 64. Its
    // first 40 bytes are still within the bound, and there the answer is to wait for more.
    EXPECT_EQ(ScanHttpHead(endless.data(), endless.size(), 64, head), kHttpHeadBad);
    EXPECT_EQ(ScanHttpHead(endless.data(), 40, 64, head), kHttpHeadNeedMore);
}
