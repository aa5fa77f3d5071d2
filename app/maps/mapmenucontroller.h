// The menus of one map view: the context menu, by mode and selection, with
// its actions (items deleted and grouped, the window's switches and
// requests, a link followed), and the menu that picks one item out of a
// cluster. The view owns one; its menus are the view's children.
#pragma once

#include <database/records.h>

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

class MapViewHost;
class QAction;
class QVkMenu;

class MapMenuController : public QObject
{
    Q_OBJECT

public:
    explicit MapMenuController(MapViewHost *view);

    // Every action of the context menu; run once.
    void createActions();
    QVkMenu *contextMenu() const { return m_contextMenu; }
    // Fills the context menu for the selection and runs it at pos (view
    // coordinates).
    void showContextMenu(const QPoint &pos);

signals:
    // The window's requests, passed on by the view as its own.
    void sigSnapShot();
    void sigShowGroupColor(bool bShow);
    void sigShowDeviceName(bool bShow);
    void sigShowSideToggle();
    void sigFullScreen();
    void sigCloseFullScreen();

public slots:
    // An item or a cluster was selected: a cluster offers its members, an
    // item becomes the window's selection.
    void sltItemSelectedChange(QString sKey, bool bSelected);
    // A link item leads to its map.
    void sltItemDblClicked(QString sKey);
    void sltActDeleteItem();
    void sltActSetGroup();
    void sltActRemoveGroup();
    void sltActCloseMap();
    void sltActCloseFullMode();
    void sltActGoToLinkMap();
    void sltActSnapShot();
    void sltActShowGroupColor();
    void sltActShowDeviceName();
    void sltActSideToggle();
    void sltActFullMode();
    void sltActAccessModeToggle();
    // The selected items join the group ("Set Group" dialog).
    void sltSetMapItemGroup(tySpMapItemGroup spMapItemGroup);

private:
    void fillContextMenu(const QStringList &selected);
    void addMenuTail();

    MapViewHost *m_view;
    QVkMenu *m_groupMenu = nullptr;
    QVkMenu *m_contextMenu = nullptr;
    QAction *m_actDeleteItem = nullptr;
    QAction *m_actSetGroup = nullptr;
    QAction *m_actRemoveGroup = nullptr;
    QAction *m_actQuickView = nullptr;
    QAction *m_actMultiView = nullptr;
    QAction *m_actCloseMap = nullptr;
    QAction *m_actCloseFullScreen = nullptr;
    QAction *m_actGoToLinkMap = nullptr;
    QAction *m_actSnapShot = nullptr;
    QAction *m_actShowGroupColor = nullptr;
    QAction *m_actShowDeviceName = nullptr;
    QAction *m_actShowSideMenu = nullptr;
    QAction *m_actFullScreen = nullptr;
    QAction *m_actModeChange = nullptr;
};
