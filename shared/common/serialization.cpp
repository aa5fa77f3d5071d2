#include "serialization.h"

#include "xml.h"

#include <QDomNode>
#include <QFile>
#include <QTextStream>
#include <iterator>
#include <stdexcept>

namespace {

// Nesting deeper than any real document; deeper input would only exhaust the stack.
constexpr int kMaxReadDepth = 256;

const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n");
const QLatin1String kLineEnd("\r\n");

} // namespace

CSerializationInfo::~CSerializationInfo()
{
    // Long sibling chains (lists) are freed in a loop, not by recursion.
    std::unique_ptr<CSerializationInfo> next = std::move(m_next);
    while (next)
        next = std::move(next->m_next);
}

CSerializationInfo *CSerializationInfo::GetChild()
{
    if (!m_child) {
        m_child.reset(new CSerializationInfo);
        m_child->m_parent = this;
        m_child->m_depth = m_depth + 1;
    }
    return m_child.get();
}

CSerializationInfo *CSerializationInfo::GetSibling()
{
    if (!m_next) {
        m_next.reset(new CSerializationInfo);
        m_next->m_previous = this;
        m_next->m_depth = m_depth;
    }
    return m_next.get();
}

void CSerializationInfo::AddEscaped(const QString &key, const QString &escaped)
{
    m_keys.append(key);
    m_values.append(escaped);
}

void CSerializationInfo::AddString(const QString &key, const QString &value)
{
    AddEscaped(key, Escape(value));
}

void CSerializationInfo::AddBool(const QString &key, bool value)
{
    AddEscaped(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void CSerializationInfo::AddInt(const QString &key, qint32 value)
{
    AddEscaped(key, QString::number(value));
}

void CSerializationInfo::AddInt64(const QString &key, qint64 value)
{
    AddEscaped(key, QString::number(value));
}

void CSerializationInfo::AddULong(const QString &key, quint32 value)
{
    AddEscaped(key, QString::number(value));
}

void CSerializationInfo::AddByte(const QString &key, quint8 value)
{
    AddEscaped(key, QString::number(value));
}

void CSerializationInfo::AddDouble(const QString &key, double value)
{
    AddEscaped(key, QString::number(value, 'g', 6));
}

void CSerializationInfo::AddFloat(const QString &key, float value)
{
    AddDouble(key, double(value));
}

int CSerializationInfo::IndexOf(const QString &key) const
{
    return m_keys.indexOf(key);
}

QString CSerializationInfo::GetString(const QString &key, const QString &def) const
{
    const int i = IndexOf(key);
    return i < 0 ? def : Unescape(m_values[i]);
}

bool CSerializationInfo::GetBool(const QString &key, bool def) const
{
    const int i = IndexOf(key);
    return i < 0 ? def : m_values[i] == QLatin1String("true");
}

qint32 CSerializationInfo::GetInt(const QString &key, qint32 def) const
{
    const int i = IndexOf(key);
    return i < 0 ? def : m_values[i].toInt();
}

qint64 CSerializationInfo::GetInt64(const QString &key, qint64 def) const
{
    const int i = IndexOf(key);
    return i < 0 ? def : m_values[i].toLongLong();
}

quint32 CSerializationInfo::GetULong(const QString &key, quint32 def) const
{
    const int i = IndexOf(key);
    return i < 0 ? def : m_values[i].toUInt();
}

quint8 CSerializationInfo::GetByte(const QString &key, quint8 def) const
{
    const int i = IndexOf(key);
    return i < 0 ? def : quint8(m_values[i].toInt() & 0xff);
}

double CSerializationInfo::GetDouble(const QString &key, double def) const
{
    const int i = IndexOf(key);
    return i < 0 ? def : m_values[i].toDouble();
}

float CSerializationInfo::GetFloat(const QString &key, float def) const
{
    const int i = IndexOf(key);
    return i < 0 ? def : float(m_values[i].toDouble());
}

void CSerializationInfo::GetAll(QList<QPair<QString, QString>> &list) const
{
    for (int i = 0; i < m_keys.size(); ++i)
        list.append(qMakePair(m_keys[i], Unescape(m_values[i])));
}

QString CSerializationInfo::GetValueAt(int index) const
{
    return index >= 0 && index < m_values.size() ? Unescape(m_values[index]) : QString();
}

namespace {

// The characters a value escapes and their references. The ampersand is
// escaped first and unescaped last, so no reference is read twice.
const struct {
    char plain;
    const char *reference;
} kValueEscapes[] = {
    {'&', "&amp;"},
    {'"', "&quot;"},
    {'<', "&lt;"},
    {'>', "&gt;"},
};

} // namespace

QString CSerializationInfo::Escape(const QString &text)
{
    QString s = text;
    for (const auto &e : kValueEscapes)
        s.replace(QLatin1Char(e.plain), QLatin1String(e.reference));
    return s;
}

QString CSerializationInfo::Unescape(const QString &text)
{
    QString s = text;
    for (auto e = std::rbegin(kValueEscapes); e != std::rend(kValueEscapes); ++e)
        s.replace(QLatin1String(e->reference), QString(QLatin1Char(e->plain)));
    return s;
}

void CSerializationInfo::WriteValues(QString &out) const
{
    // Plain concatenation: a "%1" inside a key or value must stay literal.
    const QString indent(qMax(m_depth, 0), QLatin1Char('\t'));
    for (int i = 0; i < m_keys.size(); ++i) {
        out += indent;
        out += QLatin1Char('<');
        out += m_keys[i];
        out += QLatin1Char('>');
        out += m_values[i];
        out += QLatin1String("</");
        out += m_keys[i];
        out += QLatin1Char('>');
        out += kLineEnd;
    }
}

void CXmlSerializer::WriteNode(const CSerializationInfo *node, QString &out)
{
    for (; node; node = node->PeekSibling()) {
        const QString indent(qMax(node->GetDepth(), 0), QLatin1Char('\t'));
        const CSerializationInfo *child = node->PeekChild();
        if (child) {
            out += indent + QLatin1Char('<') + node->m_name + QLatin1Char('>') + kLineEnd;
            WriteNode(child, out);
        }
        node->WriteValues(out);
        if (child)
            out += indent + QLatin1String("</") + node->m_name + QLatin1Char('>') + kLineEnd;
    }
}

QString CXmlSerializer::ToText(const ISerializable &obj)
{
    CSerializationInfo root;
    obj.Serialize(&root);
    QString out = kDeclaration;
    WriteNode(&root, out);
    return out;
}

QByteArray CXmlSerializer::ToUtf8(const ISerializable &obj)
{
    return ToText(obj).toUtf8();
}

QString CXmlSerializer::ToFile(const QString &path, const ISerializable &obj)
{
    const QString text = ToText(obj);
    QFile file(path);
    if (file.open(QIODevice::ReadWrite)) {
        file.resize(0);
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        stream << text;
        stream.flush();
    }
    return text;
}

void CXmlSerializer::ReadNode(const QDomNode &start, CSerializationInfo *t, int level)
{
    if (level > kMaxReadDepth)
        throw std::runtime_error("document nested too deeply");
    // Siblings are walked in a loop; only nesting recurses.
    QDomNode n = start;
    for (;;) {
        if (n.nodeType() == QDomNode::TextNode) {
            // Text ends its run: what follows it in the same element is not read.
            t->AddString(n.parentNode().nodeName(), n.nodeValue());
            return;
        }
        const QDomNode c = n.firstChild();
        if (c.isNull())
            t->AddString(n.nodeName(), QString());
        else if (c.nodeType() == QDomNode::TextNode)
            ReadNode(c, t, level);
        else {
            t->SetName(n.nodeName());
            ReadNode(c, t->GetChild(), level + 1);
        }
        const QDomNode s = n.nextSibling();
        if (s.isNull())
            return;
        const QDomNode d = s.firstChild();
        if (!d.isNull() && d.nodeType() != QDomNode::TextNode)
            t = t->GetSibling();
        n = s;
    }
}

int CXmlSerializer::FromText(const QString &text, ISerializable &obj)
{
    CXML xml;
    if (!xml.LoadText(text))
        return 0;
    try {
        CSerializationInfo root;
        const QDomElement rootElement = xml.GetRoot();
        if (!rootElement.isNull())
            ReadNode(rootElement, &root, 0);
        obj.Deserialize(&root);
    } catch (...) {
        return 0;
    }
    return 1;
}

int CXmlSerializer::FromFile(const QString &path, ISerializable &obj, QIODevice::OpenMode mode)
{
    QFile file(path);
    if (!file.open(mode | QIODevice::Text))
        return 0;
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty())
        return 0;
    return FromText(QString::fromUtf8(bytes), obj);
}

int CXmlSerializer::FromFile(const QString &path, ISerializable &obj)
{
    return FromFile(path, obj, QIODevice::ReadWrite);
}
