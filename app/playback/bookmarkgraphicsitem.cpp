/*
 * Runs a bookmark marker's context menu, if it has one, with the menu-open flag raised meanwhile.
 */
#include "bookmarkgraphicsitem.h"

#include <widgets/panelseams.h>

#include <QGraphicsSceneContextMenuEvent>

void BookmarkGraphicsItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    m_menuOpen = true;
    if (m_contextMenu)
        ORVALITEV2::seams::execMenu(m_contextMenu, event->screenPos());
    m_menuOpen = false;
}
