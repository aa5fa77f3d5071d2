// Screen layouts: a grid of RowCount x ColCount cells with views placed on
// whole cells, the set of layouts keyed by layout id, and the 17 built-in
// layouts (ids 10000 to 10016; user layouts take 1 to 9999).
#pragma once

#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>

class QDomElement;

// One row of the stored layout table, as the configuration database reads it.
struct CStoredLayoutRow {
    QString uniqueKey;
    QString key;
    qint64 layoutIndex = 0;
    qint32 viewLayout = 0;
    QString layoutName;
    QString layoutXml;
};

// One entry of the built-in layout table.
struct CDefaultLayoutRow;

class CLayoutItem
{
public:
    static constexpr int kEmptyViewLayout = 10007;

    CLayoutItem() = default;
    explicit CLayoutItem(const QString &xml);
    explicit CLayoutItem(const CDefaultLayoutRow &row);

    void AssignDefault(const CDefaultLayoutRow &row);
    // The layout XML, one line; withDeclaration puts the XML declaration first.
    QString ToXml(bool withDeclaration = true) const;
    // Reads a "Layout" element; false on a parse failure, another tag or an
    // element without children.
    bool FromXml(const QString &xml);
    bool FromXml(const QDomElement &element);

    QString Name;
    qint32 ViewLayout = kEmptyViewLayout;
    qint64 NumberOfView = 0;
    QMap<qint32, QRectF> views;
    qint32 RowCount = 0;
    qint32 ColCount = 0;
    qint32 LayoutIndex = 0;
    qint32 DwellTime = 5;
    QString UniqueKey;
};

class CCustomLayout
{
public:
    static constexpr int kFirstBuiltinId = 10000;
    static constexpr int kLastBuiltinId = 10016;

    CCustomLayout() = default;
    explicit CCustomLayout(const QList<CStoredLayoutRow> &rows);
    virtual ~CCustomLayout() = default;
    CCustomLayout(const CCustomLayout &) = default;
    CCustomLayout &operator=(const CCustomLayout &) = default;

    // Replaces every layout by copies of other's.
    virtual void Assign(const CCustomLayout &other);

    // Replaces every layout by the stored rows, each under its view_layout.
    void Load(const QList<CStoredLayoutRow> &rows);
    void Clear();
    // Stores each built-in layout under its id; other layouts stay.
    void InitDefaultLayouts();
    // Stores item under the smallest free user id (written into its
    // ViewLayout) and returns that id; 0, storing nothing, when 1 to 9999 are taken.
    int AddLayout(CLayoutItem &item);
    void SetLayout(int id, const CLayoutItem &item);
    void RemoveLayout(int id);
    bool GetLayout(int id, CLayoutItem &item) const;
    bool FindLayout(const QString &uniqueKey, CLayoutItem &item) const;
    bool GetLayoutXml(int id, QString &xml) const;
    // The smallest user id (1 to 9999) not in use; 0 when none is free.
    int NextFreeId() const;

    int GetCount() const { return m_layouts.size(); }
    QList<int> GetIds() const { return m_layouts.keys(); }

private:
    QMap<qint32, CLayoutItem> m_layouts;
};
