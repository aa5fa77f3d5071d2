#include "strscanner.h"

#include <QtGlobal>

#include <climits>
#include <cstring>

namespace {

inline uchar foldCase(uchar c)
{
    return (c >= 'A' && c <= 'Z') ? uchar(c + ('a' - 'A')) : c;
}

} // namespace

bool StartsWithNoCase(const char *text, std::size_t length, const char *prefix)
{
    const std::size_t n = std::strlen(prefix);
    if (length < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (foldCase(uchar(text[i])) != foldCase(uchar(prefix[i])))
            return false;
    }
    return true;
}

CStrScanner::CStrScanner(const QByteArray &text)
    : m_text(text)
{
    // the text ends at its first NUL, as a C text would
    const int nul = m_text.indexOf('\0');
    if (nul >= 0)
        m_text.truncate(nul);
    m_buffer.reserve(m_text.size() + 2);
    ClearDelimiters();
}

void CStrScanner::ClearDelimiters()
{
    std::memset(m_delims, 0, sizeof(m_delims));
}

void CStrScanner::Skip(int n)
{
    m_pos = qBound(0, m_pos + qMax(0, n), m_text.size());
}

bool CStrScanner::Take(int n)
{
    if (n < 0 || m_text.size() - m_pos < n)
        return false;
    m_buffer = m_text.mid(m_pos, n);
    m_pos += n;
    return true;
}

int CStrScanner::ReadUntil(char ch)
{
    int end = m_text.indexOf(ch, m_pos);
    if (end < 0)
        end = m_text.size();
    m_buffer = m_text.mid(m_pos, end - m_pos);
    m_pos = end;
    return m_buffer.size();
}

int CStrScanner::ReadUntilDelimiter()
{
    const int n = Span(true);
    m_pos += n;
    return n;
}

int CStrScanner::Span(bool copy)
{
    int end = m_pos;
    while (end < m_text.size() && !m_delims[uchar(m_text.at(end))])
        ++end;
    if (copy)
        m_buffer = m_text.mid(m_pos, end - m_pos);
    return end - m_pos;
}

int CStrScanner::ReadInt()
{
    int end = m_pos;
    qint64 value = 0;
    while (end < m_text.size() && m_text.at(end) >= '0' && m_text.at(end) <= '9') {
        value = qMin<qint64>(value * 10 + (m_text.at(end) - '0'), qint64(INT_MAX));
        ++end;
    }
    m_buffer = m_text.mid(m_pos, end - m_pos);
    m_pos = end;
    return int(value);
}

double CStrScanner::ReadNumber()
{
    int end = m_pos;
    if (end < m_text.size() && m_text.at(end) == '-')
        ++end;
    while (end < m_text.size() && m_text.at(end) >= '0' && m_text.at(end) <= '9')
        ++end;
    if (end < m_text.size() && m_text.at(end) == '.') {
        ++end;
        while (end < m_text.size() && m_text.at(end) >= '0' && m_text.at(end) <= '9')
            ++end;
    }
    m_buffer = m_text.mid(m_pos, end - m_pos);
    m_pos = end;
    return m_buffer.toDouble();
}

bool CStrScanner::SkipPast(char ch)
{
    const int at = m_text.indexOf(ch, m_pos);
    if (at < 0)
        return false;
    m_pos = at + 1;
    return m_pos < m_text.size();
}

bool CStrScanner::NextToken()
{
    while (m_pos < m_text.size() && !m_delims[uchar(m_text.at(m_pos))])
        ++m_pos;
    while (m_pos < m_text.size() && m_delims[uchar(m_text.at(m_pos))])
        ++m_pos;
    return m_pos < m_text.size();
}

bool CStrScanner::StartsWith(const char *text) const
{
    return StartsWithNoCase(m_text.constData() + m_pos, std::size_t(m_text.size() - m_pos), text);
}

void CStrScanner::SetAt(int index, char ch)
{
    if (index < 0)
        return;
    if (index >= m_buffer.size())
        m_buffer.resize(index + 1);
    m_buffer[index] = ch;
}

// ---- Boyer-Moore-Horspool search

namespace {

template <bool NoCase>
int horspool(const char *text, int textLen, const char *pattern, int patternLen)
{
    if (!text || !pattern || patternLen <= 0 || patternLen > textLen)
        return -1;
    auto fold = [](char c) { return NoCase ? foldCase(uchar(c)) : uchar(c); };
    int shift[256];
    for (int &s : shift)
        s = patternLen;
    for (int i = 0; i < patternLen - 1; ++i)
        shift[fold(pattern[i])] = patternLen - 1 - i;
    if (NoCase)
        for (int c = 'A'; c <= 'Z'; ++c)
            shift[c] = shift[c + ('a' - 'A')];
    for (int at = 0; at <= textLen - patternLen;) {
        int i = patternLen - 1;
        while (i >= 0 && fold(text[at + i]) == fold(pattern[i]))
            --i;
        if (i < 0)
            return at;
        at += shift[uchar(text[at + patternLen - 1])];
    }
    return -1;
}

} // namespace

int SearchBytes(const char *text, int textLen, const char *pattern, int patternLen)
{
    return horspool<false>(text, textLen, pattern, patternLen);
}

int SearchBytes(const QByteArray &text, const QByteArray &pattern)
{
    return horspool<false>(text.constData(), text.size(), pattern.constData(), pattern.size());
}

int SearchBytesNoCase(const char *text, int textLen, const char *pattern, int patternLen)
{
    return horspool<true>(text, textLen, pattern, patternLen);
}
