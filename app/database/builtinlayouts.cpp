#include "builtinlayouts_p.h"

#include <QRect>
#include <QVector>

namespace Database {

namespace {

struct Custom {
    int code;
    const char *name;
    int rows, cols;
    // x, y, width, height per view, in view order.
    QVector<QRect> views;
};

const QVector<Custom> &customLayouts()
{
    static const QVector<Custom> table = {
        {10008, "VIEW CUSTOM_1", 3, 3,
         {{0, 0, 2, 2}, {2, 0, 1, 1}, {2, 1, 1, 1}, {0, 2, 1, 1}, {1, 2, 1, 1}, {2, 2, 1, 1}}},
        {10009, "VIEW CUSTOM_2", 4, 4,
         {{0, 0, 3, 3}, {3, 0, 1, 1}, {3, 1, 1, 1}, {3, 2, 1, 1}, {0, 3, 1, 1}, {1, 3, 1, 1},
          {2, 3, 1, 1}, {3, 3, 1, 1}}},
        {10010, "VIEW CUSTOM_3", 5, 5,
         {{0, 0, 4, 4}, {4, 0, 1, 1}, {4, 1, 1, 1}, {4, 2, 1, 1}, {4, 3, 1, 1}, {0, 4, 1, 1},
          {1, 4, 1, 1}, {2, 4, 1, 1}, {3, 4, 1, 1}, {4, 4, 1, 1}}},
        {10011, "VIEW CUSTOM_4", 5, 5,
         {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {3, 0, 1, 1}, {4, 0, 1, 1}, {0, 1, 1, 1},
          {1, 1, 3, 3}, {4, 1, 1, 1}, {0, 2, 1, 1}, {4, 2, 1, 1}, {0, 3, 1, 1}, {4, 3, 1, 1},
          {0, 4, 1, 1}, {1, 4, 1, 1}, {2, 4, 1, 1}, {3, 4, 1, 1}, {4, 4, 1, 1}}},
        {10012, "VIEW CUSTOM_5", 5, 5,
         {{0, 0, 3, 3}, {3, 0, 1, 1}, {4, 0, 1, 1}, {3, 1, 1, 1}, {4, 1, 1, 1}, {3, 2, 1, 1},
          {4, 2, 1, 1}, {0, 3, 1, 1}, {1, 3, 1, 1}, {2, 3, 1, 1}, {3, 3, 1, 1}, {4, 3, 1, 1},
          {0, 4, 1, 1}, {1, 4, 1, 1}, {2, 4, 1, 1}, {3, 4, 1, 1}, {4, 4, 1, 1}}},
        {10013, "VIEW CUSTOM_6", 5, 5,
         {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {3, 0, 1, 1}, {4, 0, 1, 1}, {0, 1, 1, 1},
          {1, 1, 1, 1}, {2, 1, 1, 1}, {3, 1, 1, 1}, {4, 1, 1, 1}, {0, 2, 1, 1}, {1, 2, 1, 1},
          {2, 2, 1, 1}, {3, 2, 1, 1}, {4, 2, 1, 1}, {0, 3, 1, 1}, {1, 3, 1, 1}, {2, 3, 1, 1},
          {0, 4, 1, 1}, {1, 4, 1, 1}, {2, 4, 1, 1}, {3, 3, 2, 2}}},
        {10014, "VIEW CUSTOM_7", 4, 4,
         {{0, 0, 2, 2}, {2, 0, 1, 1}, {3, 0, 1, 1}, {2, 1, 1, 1}, {3, 1, 1, 1}, {0, 2, 1, 1},
          {1, 2, 1, 1}, {2, 2, 1, 1}, {3, 2, 1, 1}, {0, 3, 1, 1}, {1, 3, 1, 1}, {2, 3, 1, 1},
          {3, 3, 1, 1}}},
        {10015, "VIEW CUSTOM_8", 4, 4,
         {{0, 0, 2, 2}, {2, 0, 2, 2}, {0, 2, 1, 1}, {1, 2, 1, 1}, {2, 2, 1, 1}, {3, 2, 1, 1},
          {0, 3, 1, 1}, {1, 3, 1, 1}, {2, 3, 1, 1}, {3, 3, 1, 1}}},
        {10016, "VIEW CUSTOM_9", 4, 4,
         {{0, 0, 2, 2}, {2, 0, 2, 2}, {2, 2, 1, 1}, {3, 2, 1, 1}, {0, 2, 2, 2}, {2, 3, 1, 1},
          {3, 3, 1, 1}}},
    };
    return table;
}

QString layoutXml(const QString &name, int code, int rows, int cols, const QVector<QRect> &views)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    xml += QStringLiteral("<Layout Name = \"%1\" ViewLayout = \"%2\" NumberOfView = \"%3\" "
                          "RowCount = \"%4\" ColCount = \"%5\">")
               .arg(name)
               .arg(code)
               .arg(views.size())
               .arg(rows)
               .arg(cols);
    for (int i = 0; i < views.size(); ++i) {
        const QRect &r = views[i];
        xml += QStringLiteral("<View Index = \"%1\" Rect = \"%2, %3, %4, %5\"/>")
                   .arg(i)
                   .arg(r.x())
                   .arg(r.y())
                   .arg(r.width())
                   .arg(r.height());
    }
    xml += QStringLiteral("</Layout>");
    return xml;
}

} // namespace

TySpLayoutInfo builtinLayout(int code)
{
    QString name;
    int rows = 0, cols = 0;
    QVector<QRect> views;
    if (code >= kFirstBuiltinLayout && code <= kFirstBuiltinLayout + 7) {
        const int n = code - kFirstBuiltinLayout + 1;
        name = QStringLiteral("VIEW %1X%1").arg(n);
        rows = cols = n;
        for (int k = 0; k < n * n; ++k)
            views.append(QRect(k % n, k / n, 1, 1));
    } else {
        for (const Custom &c : customLayouts()) {
            if (c.code == code) {
                name = QLatin1String(c.name);
                rows = c.rows;
                cols = c.cols;
                views = c.views;
            }
        }
        if (name.isEmpty())
            return {};
    }
    TySpLayoutInfo l(new LAYOUT_STRUCT);
    l->view_layout = code;
    l->layout_name = name;
    l->layout_xml = layoutXml(name, code, rows, cols, views);
    return l;
}

} // namespace Database
