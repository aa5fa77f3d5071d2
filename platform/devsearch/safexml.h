// A pull reader over a device's XML that refuses a DTD (entity tricks),
// stops at the first error and tracks the local names of the open elements.
// Every loop over it ends with the document.
#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <vector>

namespace devsearch {

class SafeXml
{
public:
    // Deeper documents are refused; no device answer nests this far.
    static constexpr size_t kMaxDepth = 64;

    explicit SafeXml(const QByteArray &xml) : m_xml(xml) {}
    // The next start element; false at the end or on an error.
    bool nextStart();
    bool bad() const { return m_bad || m_xml.hasError(); }
    // Local name n levels above the current element (0: itself).
    QString up(size_t n) const { return n < m_path.size() ? m_path[m_path.size() - 1 - n] : QString(); }
    size_t depth() const { return m_path.size(); }
    QXmlStreamReader &xml() { return m_xml; }
    // Text of the element whose start was just read, trimmed, child
    // elements skipped.
    QString text();

private:
    QXmlStreamReader m_xml;
    std::vector<QString> m_path;
    bool m_bad = false;
};

// Decimal port 1..65535, else 0.
quint16 ReadPort(const QString &text);
// Decimal number in [0, limit], else fallback.
qint64 ReadNumber(const QString &text, qint64 limit, qint64 fallback = 0);
// True when text is a dotted IPv4 address.
bool IsIpv4(const QString &text);

} // namespace devsearch
