#include "textscanner.h"

#include <cstring>

namespace {

struct Tables {
    unsigned char digits[256] = {};
    unsigned char blanks[256] = {};
    unsigned char nonBlanks[256] = {};
    unsigned char lineEnds[256] = {};
    Tables()
    {
        for (int c = '0'; c <= '9'; ++c)
            digits[c] = 1;
        for (int c = 0; c < 256; ++c) {
            const bool blank = (c >= 9 && c <= 13) || c == 32;
            blanks[c] = blank ? 1 : 0;
            nonBlanks[c] = blank ? 0 : 1;
        }
        nonBlanks[0] = 0;
        lineEnds['\r'] = 1;
        lineEnds['\n'] = 1;
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

} // namespace

const unsigned char *CTextScanner::Digits() { return tables().digits; }
const unsigned char *CTextScanner::Blanks() { return tables().blanks; }
const unsigned char *CTextScanner::NonBlanks() { return tables().nonBlanks; }
const unsigned char *CTextScanner::LineEnds() { return tables().lineEnds; }

CTextScanner::CTextScanner(const char *text)
    : m_cursor(text), m_token(text ? std::strlen(text) + 2 : 2, '\0')
{
}

CTextScanner::CTextScanner(std::size_t tokenSize) : m_token(tokenSize ? tokenSize : 8192, '\0') {}

void CTextScanner::SetCursor(const char *text)
{
    if (text)
        m_cursor = text;
}

bool CTextScanner::StartsWith(const char *word) const
{
    if (!m_cursor || !word)
        return false;
    for (std::size_t i = 0; word[i]; ++i) {
        if (!m_cursor[i] || lower(m_cursor[i]) != lower(word[i]))
            return false;
    }
    return true;
}

// Grows the token buffer until the copy and its zero byte fit.
void CTextScanner::copyToken(const char *from, std::size_t n)
{
    std::size_t size = m_token.size();
    while (size < n + 1)
        size *= 2;
    if (size != m_token.size())
        m_token.resize(size, '\0');
    std::memcpy(m_token.data(), from, n);
    m_token[n] = '\0';
}

bool CTextScanner::Skip(std::size_t n)
{
    if (!m_cursor)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!m_cursor[i])
            return false;
    }
    copyToken(m_cursor, n);
    m_cursor += n;
    return true;
}

const char *CTextScanner::CopyUntil(char c)
{
    if (!m_cursor) {
        m_token[0] = '\0';
        return Token();
    }
    const char *p = m_cursor;
    while (*p && *p != c)
        ++p;
    copyToken(m_cursor, std::size_t(p - m_cursor));
    m_cursor = p;
    return Token();
}

const char *CTextScanner::CopyWhileNotIn(const unsigned char *table)
{
    if (!m_cursor) {
        m_token[0] = '\0';
        return Token();
    }
    const char *p = m_cursor;
    while (*p && !table[static_cast<unsigned char>(*p)])
        ++p;
    copyToken(m_cursor, std::size_t(p - m_cursor));
    m_cursor = p;
    return Token();
}

unsigned long CTextScanner::ReadDecimal()
{
    if (!m_cursor)
        return 0;
    const char *p = m_cursor;
    unsigned long long value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < 0xFFFFFFFFull)
            value = value * 10 + unsigned(*p - '0');
        ++p;
    }
    copyToken(m_cursor, std::size_t(p - m_cursor));
    m_cursor = p;
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFul : static_cast<unsigned long>(value);
}

bool CTextScanner::NextLine()
{
    if (!m_cursor)
        return false;
    while (*m_cursor && *m_cursor != '\r' && *m_cursor != '\n')
        ++m_cursor;
    while (*m_cursor == '\r' || *m_cursor == '\n')
        ++m_cursor;
    return *m_cursor != '\0';
}

bool CTextScanner::Past(char c)
{
    if (!m_cursor)
        return false;
    const char *p = std::strchr(m_cursor, c);
    if (!p || c == '\0')
        return false;
    m_cursor = p + 1;
    return *m_cursor != '\0';
}

void CTextScanner::ClearDelimiters() { std::memset(m_delimiters, 0, sizeof m_delimiters); }

void CTextScanner::MarkDelimiter(char c) { m_delimiters[static_cast<unsigned char>(c)] = 1; }
