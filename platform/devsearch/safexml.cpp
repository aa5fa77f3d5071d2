#include "safexml.h"

#include <QHostAddress>

namespace devsearch {

bool SafeXml::nextStart()
{
    while (!m_bad && !m_xml.atEnd()) {
        m_xml.readNext();
        const auto t = m_xml.tokenType();
        if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference || m_xml.hasError()) {
            m_bad = true;
            return false;
        }
        if (t == QXmlStreamReader::StartElement) {
            if (m_path.size() >= kMaxDepth) {
                m_bad = true;
                return false;
            }
            m_path.push_back(m_xml.name().toString());
            return true;
        }
        if (t == QXmlStreamReader::EndElement && !m_path.empty())
            m_path.pop_back();
    }
    return false;
}

QString SafeXml::text()
{
    const QString t = m_xml.readElementText(QXmlStreamReader::SkipChildElements);
    if (!m_path.empty())
        m_path.pop_back();
    if (m_xml.hasError())
        m_bad = true;
    return t.trimmed();
}

quint16 ReadPort(const QString &text)
{
    return quint16(ReadNumber(text, 65535, 0));
}

qint64 ReadNumber(const QString &text, qint64 limit, qint64 fallback)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 18)
        return fallback;
    qint64 n = 0;
    for (QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return fallback;
        n = n * 10 + (c.unicode() - '0');
    }
    return n > limit ? fallback : n;
}

bool IsIpv4(const QString &text)
{
    if (text.isEmpty() || text.size() > 15 || text.count(QLatin1Char('.')) != 3)
        return false;
    QHostAddress a;
    return a.setAddress(text) && a.protocol() == QAbstractSocket::IPv4Protocol;
}

} // namespace devsearch
