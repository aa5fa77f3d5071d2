/*
 * Parses XML into a Qt DOM tree and answers look-ups on it. The loaders build a separate document
 * and hand it to Adopt only on success, so the document and root members change together. The
 * static helpers use neither member and work on whatever node they are given; a miss comes back as
 * a null node, an empty string or the given default, so look-ups can be chained without a check at
 * each step.
 */
#include "xml.h"

#include "serialization.h"

#include <QFile>

#include <algorithm>

bool CXML::Adopt(QDomDocument &doc)
{
    m_doc = doc;
    // Skips an XML declaration, doctype or comment standing before the root element.
    m_root = m_doc.firstChildElement();
    return true;
}

bool CXML::LoadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // setContent replaces what its document holds, so parsing into a local one keeps the loaded
    // tree intact when the text is malformed.
    QDomDocument doc;
    const bool ok = doc.setContent(&file);
    file.close();
    return ok && Adopt(doc);
}

bool CXML::LoadText(const QString &text)
{
    QDomDocument doc;
    return doc.setContent(text) && Adopt(doc);
}

bool CXML::LoadText(const char *utf8)
{
    return utf8 && LoadText(QString::fromUtf8(utf8));
}

bool CXML::LoadText(const char16_t *utf16)
{
    return utf16 && LoadText(QString::fromUtf16(utf16));
}

void CXML::Clear()
{
    m_doc = QDomDocument();
    m_root = QDomElement();
}

QDomNode CXML::FindElement(const QString &tag) const
{
    return m_doc.elementsByTagName(tag).item(0);
}

QDomNodeList CXML::ElementsByTagName(const QString &tag) const
{
    return m_doc.elementsByTagName(tag);
}

QString CXML::ToString() const
{
    return m_doc.toString(1);
}

QDomNode CXML::FindNode(const QDomNode *parent, const QString &name, const QString &filter)
{
    if (!parent)
        return QDomNode();
    QString attr = filter;
    QString value;
    // Splits at the first '=' only: "id=a=b" gives attribute "id" and value "a=b".
    const int eq = filter.indexOf(QLatin1Char('='));
    if (eq >= 0) {
        attr = filter.left(eq);
        value = filter.mid(eq + 1);
    }
    for (QDomNode c = parent->firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (c.nodeName() != name)
            continue;
        if (filter.isEmpty())
            return c;
        const QDomElement e = c.toElement();
        // attribute() also returns an empty string for a missing attribute, so without
        // hasAttribute the filter "id" would match elements that have no id.
        if (!e.isNull() && e.hasAttribute(attr) && e.attribute(attr) == value)
            return c;
    }
    return QDomNode();
}

QString CXML::GetNodeText(const QDomNode *parent, const QString &name, const QString &filter)
{
    const QDomNode n = FindNode(parent, name, filter);
    // Reads the first child only: <a>x<b/>y</a> gives "x", and an element without children gives
    // an empty string.
    return n.isNull() ? QString() : n.firstChild().nodeValue();
}

QString CXML::GetAttribute(const QDomNode *node, const QString &name, const QString &def)
{
    if (!node)
        return def;
    const QDomElement e = node->toElement();
    // An attribute that is present but empty yields the empty string, not def.
    return !e.isNull() && e.hasAttribute(name) ? e.attribute(name) : def;
}

std::string CXML::GetAttributeStd(const QDomNode *node, const QString &name)
{
    return GetAttribute(node, name).toStdString();
}

QString CXML::GetNodeName(const QDomNode &node)
{
    return node.isNull() ? QString() : node.nodeName();
}

QString CXML::GetNodeValue(const QDomNode &node)
{
    return node.isNull() ? QString() : node.nodeValue();
}

bool CXML::ToBool(const QString &text)
{
    const QString t = text.toLower();
    return t == QLatin1String("true") || t == QLatin1String("on");
}

int CXML::ToInt(const QString &text)
{
    // The whole text must be a number in int range: "12px" and "3000000000" both give 0.
    return text.toInt();
}

QString CXML::Escape(const QString &text)
{
    return CSerializationInfo::Escape(text);
}

QString CXML::DomEscape(const QString &text, bool attribute)
{
    // Most values have nothing to escape: they are handed back shared.
    if (std::none_of(text.begin(), text.end(), [](QChar c) {
            // Must list each character the switch below escapes, or a text containing only a newly
            // added one would be returned unescaped.
            const ushort u = c.unicode();
            return u == '&' || u == '<' || u == '>' || u == '"' || u == '\n' || u == '\r' || u == '\t';
        }))
        return text;
    QString out;
    out.reserve(text.size());
    // A single pass never rereads its own output, so "a&<" becomes "a&amp;&lt;" without the
    // inserted ampersands being escaped again.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += attribute ? QLatin1String("&quot;") : QLatin1String("\""); break;
        // A parser normalises a literal line feed or tab in an attribute value to a space; the
        // character reference preserves it.
        case '\n': out += attribute ? QLatin1String("&#xa;") : QLatin1String("\n"); break;
        // A reader turns a bare carriage return into a line feed, so it is
        // escaped in text as well.
        case '\r': out += QLatin1String("&#xd;"); break;
        case '\t': out += attribute ? QLatin1String("&#x9;") : QLatin1String("\t"); break;
        default: out += c;
        }
    }
    return out;
}
