// Qt values in gtest messages as text, not bytes.
#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <ostream>

// gtest finds these overloads by argument type, so they must stay in the global namespace with the
// Qt classes. A failed check then prints QPointF(3, 4) as (3, 4).
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}
inline void PrintTo(const QPointF &p, std::ostream *os) { *os << '(' << p.x() << ", " << p.y() << ')'; }
inline void PrintTo(const QColor &c, std::ostream *os)
{
    *os << "rgba(" << c.red() << ',' << c.green() << ',' << c.blue() << ',' << c.alpha() << ')';
}
