// Parameter objects to and from the small XML dialect that both sides of the
// plug-in interface speak: objects fill a tree of CSerializationInfo nodes,
// CXmlSerializer renders the tree (CR LF lines, TAB indents) and parses it back.
#pragma once

#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

class CSerializationInfo;
class QDomNode;

class ISerializable
{
public:
    virtual ~ISerializable() = default;
    // Writes the object into info (usually: SetName, then fields on GetChild()).
    virtual void Serialize(CSerializationInfo *info) const = 0;
    // Reads the object back from info; missing keys keep the object's defaults.
    virtual void Deserialize(CSerializationInfo *info) = 0;
};

// One node of the tree: a name, ordered (key, escaped value) entries where
// keys may repeat (lists), an owned first child and an owned next sibling.
class CSerializationInfo
{
public:
    CSerializationInfo() = default;
    virtual ~CSerializationInfo();
    CSerializationInfo(const CSerializationInfo &) = delete;
    CSerializationInfo &operator=(const CSerializationInfo &) = delete;

    void SetName(const QString &name) { m_name = name; }
    QString GetName() const { return m_name; }
    int GetDepth() const { return m_depth; }

    // The first child, created (one level deeper) when absent.
    CSerializationInfo *GetChild();
    // The next sibling, created (same depth) when absent.
    CSerializationInfo *GetSibling();
    // The first child or next sibling, null when absent.
    CSerializationInfo *PeekChild() const { return m_child.get(); }
    CSerializationInfo *PeekSibling() const { return m_next.get(); }
    // The node this one is the first child of, null otherwise.
    CSerializationInfo *PeekParent() const { return m_parent; }
    CSerializationInfo *PeekPrevious() const { return m_previous; }

    // Adders append (key, escaped text of value) at the end of the entries.
    void AddString(const QString &key, const QString &value);
    void AddBool(const QString &key, bool value);
    void AddInt(const QString &key, qint32 value);
    void AddInt64(const QString &key, qint64 value);
    void AddULong(const QString &key, quint32 value);
    void AddByte(const QString &key, quint8 value);
    void AddDouble(const QString &key, double value);
    void AddFloat(const QString &key, float value);

    // Getters read the first entry with key; an absent key gives def, a
    // present but malformed value gives 0 (false), never def.
    QString GetString(const QString &key, const QString &def = QString()) const;
    bool GetBool(const QString &key, bool def = false) const;
    qint32 GetInt(const QString &key, qint32 def = 0) const;
    qint64 GetInt64(const QString &key, qint64 def = 0) const;
    quint32 GetULong(const QString &key, quint32 def = 0) const;
    quint8 GetByte(const QString &key, quint8 def = 0) const;
    double GetDouble(const QString &key, double def = 0) const;
    float GetFloat(const QString &key, float def = 0) const;

    // Position of the first entry with key, -1 when absent.
    int IndexOf(const QString &key) const;
    // Appends every (key, unescaped value) in insertion order.
    void GetAll(QList<QPair<QString, QString>> &list) const;
    // The keys in insertion order, repeats included.
    const QStringList &GetKeys() const { return m_keys; }
    // Unescaped value of the entry at index (see GetKeys), empty when out of range.
    QString GetValueAt(int index) const;

    // Replaces & " < > by their references (the apostrophe stays).
    static QString Escape(const QString &text);
    static QString Unescape(const QString &text);

private:
    friend class CXmlSerializer;
    void AddEscaped(const QString &key, const QString &escaped);
    // Renders this node's own entries, one line each, at this node's depth.
    void WriteValues(QString &out) const;

    QString m_name;
    QStringList m_keys;
    QStringList m_values;  // escaped
    std::unique_ptr<CSerializationInfo> m_child;
    std::unique_ptr<CSerializationInfo> m_next;
    CSerializationInfo *m_previous = nullptr;
    CSerializationInfo *m_parent = nullptr;
    qint32 m_depth = 0;
};

class CXmlSerializer
{
public:
    // The declaration line followed by the rendered tree of obj.
    static QString ToText(const ISerializable &obj);
    // ToText as UTF-8 bytes.
    static QByteArray ToUtf8(const ISerializable &obj);
    // Writes ToText(obj) to path as UTF-8 (truncating it) and returns the text.
    static QString ToFile(const QString &path, const ISerializable &obj);
    // 1 when text is well-formed and obj read it, 0 otherwise (obj untouched
    // when the text does not parse).
    static int FromText(const QString &text, ISerializable &obj);
    // Reads the whole file opened with mode (plus text mode); 0 when empty or unreadable.
    static int FromFile(const QString &path, ISerializable &obj, QIODevice::OpenMode mode);
    // As above, opened for reading and writing (a missing file is created).
    static int FromFile(const QString &path, ISerializable &obj);

    // Renders node, its children and its following siblings into out.
    static void WriteNode(const CSerializationInfo *node, QString &out);

private:
    static void ReadNode(const QDomNode &n, CSerializationInfo *t, int level);
};
