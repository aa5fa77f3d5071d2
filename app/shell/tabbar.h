// The tab bar of a display tab widget: flat skinned tabs, the close button
// of one tab at a time, tab drags with a floating ghost (to another place in
// the bar, or out of it to detach the tab), and the four custom-layout
// buttons at its right end, wired to the display panel being edited.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QTabBar>

class DragWidget;
class OvContainer;
class QHBoxLayout;

#include <panels/disppanel.h>

class TabBar : public QTabBar
{
    Q_OBJECT

public:
    enum LayoutButton { Merge = 0, Unmerge = 1, SaveLayout = 2, CancelLayout = 3, LayoutButtonCount = 4 };
    enum ColorRole { Normal = 0, Hovered = 1, Current = 2 };
    static constexpr int kDefaultSlopeWidth = 20;
    static constexpr int kDefaultTabHeight = 43;
    static constexpr double kGhostOpacity = 0.7;

    TabBar(QWidget *parent, OvContainer *container);
    ~TabBar() override;

    // Wires (connect true) the four button signals to panel's edit slots,
    // or unwires them from the remembered panel.
    void connectLayoutButtons(bool connect, ORVALITEV2::DispPanel *panel);
    void setLayoutButtonsVisible(bool visible);
    // The buttons show while their panel is the current tab and they fit.
    void updateLayoutButtons();
    // Only the selected tab's right-side button shows.
    void updateTabButtons();
    // The tab under the global cursor, -1 for none.
    int tabAtCursor() const;
    void setTabFont(const QFont &font, const QColor &normal, const QColor &highlighted);
    void setTabBackgrounds(const QColor &normal, const QColor &hovered, const QColor &current);
    // True only when both pictures were real and stored.
    bool setDragPixmaps(QPixmap *freePixmap, QPixmap *overPixmap);
    void setTabHeight(int height) { m_tabHeight = height; }
    int tabHeight() const { return m_tabHeight; }
    void setSingleTabLock(bool on) { m_singleTabLock = on; }
    bool singleTabLock() const { return m_singleTabLock; }

    int selectedIndex() const { return m_selectedIndex; }
    bool isDragging() const { return m_dragging; }
    int dragIndex() const { return m_dragIndex; }
    DragWidget *ghost() const { return m_ghost; }
    QWidget *layoutButton(int which) const;
    bool layoutButtonsConnected() const { return m_layoutButtonsConnected; }
    ORVALITEV2::DispPanel *layoutPanel() const { return m_layoutPanel; }
    QColor tabBackground(int role) const { return m_backgrounds[role]; }
    QColor tabTextColor(int role) const { return m_textColors[role]; }

signals:
    void tabDetachRequested(int index);
    void signalClickedMerge();
    void signalClickedUnmerge();
    void signalClickedSaveLayout();
    void signalClickedCancelLayout();
    void tabMoveRequested(int index);

public slots:
    void slotClickedMerge() { emit signalClickedMerge(); }
    void slotClickedUnmerge() { emit signalClickedUnmerge(); }
    void slotClickedSaveLayout() { emit signalClickedSaveLayout(); }
    void slotClickedCancelLayout() { emit signalClickedCancelLayout(); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QSize tabSizeHint(int index) const override;
    // As wide as the tab widget: the space beside the tabs holds the
    // layout buttons and takes the "Add" menu.
    QSize sizeHint() const override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    void buildLayoutButtons();
    void showDragGhost(const QPoint &globalPos);
    void closeGhost();
    // The base handling gets a copy; the event itself goes on to the parents.
    void forwardToBase(QMouseEvent *event);

    QFont m_tabFont;
    QPoint m_pressPos;
    QPixmap *m_freePixmap = nullptr;
    QPixmap *m_overPixmap = nullptr;
    QColor m_backgrounds[3];
    QColor m_textColors[3];
    DragWidget *m_ghost = nullptr;
    OvContainer *m_container;
    int m_selectedIndex = 0;
    bool m_singleTabLock = true;
    bool m_dragging = false;
    int m_slopeWidth = kDefaultSlopeWidth;
    int m_dragIndex = -1;
    int m_tabHeight = kDefaultTabHeight;
    QWidget *m_layoutButtons[LayoutButtonCount] = {};
    QHBoxLayout *m_buttonLayout = nullptr;
    bool m_layoutButtonsConnected = false;
    bool m_layoutButtonsVisible = false;
    QPointer<ORVALITEV2::DispPanel> m_layoutPanel;
};
