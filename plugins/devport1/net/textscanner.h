// A cursor over a zero-terminated text with a token buffer of its own; the
// line scanner of the RTSP answers and of the address parser.
#pragma once

#include <cstddef>
#include <vector>

class CTextScanner {
public:
    // Over a text that the scanner does not own (null leaves the cursor null).
    explicit CTextScanner(const char *text);
    // Without a text; a token buffer of the given size (8192 for 0).
    explicit CTextScanner(std::size_t tokenSize = 0);

    CTextScanner(const CTextScanner &) = delete;
    CTextScanner &operator=(const CTextScanner &) = delete;

    void SetCursor(const char *text);  // null keeps the cursor
    const char *Cursor() const { return m_cursor; }
    bool AtEnd() const { return !m_cursor || !*m_cursor; }

    // The text at the cursor begins with word, ASCII case ignored; no move.
    bool StartsWith(const char *word) const;
    // Copies the next n characters into the token and moves past them.
    bool Skip(std::size_t n);
    // Copies up to (not including) c or the end; the cursor stops on c.
    const char *CopyUntil(char c);
    // Copies up to the first character whose table entry is non-zero.
    const char *CopyWhileNotIn(const unsigned char *table);
    // Reads decimal digits at the cursor (0 when none); saturates at 2^32 - 1.
    unsigned long ReadDecimal();
    // Moves to the next CR or LF and past the whole run; true when text follows.
    bool NextLine();
    // Moves past the next c; true when text remains after it.
    bool Past(char c);

    void ClearDelimiters();
    void MarkDelimiter(char c);
    const unsigned char *Delimiters() const { return m_delimiters; }

    const char *Token() const { return m_token.data(); }
    std::size_t TokenCapacity() const { return m_token.size(); }

    static const unsigned char *Digits();
    static const unsigned char *Blanks();
    static const unsigned char *NonBlanks();
    static const unsigned char *LineEnds();

private:
    void copyToken(const char *from, std::size_t n);

    const char *m_cursor = nullptr;
    std::vector<char> m_token;
    unsigned char m_delimiters[260] = {};
};
