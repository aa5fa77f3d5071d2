// A reader of SOAP replies that refuses documents with a DTD or an entity
// reference (entity tricks) and ends on the first error, so every loop over
// it is bounded by the document's length. It keeps the path of local names
// down to the current element.
#pragma once

#include <QString>
#include <QXmlStreamReader>

#include <vector>

namespace redavo {

class SoapReader
{
public:
    explicit SoapReader(const QByteArray &xml) : m_xml(xml) {}
    bool next()
    {
        if (m_bad || m_xml.atEnd())
            return false;
        m_xml.readNext();
        if (m_xml.hasError() || m_xml.tokenType() == QXmlStreamReader::DTD
            || m_xml.tokenType() == QXmlStreamReader::EntityReference) {
            m_bad = true;
            return false;
        }
        if (m_xml.isStartElement())
            m_path.push_back(m_xml.name().toString());
        else if (m_xml.isEndElement() && !m_path.empty())
            m_path.pop_back();
        return true;
    }
    bool bad() const { return m_bad || m_xml.hasError(); }
    QXmlStreamReader &xml() { return m_xml; }
    bool start() const { return m_xml.isStartElement(); }
    bool end() const { return m_xml.isEndElement(); }
    // Local name of the element n levels above the current one (0: itself).
    QString up(size_t n) const { return n < m_path.size() ? m_path[m_path.size() - 1 - n] : QString(); }
    size_t depth() const { return m_path.size(); }
    QString attr(const char *name) const { return m_xml.attributes().value(QLatin1String(name)).toString().trimmed(); }
    // Text of a simple element whose start was just read; its end is consumed.
    QString text()
    {
        const QString t = m_xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        if (m_xml.hasError())
            m_bad = true;
        if (!m_path.empty())
            m_path.pop_back();
        return t;
    }

private:
    QXmlStreamReader m_xml;
    std::vector<QString> m_path;
    bool m_bad = false;
};

} // namespace redavo
