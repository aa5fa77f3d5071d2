// The tree of the side panel's "Favorite" section: the favourites the user
// may use (sessions, layouts, layout sequences with their steps beneath).
// The main window applies the session favourites it announces; layouts and
// sequences go to the current live panel, and the favourite dialogs run,
// through the window's container. Its menu runs, marks as default, saves,
// renames and deletes a favourite; an administrator in edit mode reorders
// them by drag and drop.
//
// Rows keep their favourite's key in role 260; a step of a sequence is
// found through its sequence's record and its own key. Role 258's pointer
// is never followed.
#pragma once

#include "sectiontreeview.h"
#include "sidetreelook.h"

#include <database/records.h>

#include <QModelIndex>
#include <QPointer>
#include <QString>

class QAction;
class QMimeData;
class QStandardItem;
class QVkMenu;

class IHubFavorites;
class IHubPreferences;
class IHubUsers;

namespace UI {

class VkFavoriteTreeView : public VkSectionTreeView
{
    Q_OBJECT

public:
    // The rows come from favorites, the rights from users, the look from
    // preferences' skin.
    VkFavoriteTreeView(QWidget *parent, OvContainer *container, IHubFavorites *favorites, IHubUsers *users,
                       IHubPreferences *preferences);
    ~VkFavoriteTreeView() override;

    QVkMenu *contextMenu() const { return m_menu; }
    // The hub's record of a row: a favourite by its key, a step through its
    // sequence; empty when the hub no longer knows it.
    TySpFavoriteInfo favoriteOfItem(const QStandardItem *item) const;
    // Whether the current tab holds a live panel (the container's answer).
    bool isLivePanel() const;

    bool acceptsDragAt(const QMimeData *data, QObject *source, const QPoint &pos) const override;
    bool dropRowsFrom(QDropEvent *event, QObject *source) override;

signals:
    // key: the hub's key of an "All" (session) favourite to apply.
    void signalApplyFavorite(QString sFavoGuid);

public slots:
    void slotExpandIndex(QModelIndex index, bool expand) override;
    // "Add": the creation menu.
    void slotHeaderButtonClicked(const QString &text) override;
    void showContextMenu(QPoint point, QModelIndex index) override;
    void slotChangeConfig(int nFlag);
    void rebuild();
    void slotAddOverAllFavorite();
    void slotAddLayoutFavorite();
    void slotAddLayoutSeqChild();
    void slotAddLayoutSeqFavorite();

private slots:
    void slotActRun();
    void slotActSetRunAsDefault();
    void slotActModify();
    void slotActDelete();
    void slotActRename();
    void slotCreateFavorite(const QString &sGuid);
    void slotCreateLayoutFavorite(const QString &sGuid);
    void slotCreateLayoutSeqChild(const QString &sGuid, int index);
    void slotCreateLayoutSqeFavorite(const QString &sGuid);
    void slotReorderItems() override;

protected:
    void rebuildRows() override { rebuild(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void setupView();
    void addFavoriteItem(QStandardItem *parent, const TySpFavoriteInfo &favorite, int kind);
    QStandardItem *currentSourceItem() const;
    QList<TySpFavoriteInfo> readDragFavorites(const QMimeData *data, QObject *source) const;
    // The drop position: onto a row becomes just below it.
    QPoint dropPointFor(const QPoint &pos) const;
    void runRow(const QStandardItem *item, bool fromMenu);
    // The container modifies or renames the current row's favourite (a
    // step with its sequence) and the row shows the new name; the row, or
    // null where there is none or a modification of a step was refused.
    enum class FavoriteEdit { kModify, kRename };
    QStandardItem *editCurrentFavorite(FavoriteEdit edit);
    static OvContainer::FavoriteKind kindOf(const QString &type);
    // The side panel the tree was made for; its sections re-parent the tree.
    QWidget *sidePanel() const { return m_sidePanel; }

    IHubFavorites *const m_favorites;
    QPointer<QWidget> m_sidePanel;
    SideTreeLook m_look;
    QVkMenu *m_menu = nullptr;
    QAction *m_actRun = nullptr;
    QAction *m_actDefault = nullptr;
    QAction *m_actSave = nullptr;
    QAction *m_actDelete = nullptr;
    QAction *m_actRename = nullptr;
    QAction *m_actAddOverAll = nullptr;
    QAction *m_actAddLayout = nullptr;
    QAction *m_actAddSeqChild = nullptr;
    QAction *m_actAddSequence = nullptr;
};

} // namespace UI
