// Reading a month calendar's day grid as the user sees it: where a cell
// is, the text and colour it shows, and a point below the table.
#pragma once

#include <playback/ovcalendar.h>

#include <QTest>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

namespace calendarcells {

inline QTextTable *gridTable(OvCalendar &calendar)
{
    const QList<QTextFrame *> frames = calendar.grid()->document()->rootFrame()->childFrames();
    return frames.isEmpty() ? nullptr : qobject_cast<QTextTable *>(frames.first());
}

// The centre of the cell at index (row * 7 + column), in the grid's viewport.
inline QPoint centre(OvCalendar &calendar, int index)
{
    QTextTable *table = gridTable(calendar);
    if (!table || index < 0 || index >= OvCalendar::kCells)
        return QPoint(-1, -1);
    const QTextCursor cursor = table->cellAt(index / 7, index % 7).firstCursorPosition();
    return calendar.grid()->cursorRect(cursor).center();
}

inline QTextCharFormat format(OvCalendar &calendar, int index)
{
    QTextTable *table = gridTable(calendar);
    if (!table || index < 0 || index >= OvCalendar::kCells)
        return QTextCharFormat();
    const QTextBlock block = table->cellAt(index / 7, index % 7).firstCursorPosition().block();
    return block.begin().fragment().charFormat();
}

inline QString text(OvCalendar &calendar, int index)
{
    QTextTable *table = gridTable(calendar);
    return table && index >= 0 && index < OvCalendar::kCells ? table->cellAt(index / 7, index % 7).firstCursorPosition().block().text() : QString();
}

inline QColor colour(OvCalendar &calendar, int index)
{
    return format(calendar, index).foreground().color();
}

// A point under the last row of the table.
inline QPoint belowTable(OvCalendar &calendar)
{
    QTextCursor end(calendar.grid()->document());
    end.movePosition(QTextCursor::End);
    const QRect last = calendar.grid()->cursorRect(gridTable(calendar)->cellAt(5, 3).firstCursorPosition());
    QPoint p = calendar.grid()->cursorRect(end).center();
    if (p.y() <= last.bottom() + 2)
        p.setY(last.bottom() + 12);
    return p;
}

// A double click as the window system delivers it: press, release, the
// double click, release.
inline void doubleClick(QWidget *widget, const QPoint &pos)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, pos);
}

} // namespace calendarcells
