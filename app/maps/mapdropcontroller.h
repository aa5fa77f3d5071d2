// What one map view does with a drop from the side-panel trees: in edit
// mode devices become camera items and maps link items where they land; in
// view mode dropped maps open in the window. The view owns one.
#pragma once

#include <database/records.h>
#include <devices/deviceinfo.h>

#include <QList>
#include <QPoint>
#include <QPointF>

class MapViewHost;
class QMimeData;
class QObject;

class MapDropController
{
public:
    // Drops closer than this to the picture's right or bottom edge land at its origin.
    static constexpr int kDropMargin = 36;

    explicit MapDropController(MapViewHost *view);

    // A drop that came from source (a tree of this program) at a viewport
    // point; false for sources it ignores.
    bool dropFrom(QObject *source, const QMimeData *data, const QPoint &viewPos);

private:
    QPointF dropPoint(const QPoint &viewPos) const;
    QPointF clampToScene(const QPointF &p) const;
    void dropDevices(const QPoint &viewPos, const QList<TySpDeviceInfo> &devices);
    void dropMaps(const QPoint &viewPos, QList<tySpMap> maps, const QList<tySpMapGroup> &groups);

    MapViewHost *m_view;
};
