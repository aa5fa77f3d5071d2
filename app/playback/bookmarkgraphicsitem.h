// A bookmark's marker on the timeline: the stored bookmark's time, index
// and name, and the context menu the timeline gives it.
#pragma once

#include <QGraphicsPixmapItem>
#include <QString>

class QMenu;

class BookmarkGraphicsItem : public QGraphicsPixmapItem
{
public:
    BookmarkGraphicsItem() = default;
    BookmarkGraphicsItem(const QString &name, quint64 time, int bookmarkIndex)
        : m_time(time), m_bookmarkIndex(bookmarkIndex), m_name(name)
    {
    }

    void setContextMenu(QMenu *menu) { m_contextMenu = menu; }
    QMenu *contextMenu() const { return m_contextMenu; }
    // True while the context menu runs.
    bool isMenuOpen() const { return m_menuOpen; }
    quint64 time() const { return m_time; }
    void setTime(quint64 time) { m_time = time; }
    // The row's index in the bookmark table.
    int bookmarkIndex() const { return m_bookmarkIndex; }
    void setBookmarkIndex(int index) { m_bookmarkIndex = index; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;

private:
    QMenu *m_contextMenu = nullptr;
    bool m_menuOpen = false;
    quint64 m_time = 0;
    int m_bookmarkIndex = 0;
    QString m_name;
};
