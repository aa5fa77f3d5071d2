#include "keyvaluemap.h"

#include <QStringList>

CKeyValueMap::CKeyValueMap(const QString &text, QChar keyValueSep, QChar pairSep)
{
    Parse(text, keyValueSep, pairSep);
}

CKeyValueMap::CKeyValueMap(const char *text, QChar keyValueSep, QChar pairSep)
    : m_keyValueSep(keyValueSep), m_pairSep(pairSep)
{
    Parse(text, keyValueSep, pairSep);
}

void CKeyValueMap::Parse(const QString &text, QChar keyValueSep, QChar pairSep)
{
    m_pairs.clear();
    m_keyValueSep = keyValueSep;
    m_pairSep = pairSep;
    const QStringList pieces = text.split(pairSep, Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        QStringList parts = piece.split(keyValueSep, Qt::SkipEmptyParts);
        while (parts.size() < 2)
            parts.append(QString());
        m_pairs.insert(parts.at(0), parts.at(1));
    }
}

void CKeyValueMap::Parse(const char *text, QChar keyValueSep, QChar pairSep)
{
    if (text)
        Parse(QString::fromUtf8(text), keyValueSep, pairSep);
}

QString CKeyValueMap::Value(const QString &key) const
{
    return m_pairs.value(key);
}

QString CKeyValueMap::Value(const char *key) const
{
    return key ? Value(QString::fromUtf8(key)) : QString();
}

bool CKeyValueMap::Get(const QString &key, QString &out) const
{
    auto it = m_pairs.constFind(key);
    if (it == m_pairs.constEnd())
        return false;
    out = it.value();
    return true;
}

bool CKeyValueMap::Get(const char *key, QString &out) const
{
    return key && Get(QString::fromUtf8(key), out);
}

bool CKeyValueMap::Get(const QString &key, QByteArray &out) const
{
    auto it = m_pairs.constFind(key);
    if (it == m_pairs.constEnd())
        return false;
    out = it.value().toUtf8();
    return true;
}
