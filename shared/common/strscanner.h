// The byte-text readers that device texts, addresses and protocol headers
// share: a scanner with a table of delimiters, the Horspool search and the
// ASCII case-insensitive prefix test.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <string>

// True when the length bytes at text begin with prefix, ASCII letter case
// ignored; false when fewer bytes than the prefix has are there.
bool StartsWithNoCase(const char *text, std::size_t length, const char *prefix);
// The same for text from position at.
inline bool StartsWithNoCase(const std::string &text, const char *prefix, std::size_t at = 0)
{
    return at <= text.size() && StartsWithNoCase(text.data() + at, text.size() - at, prefix);
}

// A cursor over a NUL-terminated byte text that copies what it reads into an
// output buffer, with a table of delimiter bytes.
class CStrScanner
{
public:
    explicit CStrScanner(const QByteArray &text);

    const QByteArray &GetBuffer() const { return m_buffer; }
    // The text from the cursor on.
    const char *Current() const { return m_text.constData() + m_pos; }
    bool AtEnd() const { return m_pos >= m_text.size(); }

    // Copies the next n bytes; nothing (false) when fewer remain.
    bool Take(int n);
    // Copies up to (not including) ch or the end.
    int ReadUntil(char ch);
    // Copies up to the next delimiter or the end.
    int ReadUntilDelimiter();
    // Length up to the next delimiter without moving; copies it when copy is set.
    int Span(bool copy);
    int ReadInt();
    double ReadNumber();
    // Moves past the next ch; true when text remains after it.
    bool SkipPast(char ch);
    // Skips the current run of non-delimiters, then the delimiters; true when a token follows.
    bool NextToken();
    // Compares the next bytes with text, letter case ignored (nothing moves).
    bool StartsWith(const char *text) const;
    void Skip(int n);
    void SetDelimiter(char ch) { m_delims[uchar(ch)] = true; }
    void ClearDelimiters();
    void SetAt(int index, char ch);

private:
    QByteArray m_text;
    int m_pos = 0;
    QByteArray m_buffer;
    bool m_delims[256];
};

// First index of pattern in text by Boyer-Moore-Horspool, -1 when absent,
// empty or longer than the text.
int SearchBytes(const char *text, int textLen, const char *pattern, int patternLen);
int SearchBytes(const QByteArray &text, const QByteArray &pattern);
// The same with ASCII letter case ignored.
int SearchBytesNoCase(const char *text, int textLen, const char *pattern, int patternLen);
