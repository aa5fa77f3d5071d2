// A reply text of key/value pairs as a lookup table: "a=1&b=2" with the
// default separators, or one key=value pair per line for configuration
// texts. Nothing is trimmed; keys compare exactly.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QMap>
#include <QString>

class CKeyValueMap {
public:
    CKeyValueMap() = default;
    CKeyValueMap(const QString &text, QChar keyValueSep = QLatin1Char('='),
                 QChar pairSep = QLatin1Char('&'));
    // A null text gives an empty map. 8-bit texts are read as UTF-8.
    CKeyValueMap(const char *text, QChar keyValueSep = QLatin1Char('='),
                 QChar pairSep = QLatin1Char('&'));

    // Replaces the whole content; a later pair overwrites an earlier one of
    // the same key.
    void Parse(const QString &text, QChar keyValueSep = QLatin1Char('='),
               QChar pairSep = QLatin1Char('&'));
    // A null text leaves the map as it is.
    void Parse(const char *text, QChar keyValueSep = QLatin1Char('='),
               QChar pairSep = QLatin1Char('&'));

    // The value, or an empty text when the key is absent.
    QString Value(const QString &key) const;
    QString Value(const char *key) const;

    // True with the value copied out; false with the output untouched.
    bool Get(const QString &key, QString &out) const;
    bool Get(const char *key, QString &out) const;
    bool Get(const QString &key, QByteArray &out) const;

    int Count() const { return m_pairs.size(); }
    const QMap<QString, QString> &Pairs() const { return m_pairs; }

private:
    QMap<QString, QString> m_pairs;
    QChar m_keyValueSep = QLatin1Char('=');
    QChar m_pairSep = QLatin1Char('&');
};
