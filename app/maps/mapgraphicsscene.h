// The scene of a map window's view: the map picture, the view's overlays and
// every part of every map item, each a top-level item (so a hit test finds a
// part and the item owning it answers containsGraphicsItem). Stacking, from
// the bottom: item and background 0.1, label 0.1, badge 0.2, range 0.4, icon 0.5.
#pragma once

#include <QGraphicsScene>

class MapGraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    // owner is the view the scene is made for, also its Qt parent.
    explicit MapGraphicsScene(QObject *owner);
    QObject *owner() const { return m_owner; }

private:
    QObject *m_owner;
};
