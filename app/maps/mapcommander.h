// The state holder and signal hub of one map window: its map, selection,
// modes and show flags, announced by signal, so the window's parts react to
// the commander instead of to each other. It passes on only the hub's changes
// that concern its own map, and makes and deletes the window's records.
//
// The commander has no Qt parent: its window creates and deletes it.
#pragma once

#include "mapmetatypes.h"

#include <config/deviceevent.h>
#include <config/globalconfig.h>
#include <database/records.h>
#include <devices/deviceinfo.h>

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QMutex>
#include <QReadWriteLock>
#include <QSet>
#include <QSizeF>
#include <QStringList>


class MapCommander : public QObject
{
    Q_OBJECT

public:
    // The hub whose map records the window shows; null for the process's hub.
    explicit MapCommander(QGlobalConfig *config = nullptr);
    ~MapCommander() override;

    // The hub the commander reads and writes.
    QGlobalConfig *config() const { return m_config; }

    // Clears, then holds the list with its first map as the window's map.
    // An empty list changes nothing.
    void assignMaps(const QList<tySpMap> &maps);
    void clearMap();
    // True from the clear assignMaps starts with until its sigAssignedMap
    // has been handled: a view cleared in between need not clear again.
    bool isSwitchingMap() const { return m_switchingMap; }
    tySpMap getMap() const;
    QList<tySpMap> getAssignedMaps() const;

    eMapAccessMode getAccessMode() const;
    void setAccessMode(eMapAccessMode mode);
    eMapViewMode getViewMode() const;
    eMapViewMode getPrevViewMode() const;
    void setViewMode(eMapViewMode mode);
    tySpMapItem getSelectedMapItem() const;
    void setSelectedMapItem(const tySpMapItem &item);
    bool isShowSide() const { return m_showSide; }
    bool isPrevShowSide() const { return m_prevShowSide; }
    void setShowSide(bool show);
    bool isShowBottom() const { return m_showBottom; }
    bool isPrevShowBottom() const { return m_prevShowBottom; }
    void setShowBottom(bool show);
    bool isShowGroupColor() const;
    void setShowGroupColor(bool show);
    bool isShowName() const;
    void setShowName(bool show);
    QStringList getItemGroupFilter() const;
    void setItemGroupFilter(const QStringList &groupKeys);
    bool isFullMode() const { return m_fullMode; }
    void setFullMode(bool full) { m_fullMode = full; }

    // New items on the window's map; a duplicate or a refused store adds
    // nothing and announces nothing.
    void addCamMapItem(const TySpDeviceInfo &device, const QPointF &pt);
    void addLinkMapItem(const tySpMap &target, const QPointF &pt);
    bool hasCamMapItem(const TySpDeviceInfo &device) const;
    bool hasLinkMapItem(const tySpMap &target) const;
    // Whether the map's item keys hold itemKey.
    bool listsItem(const tySpMap &map, const QString &itemKey) const;
    bool createMapItemGroup(const QString &name, const QColor &color);
    void deleteMapItems(const QStringList &itemKeys);

    // The element at a slash-separated path: the first element of the first
    // part's name anywhere, then the first descendant of each further part's
    // name; a part that finds nothing leaves the element found so far, and a
    // first part that finds nothing gives a null element.
    static QDomElement elementByPath(const QDomDocument &doc, const QString &path);

signals:
    void sigAssignedMap(tySpMap spMap);
    void sigClearMap();
    void sigAccessModeChange(eMapAccessMode eMode);
    void sigViewModeChange(eMapViewMode eMode);
    void sigSelectMapItem(tySpMapItem spMapItem);
    void sigAddMapItem(tySpMapItem spMapItem);
    void sigShowItemGroupFilter(QStringList lst);
    void sigShowGroupColorChanged(bool bShow);
    void sigShowNameChanged(bool bShow);
    void sigCreateMapItemGroup(tySpMapItemGroup spMapItemGroup);
    void sigChangeMap(tySpMap spMap);
    void sigChangeMapItem(tySpMapItem spMapItem);
    void sigDeleteMapItem(tySpMapItem spMapItem);
    void sigChangeMapItemGroup(tySpMapItemGroup spMapItemGroup);
    void sigDeleteMapItemGroup(tySpMapItemGroup spMapItemGroup);
    void sigPosChange(tySpMapItem spMapItem, QPointF pt);
    void sigMiniMapCropChangeByView(QPointF pos, QSizeF size);
    void sigMiniMapCropChangeByMiniMap(QPointF pos, QSizeF size);
    void sigZoomInByMiniMap();
    void sigZoomOutByMiniMap();
    void sigEventOccur(QString sKey, VKDEVICE_EVENT_INFO_T evt);
    void sigShowSideChange(bool bShow);
    void sigShowBottomChange(bool bShow);

private slots:
    void sltUpsertMap(tySpMap spMap);
    void sltDeleteMap(tySpMap spMap);
    void sltUpsertMapGroup(tySpMapGroup spMapGroup);
    void sltDeleteMapGroup(tySpMapGroup spMapGroup);
    void sltUpsertMapItem(tySpMapItem spMapItem);
    void sltDeleteMapItem(tySpMapItem spMapItem);
    void sltUpsertMapItemGroup(tySpMapItemGroup spMapItemGroup);
    void sltDeleteMapItemGroup(tySpMapItemGroup spMapItemGroup);

private:
    QPointer<QGlobalConfig> m_config;
    mutable QReadWriteLock m_lock;
    QList<tySpMap> m_assignedMaps;
    tySpMap m_map;
    tySpMapItem m_selectedItem;
    eMapAccessMode m_accessMode = eMapAccessView;
    eMapViewMode m_viewMode = eMapViewSeveral;
    eMapViewMode m_prevViewMode = eMapViewSeveral;
    bool m_switchingMap = false;
    bool m_showSide = false;
    bool m_prevShowSide = false;
    bool m_showBottom = false;
    bool m_prevShowBottom = false;
    QStringList m_itemGroupFilter;
    bool m_showGroupColor = false;
    bool m_showName = false;
    bool m_fullMode = false;
    // The keys of the list last asked about, in a set: a change from the hub
    // asks once per item, and the list is long.
    mutable QMutex m_keyIndexLock;
    mutable QStringList m_indexedKeys;
    mutable QSet<QString> m_keyIndex;
};
