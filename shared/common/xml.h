// A DOM document with look-up helpers, for code that walks whole XML files
// (model list, branding, preferences, favourites, layouts).
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QString>
#include <string>

class CXML
{
public:
    CXML() = default;
    virtual ~CXML() = default;

    // Parses the file; false (previous root kept) when unreadable or malformed.
    bool LoadFile(const QString &path);
    // Parses the text; false (previous root kept) when malformed.
    bool LoadText(const QString &text);
    // As above for NUL-terminated UTF-8 or UTF-16 text; null counts as malformed.
    bool LoadText(const char *utf8);
    bool LoadText(const char16_t *utf16);

    // The document's first element, null when nothing is loaded.
    QDomElement GetRoot() const { return m_root; }
    // Drops the document and the root.
    void Clear();

    // The first element with tag in document order, a null node when none.
    QDomNode FindElement(const QString &tag) const;
    QDomNodeList ElementsByTagName(const QString &tag) const;
    // The document serialised with an indent of one space.
    QString ToString() const;

    // The first direct child of parent named name; filter "attr=value" (or
    // "attr", meaning an empty value) also requires that attribute value.
    static QDomNode FindNode(const QDomNode *parent, const QString &name,
                             const QString &filter = QString());
    // The text of the child FindNode finds, empty when none.
    static QString GetNodeText(const QDomNode *parent, const QString &name,
                               const QString &filter = QString());
    // The attribute of node, def when node is null or lacks it.
    static QString GetAttribute(const QDomNode *node, const QString &name,
                                const QString &def = QString());
    static std::string GetAttributeStd(const QDomNode *node, const QString &name);
    static QString GetNodeName(const QDomNode &node);
    static QString GetNodeValue(const QDomNode &node);

    // "true" or "on" in any letter case.
    static bool ToBool(const QString &text);
    // Decimal value, 0 when not a number.
    static int ToInt(const QString &text);
    // The escaping of CSerializationInfo::Escape.
    static QString Escape(const QString &text);
    // The DOM serialiser's escaping of a text node (attribute false) or an
    // attribute value, for XML written by hand in the DOM's own form.
    static QString DomEscape(const QString &text, bool attribute);

private:
    bool Adopt(QDomDocument &doc);

    QDomDocument m_doc;
    QDomElement m_root;
};
