// The column beside a main panel's tabs: a search bar over a tool box of six
// collapsible sections (devices, groups, maps, favourites, events, decoders),
// each a header with its count over one view. Other parts reach the sections
// and views through the accessors.
#pragma once

#include <widgets/pixmapwidget.h>

class OvContainer;
class QFrame;
class QHBoxLayout;
class QVBoxLayout;
class QIvoraButton;
class QIvoraSearch;

namespace GUI_SKIN {
class CSkinEntry;
}

namespace ORVALITEV2 {
class MainPanel;
}

namespace UI {

class QVkToolBox;
class QVkToolBoxItem;
class QVkToolBoxHeader;
class VkDeviceTreeView;
class VkGroupTreeView;
class VkMapTreeView;
class VkFavoriteTreeView;
class VkEventListView;
class VkDECTreeView;
class VkSectionTreeView;

// The search field and the edit button at the top of the side panel.
class QVkSidePanelSearch : public PixmapWidget
{
    Q_OBJECT

public:
    QVkSidePanelSearch(QWidget *parent, OvContainer *container);
    ~QVkSidePanelSearch() override;

    QIvoraSearch *searchWidget() const { return m_searchWidget; }
    QIvoraButton *editButton() const { return m_editButton; }

signals:
    void signalBtnSearchClicked();
    void signalEditBtnSelChange(bool bSelect);
    void signalSearchTextChanged(const QString &text);

public slots:
    // The search button shows whether there is text to search for.
    void slotTextChanged(const QString &text);

private:
    OvContainer *m_windowContainer;
    GUI_SKIN::CSkinEntry *m_skinObject = nullptr;
    QHBoxLayout *m_searchLayout = nullptr;
    QHBoxLayout *m_editLayout = nullptr;
    QIvoraSearch *m_searchWidget = nullptr;
    QWidget *m_editArea = nullptr;
    QIvoraButton *m_editButton = nullptr;
};

class QVkSidePanel : public PixmapWidget
{
    Q_OBJECT

public:
    // owner: the main panel the side panel serves (may be null in tests).
    QVkSidePanel(QWidget *parent, OvContainer *container, const QString &name,
                 ORVALITEV2::MainPanel *owner);
    ~QVkSidePanel() override;

    OvContainer *container() const { return m_windowContainer; }
    ORVALITEV2::MainPanel *owner() const { return m_ownerPanel; }

    QVkToolBoxItem *getDeviceItem() const { return m_deviceItem; }
    QVkToolBoxItem *getGroupItem() const { return m_groupItem; }
    QVkToolBoxItem *getFavoriteItem() const { return m_favoriteItem; }
    QVkToolBoxItem *getEventItem() const { return m_eventItem; }
    QVkToolBoxItem *getMapItem() const { return m_mapItem; }
    QVkToolBoxItem *getDecoderItem() const { return m_decoderItem; }
    VkDeviceTreeView *getDeviceTreeView() const { return m_deviceTreeView; }
    VkGroupTreeView *getGroupTreeView() const { return m_groupTreeView; }
    VkFavoriteTreeView *getFavoriteTreeView() const { return m_favoriteTreeView; }
    VkEventListView *getEventListView() const { return m_eventListView; }
    VkMapTreeView *getMapTreeView() const { return m_mapTreeView; }
    VkDECTreeView *getDecoderTreeView() const { return m_decoderTreeView; }
    QVkToolBox *getToolBox() const { return m_toolBox; }
    QVkSidePanelSearch *searchBar() const { return m_searchBar; }

public slots:
    // Login: "Smart Discovery" only for administrators; logout: every open
    // section closes.
    void slotChangeLoginStatus(bool bLogin);

private:
    void build();
    void buildSections();
    QVkToolBoxItem *addSection(QVkToolBoxHeader *header, QWidget *view, quint32 iconImage,
                               const QString &title, int count, QWidget *button);
    // A tree's section showing its item count, at the panel's opacity; with
    // headerClicks the header's button clicks reach the tree.
    QVkToolBoxItem *addTreeSection(QVkToolBoxHeader *header, VkSectionTreeView *tree,
                                   quint32 iconImage, const QString &title, QWidget *button,
                                   bool headerClicks);

    OvContainer *m_windowContainer;
    GUI_SKIN::CSkinEntry *m_skinObject = nullptr;
    QVkToolBoxItem *m_deviceItem = nullptr;
    QVkToolBoxItem *m_groupItem = nullptr;
    QVkToolBoxItem *m_favoriteItem = nullptr;
    QVkToolBoxItem *m_eventItem = nullptr;
    QVkToolBoxItem *m_mapItem = nullptr;
    QVkToolBoxItem *m_decoderItem = nullptr;
    QVkToolBoxHeader *m_deviceHeader = nullptr;
    VkDeviceTreeView *m_deviceTreeView = nullptr;
    QVkToolBoxHeader *m_groupHeader = nullptr;
    VkGroupTreeView *m_groupTreeView = nullptr;
    QVkToolBoxHeader *m_favoriteHeader = nullptr;
    VkFavoriteTreeView *m_favoriteTreeView = nullptr;
    QVkToolBoxHeader *m_eventHeader = nullptr;
    VkEventListView *m_eventListView = nullptr;
    QVkToolBoxHeader *m_mapHeader = nullptr;
    VkMapTreeView *m_mapTreeView = nullptr;
    QVkToolBoxHeader *m_decoderHeader = nullptr;
    VkDECTreeView *m_decoderTreeView = nullptr;
    QHBoxLayout *m_mainLayout = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_contentWidget = nullptr;
    QVkToolBox *m_toolBox = nullptr;
    QVkSidePanelSearch *m_searchBar = nullptr;
    QWidget *m_bottomStrip = nullptr;
    ORVALITEV2::MainPanel *m_ownerPanel;
};

} // namespace UI
