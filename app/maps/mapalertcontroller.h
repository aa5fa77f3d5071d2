// The quick views of one map view: an alert of a camera on the map opens one
// beside its item for the alert's seconds, selecting a camera item in view
// mode does the same, and the menu opens one of its own or the "Multi View"
// window. At most one alert or selection quick view per item; they go with
// the map. The view owns one.
#pragma once

#include "mapmetatypes.h"

#include <config/deviceevent.h>
#include <database/records.h>
#include <devices/deviceinfo.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QString>

class IQuickView;
class MapViewHost;

class MapAlertController : public QObject
{
    Q_OBJECT

public:
    explicit MapAlertController(MapViewHost *view);
    ~MapAlertController() override;

    int quickViewCount() const;
    // The alert or selection quick view of an item; null when none is open.
    QSharedPointer<IQuickView> quickView(const QString &itemKey) const;
    // The map went: its alert and selection quick views close.
    void dropQuickViews();
    // A video channel the logged-in user may watch live now.
    bool mayWatch(const TySpDeviceInfo &device) const;

public slots:
    void sltEventOccur(QString sKey, VKDEVICE_EVENT_INFO_T evt);
    void sltSelectMapItem(tySpMapItem spMapItem);
    void sltQuickViewClose();
    void sltActQuickView();
    void sltActMultiView();

private:
    // Where an item's quick view opens on the screen: 25 screen pixels right
    // of and below the item's (or its cluster's) anchor.
    QPoint quickViewPosition(const QString &itemKey) const;
    // An alert or selection quick view, shown for seconds at at; null when
    // the main window makes none or the user may not watch the device.
    QSharedPointer<IQuickView> makeQuickView(const TySpDeviceInfo &device, const QString &itemKey, int seconds,
                                             const QPoint &at);
    // The registered device of a camera item; null for other items.
    TySpDeviceInfo selectedCameraDevice(const QString &key) const;

    MapViewHost *m_view;
    mutable QRecursiveMutex m_quickViewMutex;
    QMap<QString, QSharedPointer<IQuickView>> m_quickViews;
    // Quick views from the menu: not tied to an item, each until it closes.
    QList<QSharedPointer<IQuickView>> m_menuQuickViews;
};
