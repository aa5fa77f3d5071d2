// The editing of custom layouts on a display panel's surface: the chooser's
// add, modify and delete entries, merging and unmerging cells, saving the
// edited layout into the hub and to every other panel, cancelling, and the
// menu of those four actions. Each display panel owns one; the tab bar's
// edit buttons reach it through the panel that edits.
#pragma once

#include <QObject>
#include <QPointer>

#include <array>

class CLayoutItem;
class QAction;
class QMouseEvent;
class QVkMenu;
class QWidget;

namespace ORVALITEV2 {

class DispPanel;

class CustomLayoutEditor : public QObject
{
    Q_OBJECT

public:
    enum Action { ActMerge = 0, ActUnmerge, ActSaveLayout, ActCancelLayout, ActionCount };

    explicit CustomLayoutEditor(DispPanel *panel);
    ~CustomLayoutEditor() override;

    // The four actions in their menu; made on first use.
    void createActions();
    QVkMenu *menu() const { return m_menu; }
    QAction *action(int which) const;
    // The tab bar that carries the edit buttons while the panel edits a
    // layout.
    QWidget *tabBar() const { return m_tabBar; }
    void setTabBar(QWidget *tabBar) { m_tabBar = tabBar; }

public slots:
    void slotCustomLayoutContextMenu(QMouseEvent *pEvent);
    void slotActMerge();
    void slotActUnmerge();
    void slotActSaveLayout();
    void slotActCancelLayout();
    void slotAddLayout();
    void slotModifyLayout(CLayoutItem *pLayoutItem);
    void slotDeleteLayout(CLayoutItem *pLayoutItem);

private:
    void endEdit();

    DispPanel *m_panel;
    QPointer<QWidget> m_tabBar;
    QVkMenu *m_menu = nullptr;
    std::array<QAction *, ActionCount> m_actions{};
};

} // namespace ORVALITEV2
