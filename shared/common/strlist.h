// Indexed list of the pieces of a text split at a separator, and a fixed-size
// bit set stored in bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class CStrList
{
public:
    CStrList() = default;
    CStrList(const QString &text, const QString &separator);
    virtual ~CStrList() = default;

    // Replaces the contents with the pieces between separators (empty pieces
    // kept); returns the count.
    int Split(const QString &text, const QString &separator);
    int GetCount() const { return m_parts.size(); }
    // The part at index, the empty text when index is out of range.
    QString GetAt(int index) const;

private:
    QStringList m_parts;
};

class CBitArray
{
public:
    explicit CBitArray(unsigned int bitCount = 0);
    virtual ~CBitArray() = default;

    void Resize(unsigned int bitCount);
    int SetBytes(const unsigned char *bytes, int length);
    int OrBytes(const unsigned char *bytes, int length);
    bool Test(unsigned int bit) const;
    void Set(unsigned int bit, bool on);
    void Fill(unsigned char value);

    unsigned int GetCount() const { return m_count; }
    int GetByteLength() const { return m_bytes.size(); }
    const QByteArray &GetBytes() const { return m_bytes; }

private:
    // Always count / 8 + 1 bytes, so bit number `count` itself has storage.
    unsigned int m_count = 0;
    QByteArray m_bytes;
};
