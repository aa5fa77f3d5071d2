#include "strlist.h"

#include <cstring>

CStrList::CStrList(const QString &text, const QString &separator)
{
    Split(text, separator);
}

int CStrList::Split(const QString &text, const QString &separator)
{
    m_parts = separator.isEmpty() ? QStringList{text}
                                  : text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    return m_parts.size();
}

QString CStrList::GetAt(int index) const
{
    return (index < 0 || index >= m_parts.size()) ? QString() : m_parts.at(index);
}

CBitArray::CBitArray(unsigned int bitCount)
{
    Resize(bitCount);
}

void CBitArray::Resize(unsigned int bitCount)
{
    const int old = m_bytes.size();
    m_count = bitCount;
    m_bytes.resize(int(bitCount / 8 + 1));
    if (m_bytes.size() > old)
        std::memset(m_bytes.data() + old, 0, size_t(m_bytes.size() - old));
}

int CBitArray::SetBytes(const unsigned char *bytes, int length)
{
    if (length < 0)
        length = 0;
    const int old = m_bytes.size();
    m_count = unsigned(length) * 8;
    m_bytes.resize(length + 1);
    // The byte past the copied ones keeps what it held; a new one starts at 0.
    if (m_bytes.size() > old)
        std::memset(m_bytes.data() + old, 0, size_t(m_bytes.size() - old));
    if (length > 0 && bytes)
        std::memcpy(m_bytes.data(), bytes, size_t(length));
    return length;
}

int CBitArray::OrBytes(const unsigned char *bytes, int length)
{
    const int n = bytes ? qMin(length, m_bytes.size()) : 0;
    for (int i = 0; i < n; ++i)
        m_bytes[i] = char(uchar(m_bytes[i]) | bytes[i]);
    return m_bytes.size();
}

bool CBitArray::Test(unsigned int bit) const
{
    if (bit > m_count)
        return false;
    return (uchar(m_bytes[int(bit / 8)]) >> (bit % 8)) & 1u;
}

void CBitArray::Set(unsigned int bit, bool on)
{
    if (bit > m_count)
        return;
    const uchar mask = uchar(1u << (bit % 8));
    uchar &b = reinterpret_cast<uchar *>(m_bytes.data())[bit / 8];
    b = on ? uchar(b | mask) : uchar(b & ~mask);
}

void CBitArray::Fill(unsigned char value)
{
    m_bytes.fill(char(value));
}
