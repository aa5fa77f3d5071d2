#include "customlayout.h"

#include <common/xml.h>

#include <QDomElement>

struct CDefaultLayoutRow {
    const char *name;
    int id;
    int rows;
    int cols;
    // x, y, width, height per view, in cells; empty for the square grids.
    QList<QRectF> rects;
};

namespace {

QList<QRectF> Rects(std::initializer_list<int> xywh)
{
    QList<QRectF> list;
    const int *v = xywh.begin();
    for (size_t i = 0; i + 3 < xywh.size(); i += 4)
        list.append(QRectF(v[i], v[i + 1], v[i + 2], v[i + 3]));
    return list;
}

const QList<CDefaultLayoutRow> &DefaultLayouts()
{
    static const QList<CDefaultLayoutRow> table = [] {
        QList<CDefaultLayoutRow> t;
        static const char *const squares[] = {"VIEW 1X1", "VIEW 2X2", "VIEW 3X3", "VIEW 4X4",
                                              "VIEW 5X5", "VIEW 6X6", "VIEW 7X7", "VIEW 8X8"};
        for (int n = 1; n <= 8; ++n) {
            QList<QRectF> rects;
            for (int k = 0; k < n * n; ++k)
                rects.append(QRectF(k % n, k / n, 1, 1));
            t.append({squares[n - 1], 10000 + n - 1, n, n, rects});
        }
        t.append({"VIEW CUSTOM_1", 10008, 3, 3,
                  Rects({0,0,2,2, 2,0,1,1, 2,1,1,1, 0,2,1,1, 1,2,1,1, 2,2,1,1})});
        t.append({"VIEW CUSTOM_2", 10009, 4, 4,
                  Rects({0,0,3,3, 3,0,1,1, 3,1,1,1, 3,2,1,1, 0,3,1,1, 1,3,1,1, 2,3,1,1, 3,3,1,1})});
        t.append({"VIEW CUSTOM_3", 10010, 5, 5,
                  Rects({0,0,4,4, 4,0,1,1, 4,1,1,1, 4,2,1,1, 4,3,1,1, 0,4,1,1, 1,4,1,1, 2,4,1,1,
                         3,4,1,1, 4,4,1,1})});
        t.append({"VIEW CUSTOM_4", 10011, 5, 5,
                  Rects({0,0,1,1, 1,0,1,1, 2,0,1,1, 3,0,1,1, 4,0,1,1, 0,1,1,1, 1,1,3,3, 4,1,1,1,
                         0,2,1,1, 4,2,1,1, 0,3,1,1, 4,3,1,1, 0,4,1,1, 1,4,1,1, 2,4,1,1, 3,4,1,1,
                         4,4,1,1})});
        t.append({"VIEW CUSTOM_5", 10012, 5, 5,
                  Rects({0,0,3,3, 3,0,1,1, 4,0,1,1, 3,1,1,1, 4,1,1,1, 3,2,1,1, 4,2,1,1, 0,3,1,1,
                         1,3,1,1, 2,3,1,1, 3,3,1,1, 4,3,1,1, 0,4,1,1, 1,4,1,1, 2,4,1,1, 3,4,1,1,
                         4,4,1,1})});
        t.append({"VIEW CUSTOM_6", 10013, 5, 5,
                  Rects({0,0,1,1, 1,0,1,1, 2,0,1,1, 3,0,1,1, 4,0,1,1, 0,1,1,1, 1,1,1,1, 2,1,1,1,
                         3,1,1,1, 4,1,1,1, 0,2,1,1, 1,2,1,1, 2,2,1,1, 3,2,1,1, 4,2,1,1, 0,3,1,1,
                         1,3,1,1, 2,3,1,1, 0,4,1,1, 1,4,1,1, 2,4,1,1, 3,3,2,2})});
        t.append({"VIEW CUSTOM_7", 10014, 4, 4,
                  Rects({0,0,2,2, 2,0,1,1, 3,0,1,1, 2,1,1,1, 3,1,1,1, 0,2,1,1, 1,2,1,1, 2,2,1,1,
                         3,2,1,1, 0,3,1,1, 1,3,1,1, 2,3,1,1, 3,3,1,1})});
        t.append({"VIEW CUSTOM_8", 10015, 4, 4,
                  Rects({0,0,2,2, 2,0,2,2, 0,2,1,1, 1,2,1,1, 2,2,1,1, 3,2,1,1, 0,3,1,1, 1,3,1,1,
                         2,3,1,1, 3,3,1,1})});
        t.append({"VIEW CUSTOM_9", 10016, 4, 4,
                  Rects({0,0,2,2, 2,0,2,2, 2,2,1,1, 3,2,1,1, 0,2,2,2, 2,3,1,1, 3,3,1,1})});
        return t;
    }();
    return table;
}

} // namespace

CLayoutItem::CLayoutItem(const QString &xml)
{
    FromXml(xml);
}

CLayoutItem::CLayoutItem(const CDefaultLayoutRow &row)
{
    AssignDefault(row);
}

void CLayoutItem::AssignDefault(const CDefaultLayoutRow &row)
{
    views.clear();
    Name = QString::fromLatin1(row.name);
    ViewLayout = row.id;
    NumberOfView = row.rects.size();
    for (int i = 0; i < row.rects.size(); ++i)
        views.insert(i, row.rects.at(i));
    RowCount = row.rows;
    ColCount = row.cols;
    LayoutIndex = 0;
    UniqueKey.clear();
}

QString CLayoutItem::ToXml(bool withDeclaration) const
{
    QString xml;
    if (withDeclaration)
        xml += QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    xml += QStringLiteral("<Layout Name = \"%1\" ViewLayout = \"%2\" NumberOfView = \"%3\" "
                          "RowCount = \"%4\" ColCount = \"%5\">")
               .arg(CXML::Escape(Name))
               .arg(ViewLayout)
               .arg(NumberOfView)
               .arg(RowCount)
               .arg(ColCount);
    for (auto it = views.cbegin(); it != views.cend(); ++it) {
        const QRectF &r = it.value();
        xml += QStringLiteral("<View Index = \"%1\" Rect = \"%2, %3, %4, %5\"/>")
                   .arg(it.key())
                   .arg(qint64(r.x()))
                   .arg(qint64(r.y()))
                   .arg(qint64(r.width()))
                   .arg(qint64(r.height()));
    }
    xml += QStringLiteral("</Layout>");
    return xml;
}

bool CLayoutItem::FromXml(const QString &xml)
{
    CXML doc;
    if (!doc.LoadText(xml))
        return false;
    return FromXml(doc.GetRoot());
}

bool CLayoutItem::FromXml(const QDomElement &element)
{
    if (element.isNull() || element.tagName() != QLatin1String("Layout"))
        return false;
    const QDomNode node = element;
    Name = CXML::GetAttribute(&node, QStringLiteral("Name"), QString());
    ViewLayout = CXML::GetAttribute(&node, QStringLiteral("ViewLayout"), QStringLiteral("0")).toInt();
    NumberOfView = CXML::GetAttribute(&node, QStringLiteral("NumberOfView"), QStringLiteral("0")).toLongLong();
    RowCount = CXML::GetAttribute(&node, QStringLiteral("RowCount"), QStringLiteral("0")).toInt();
    ColCount = CXML::GetAttribute(&node, QStringLiteral("ColCount"), QStringLiteral("0")).toInt();
    DwellTime = CXML::GetAttribute(&node, QStringLiteral("DwellTime"), QStringLiteral("5")).toInt();
    if (!element.hasChildNodes())
        return false;
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (!n.isElement() || n.toElement().tagName() != QLatin1String("View"))
            continue;
        const int index = CXML::GetAttribute(&n, QStringLiteral("Index"), QString()).toInt();
        const QStringList parts = CXML::GetAttribute(&n, QStringLiteral("Rect"), QString())
                                      .split(QLatin1Char(','));
        if (parts.size() != 4)
            continue;
        views.insert(index, QRectF(parts.at(0).trimmed().toInt(), parts.at(1).trimmed().toInt(),
                                   parts.at(2).trimmed().toInt(), parts.at(3).trimmed().toInt()));
    }
    return true;
}

CCustomLayout::CCustomLayout(const QList<CStoredLayoutRow> &rows)
{
    Load(rows);
}

void CCustomLayout::Assign(const CCustomLayout &other)
{
    if (&other != this)
        m_layouts = other.m_layouts;
}

void CCustomLayout::Load(const QList<CStoredLayoutRow> &rows)
{
    m_layouts.clear();
    for (const CStoredLayoutRow &row : rows) {
        CLayoutItem item;
        item.FromXml(row.layoutXml);
        item.LayoutIndex = qint32(row.layoutIndex);
        // The row's stored key, so FindLayout finds stored layouts.
        item.UniqueKey = row.uniqueKey;
        m_layouts.insert(row.viewLayout, item);
    }
}

void CCustomLayout::Clear()
{
    m_layouts.clear();
}

void CCustomLayout::InitDefaultLayouts()
{
    for (const CDefaultLayoutRow &row : DefaultLayouts())
        m_layouts.insert(row.id, CLayoutItem(row));
}

int CCustomLayout::NextFreeId() const
{
    // Ids below 1 (a damaged stored row) do not interrupt the run of user ids.
    int candidate = 1;
    for (auto it = m_layouts.lowerBound(1); it != m_layouts.cend(); ++it) {
        if (it.key() != candidate)
            break;
        ++candidate;
    }
    return candidate < kFirstBuiltinId ? candidate : 0;
}

int CCustomLayout::AddLayout(CLayoutItem &item)
{
    const int id = NextFreeId();
    if (id == 0)
        return 0;
    item.ViewLayout = id;
    m_layouts.insert(id, item);
    return id;
}

void CCustomLayout::SetLayout(int id, const CLayoutItem &item)
{
    m_layouts.insert(id, item);
}

void CCustomLayout::RemoveLayout(int id)
{
    m_layouts.remove(id);
}

bool CCustomLayout::GetLayout(int id, CLayoutItem &item) const
{
    auto it = m_layouts.constFind(id);
    if (it == m_layouts.cend())
        return false;
    item = it.value();
    return true;
}

bool CCustomLayout::FindLayout(const QString &uniqueKey, CLayoutItem &item) const
{
    for (auto it = m_layouts.cbegin(); it != m_layouts.cend(); ++it) {
        if (it.value().UniqueKey == uniqueKey) {
            item = it.value();
            return true;
        }
    }
    return false;
}

bool CCustomLayout::GetLayoutXml(int id, QString &xml) const
{
    auto it = m_layouts.constFind(id);
    if (it == m_layouts.cend())
        return false;
    xml = it.value().ToXml(true);
    return true;
}
