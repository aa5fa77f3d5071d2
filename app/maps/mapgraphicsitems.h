// The map items: one st_map_item record drawn on the map scene as a set of
// primitives (icon, background, label; a camera's range, a cluster's badge)
// kept at a constant size on screen whatever the zoom. An item reports
// selection, double click and movement, shows its group colour and blinks on
// device alerts; it writes its state back into its description on request.
#pragma once

#include "mapgraphicsprimitives.h"
#include "mapitemdescription.h"

#include <config/deviceevent.h>
#include <database/records.h>

#include <QCursor>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <optional>

class MapCommander;
class QGraphicsScene;
class QGraphicsView;

class MapGraphicsBaseItem : public BaseGraphicsObjcet
{
    Q_OBJECT

public:
    // Kinds as the items report them (the record's _type differs).
    static constexpr int kBaseKind = 1;
    static constexpr int kCamKind = 2;
    static constexpr int kLinkMapKind = 3;
    static constexpr int kGroupKind = 4;
    // A full blink: the timer's ticks and their interval.
    static constexpr int kBlinkTicks = 60;
    static constexpr int kBlinkIntervalMs = 500;

    MapGraphicsBaseItem(MapCommander *commander, QGraphicsView *view, QGraphicsScene *scene,
                        QGraphicsItem *parent = nullptr);
    ~MapGraphicsBaseItem() override;

    virtual void setGroupColor(const QColor &c);
    virtual void clearGroupColor();
    virtual bool containsGraphicsItem(const QGraphicsItem *item) const;
    // The description with this item's state written into it.
    virtual QString toExtInfo(const QString &extInfo) const = 0;
    // What toExtInfo writes, for a write-back off the GUI thread; false
    // for an item that is never stored.
    virtual bool descriptionState(MapDescription::ItemState &) const { return false; }
    virtual void setAllVisible(bool visible);
    virtual void applyZValues();
    virtual void layoutAt(const QPointF &imagePos);
    virtual void applyViewScale(qreal scale);
    virtual void build();

    QRectF boundingRect() const override;

    void setKey(const QString &key) { m_key = key; }
    QString getKey() const { return m_key; }
    void setMapItemRecord(const tySpMapItem &record);
    tySpMapItem getMapItemRecord() const { return m_record; }
    void setImagePath(const QString &path);
    QString getImagePath() const;
    void setImagePos(const QPointF &pos);
    void setImagePos(qreal x, qreal y) { setImagePos(QPointF(x, y)); }
    QPointF getImagePos() const;
    void centerImageOn(const QPointF &pos);
    QPointF getBgBottomRight() const;
    void setImageSize(const QSizeF &size);
    QSizeF getImageSize() const;
    void setImageMovable(bool movable);
    void setImageSelected(bool selected);
    bool isImageSelected() const;
    bool isImageVisible() const;
    void setToolTip(const QString &tip);
    void setBgColor(const QColor &c);
    QColor getBgColor() const { return m_ownColor; }
    void setBorderColor(const QColor &c);
    QColor getBorderColor() const;
    void setBorderWidth(int width);
    int getBorderWidth() const;
    void setBgSize(const QSizeF &size);
    QSizeF getBgSize() const;
    QColor getGroupColor() const { return m_groupColor.value_or(QColor()); }
    bool hasGroupColor() const { return m_groupColor.has_value(); }
    void setName(const QString &name);
    void setNameBgColor(const QColor &c);
    QColor getNameBgColor() const;
    void setNameColor(const QColor &c);
    QColor getNameColor() const;
    void setNameFont(const QFont &font);
    void setNameVisible(bool visible);
    bool isNameVisible() const;
    void setCursorShape(Qt::CursorShape shape);
    QGraphicsItem *getImageGraphicsItem() const { return m_icon; }
    QGraphicsItem *getBgGraphicsItem() const { return m_bg; }

    // What a test or the view reads of the parts.
    MapImageItem *imageItem() const { return m_icon; }
    MapBgItem *bgItem() const { return m_bg; }
    MapTextItem *textItem() const { return m_label; }
    bool isBlinking() const { return m_blinkTimer.isActive(); }
    int blinkCount() const { return m_blinkCount; }
    // The background's colour when it does not blink.
    QColor normalColor() const { return m_groupColor.value_or(m_ownColor); }

signals:
    void sigSelectChange(QString sKey, bool bSelected);
    void sigDblClicked(QString sKey);
    void sigPosChange(QPointF pos);
    void sigEventOccur(QString sKey, VKDEVICE_EVENT_INFO_T evt);

public slots:
    void sltEventOccur(VKDEVICE_EVENT_INFO_T evt);

protected slots:
    void sltPosChange();
    void sltScaleChange();
    void sltSelectChange(bool bSelected);
    void sltDblClicked();

private slots:
    void sltFocusInEvent(QFocusEvent *) {}
    void sltFocusOutEvent(QFocusEvent *) {}
    void sltHoverEnterEvent(QGraphicsSceneHoverEvent *event);
    void sltHoverMoveEvent(QGraphicsSceneHoverEvent *event);
    void sltHoverLeaveEvent(QGraphicsSceneHoverEvent *event);
    void sltMousePressEvent(QGraphicsSceneMouseEvent *event);
    void sltMouseMoveEvent(QGraphicsSceneMouseEvent *) {}
    void sltMouseReleaseEvent(QGraphicsSceneMouseEvent *event);
    void sltTimeoutBlink();
    void sltUpdateRectText(QRectF rect);

protected:
    // The view's horizontal scale; 1 without a view.
    qreal viewScale() const;
    // The offset of a part of size partSize centred on the icon, in scene units.
    QPointF centredOnIcon(const QPointF &imagePos, const QSizeF &partSize, qreal s) const;
    MapDescription::ItemState baseState() const;
    void relayout();

    QPointer<QGraphicsView> m_view;
    QPointer<QGraphicsScene> m_scene;
    QPointer<MapCommander> m_commander;
    // Parts may go with the scene before the item does.
    QPointer<MapImageItem> m_icon;
    QPointer<MapBgItem> m_bg;
    QPointer<MapTextItem> m_label;
    std::optional<QColor> m_groupColor;
    QColor m_ownColor;
    tySpMapItem m_record;
    QTimer m_blinkTimer;
    int m_blinkCount = 0;
    QColor m_blinkColor;
    bool m_built = false;
    QString m_key;
    bool m_hovered = false;
    bool m_pressed = false;
    QCursor m_cursor;
};

class MapGraphicsCamItem : public MapGraphicsBaseItem
{
    Q_OBJECT

public:
    MapGraphicsCamItem(MapCommander *commander, QGraphicsView *view, QGraphicsScene *scene,
                       QGraphicsItem *parent = nullptr);
    ~MapGraphicsCamItem() override;

    void setGroupColor(const QColor &c) override;
    void clearGroupColor() override;
    bool containsGraphicsItem(const QGraphicsItem *item) const override;
    QString toExtInfo(const QString &extInfo) const override;
    bool descriptionState(MapDescription::ItemState &state) const override;
    void setAllVisible(bool visible) override;
    void applyZValues() override;
    void layoutAt(const QPointF &imagePos) override;
    void applyViewScale(qreal scale) override;
    void build() override;

    void setRangeShown(bool shown);
    bool isRangeShown() const;
    void setRangeEditable(bool editable);
    bool isRangeEditable() const;
    void setViewAngle(qreal degrees);
    // The fan's direction and the icon's rotation.
    void setDirection(qreal degrees);
    void setRangeRadius(qreal r);
    // Remembered as the colours without a group colour.
    void setRangeColors(const QColor &fanColor, const QColor &rangeColor);
    MapDeviceRangeItem *rangeItem() const { return m_range; }

signals:
    void sigDeviceDirectionChange(double degree);

private slots:
    void sltDeviceDirectionChange(double degree);
    void sltImageSelectChange(bool bSelected);

private:
    QPointer<MapDeviceRangeItem> m_range;
    QColor m_fanColor;
    QColor m_rangeColor;
};

class MapGraphicsLinkMapItem : public MapGraphicsBaseItem
{
    Q_OBJECT

public:
    MapGraphicsLinkMapItem(MapCommander *commander, QGraphicsView *view, QGraphicsScene *scene,
                           QGraphicsItem *parent = nullptr);

    QString toExtInfo(const QString &extInfo) const override;
    bool descriptionState(MapDescription::ItemState &state) const override;
};

// A cluster of overlapping items in view mode, with its member count.
class MapGraphicsGroupItem : public MapGraphicsBaseItem
{
    Q_OBJECT

public:
    MapGraphicsGroupItem(MapCommander *commander, QGraphicsView *view, QGraphicsScene *scene,
                         QGraphicsItem *parent = nullptr);
    ~MapGraphicsGroupItem() override;

    bool containsGraphicsItem(const QGraphicsItem *item) const override;
    // Cluster items are never stored.
    QString toExtInfo(const QString &) const override { return {}; }
    void setAllVisible(bool visible) override;
    void applyZValues() override;
    void layoutAt(const QPointF &imagePos) override;
    void applyViewScale(qreal scale) override;
    void build() override;

    void addMember(const QString &key);
    // addMember for each key, the count shown once at the end.
    void addMembers(const QStringList &keys);
    void removeMember(const QString &key);
    // removeMember for each key, the count shown once at the end.
    void removeMembers(const QSet<QString> &keys);
    bool hasMember(const QString &key) const;
    int memberCount() const;
    QStringList members() const;
    void setBadgeFont(const QFont &font);
    MapBadgeItem *badgeItem() const { return m_badge; }

private:
    void showCount();

    QPointer<MapBadgeItem> m_badge;
    mutable QMutex m_membersLock;
    QStringList m_members;
    // The same keys, for the clustering's look-ups in large clusters.
    QSet<QString> m_memberSet;
};

// Sets an item's picture, position, sizes and colours (and a camera's
// direction, radius, angle and fan colours) from a read description.
void applyItemLook(MapGraphicsBaseItem *item, const MapDescription::ItemLook &look);
