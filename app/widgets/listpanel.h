// A frameless horizontal strip of framed thumbnails on a graphics scene:
// each picture a frame item with a soft shadow that grows and fades under
// the pointer and turns blue when selected. The panel reports the selected
// item by index, can fade its window opacity, and reports when its window
// stops being the active one. A frame list keeps image file names and loads
// them as pictures.
#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QGraphicsView>
#include <QList>
#include <QPen>
#include <QPixmap>
#include <QRectF>
#include <QStringList>

class QGraphicsScene;
class QMenu;
class QPropertyAnimation;

namespace UI {

class TFrameItem : public QGraphicsObject
{
    Q_OBJECT

public:
    // An item height tall and 1.5 times as wide; pixmap and menu borrowed.
    TFrameItem(QPixmap *pixmap, int itemHeight, QMenu *contextMenu);
    ~TFrameItem() override;

    // Signals the selection when not selected yet.
    void select();
    // No signal.
    void unselect();
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hover; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget = nullptr) override;

signals:
    void onSave(TFrameItem &item);
    void onSelectItem(TFrameItem &item);

private slots:
    void slotSave();

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QRectF m_outer;
    QPointF m_picturePos;
    int m_pictureWidth;
    int m_pictureHeight;
    QRectF m_frame;
    QColor m_hoverColor;
    QColor m_selectionColor;
    QColor m_frameFill;
    QPixmap *m_pixmap;
    QMenu *m_contextMenu;
    QPen m_shadowPen;
    QPen m_framePen;
    bool m_selected = false;
    bool m_hover = false;
    int m_shadowSteps = 5;
};

class TListPanel : public QGraphicsView
{
    Q_OBJECT

public:
    // The background is the texture "TListPanel/brush.png", relative to the
    // working folder; without that file there is none.
    explicit TListPanel(QWidget *parent = nullptr);
    ~TListPanel() override;

    // The panel takes its pictures from list from now on; the caller keeps
    // it alive and unchanged while items show its pictures.
    void setPixmapList(QList<QPixmap> *list);
    // An item for every picture of the list, after those already there; no
    // relayout.
    void buildItems();
    // The item leaves the scene and the list, and is deleted; the current
    // index becomes 0. Other indexes change nothing.
    void removeItem(int index);
    // Left to right from x = 0 at y = 10, 6 pixels apart.
    void relayout();
    // The window opacity from from to to over two seconds.
    void fade(double from, double to);
    // -1 when the selected item was not the panel's.
    int currentIndex() const { return m_currentIndex; }
    QList<TFrameItem *> frameItems() const { return m_items; }

signals:
    void changeItem(int index);
    void onSave(int index);
    void onDeActiveWindow();

private slots:
    void slotSelectItem(TFrameItem &item);
    void slotSaveItem(TFrameItem &item);

protected:
    void changeEvent(QEvent *event) override;

private:
    QGraphicsScene *m_scene;
    QList<TFrameItem *> m_items;
    QList<QPixmap> m_ownPixmaps;
    QList<QPixmap> *m_pixmaps = &m_ownPixmaps;
    QMenu *m_contextMenu;
    int m_currentIndex = 0;
    int m_itemHeight = 60;
    QPropertyAnimation *m_fade;
};

// Image file names and the pictures loaded from them.
class TFrameStruct : public QObject
{
    Q_OBJECT

public:
    TFrameStruct();
    ~TFrameStruct() override;

    void append(const QString &fileName);
    // Nothing for an index outside the list.
    void removeAt(int index);
    // Loaded from the file at index; null when it cannot be read.
    QPixmap pixmap(int index) const;
    int count() const { return m_fileNames.size(); }

private:
    QStringList m_fileNames;
};

} // namespace UI
