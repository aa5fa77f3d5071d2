// The two access modes of one map view and the input between them: view
// mode pans (a rubber band with Ctrl), edit mode moves items, and leaving
// edit mode stores every item's position and look. The pointer is held
// inside the view while a button drags. The view owns one.
#pragma once

#include "mapitemdescription.h"
#include "mapmetatypes.h"

#include <QGraphicsView>
#include <QHash>
#include <QMutex>
#include <QString>

class MapViewHost;
class QKeyEvent;
class QMouseEvent;

class MapEditController
{
public:
    explicit MapEditController(MapViewHost *view);

    int accessMode() const { return m_accessMode; }
    void applyAccessMode(int mode);
    void setItemsMovable(bool movable);
    // While a drag holds the pointer inside the view, selections are not
    // taken.
    bool cursorClamped() const { return m_cursorClamped; }

    // The input the view hands over before its own handling. keyEvent
    // always lets it go on; mousePress and mouseMove answer false for an
    // event that must go no further.
    void keyEvent(QKeyEvent *event, bool pressed);
    bool mousePress(QMouseEvent *event);
    bool mouseMove(QMouseEvent *event);
    void mouseRelease();

    // The look read ahead for the record's key, when read from the record's
    // very text and type; the entry goes either way.
    bool takePrimedLook(const tySpMapItem &record, MapDescription::ItemLook &look);
    void clearPrimedLooks();

private:
    void setDragAndMovable(QGraphicsView::DragMode mode);
    // Leaving edit mode: every item's description is written back and
    // stored in one transaction while the clusters are made.
    void storeItems();

    MapViewHost *m_view;
    int m_accessMode = eMapAccessView;
    bool m_ctrlHeld = false;
    bool m_mouseDown = false;
    bool m_pressOnMiniMap = false;
    bool m_cursorClamped = false;
    // Looks of the descriptions just stored, read beside their writing: the
    // records come back from the hub one by one, and parsing each again on
    // the way in was most of the time leaving edit mode took.
    struct PrimedLook {
        QString text;
        int type = 0;
        MapDescription::ItemLook look;
    };
    QMutex m_primedLock;
    QHash<QString, PrimedLook> m_primedLooks;
};
