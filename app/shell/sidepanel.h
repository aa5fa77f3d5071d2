// The side panel beside a main panel's tabs. Its sections (devices, groups,
// favourites, events, maps, decoders) and their views come later; until
// then every accessor answers null.
#pragma once

#include <QWidget>

class OvContainer;

namespace UI {

class QVkToolBox;
class QVkToolBoxItem;
class VkDeviceTreeView;
class VkGroupTreeView;
class VkFavoriteTreeView;
class VkEventListView;
class VkDecoderTreeView;

class QVkSidePanel : public QWidget
{
    Q_OBJECT

public:
    // owner: the main panel the side panel serves.
    QVkSidePanel(QWidget *parent, OvContainer *container, const QString &name, QWidget *owner);
    ~QVkSidePanel() override;

    OvContainer *container() const { return m_container; }
    QWidget *owner() const { return m_owner; }

    QVkToolBoxItem *getDeviceItem() const { return nullptr; }
    QVkToolBoxItem *getGroupItem() const { return nullptr; }
    QVkToolBoxItem *getFavoriteItem() const { return nullptr; }
    QVkToolBoxItem *getEventItem() const { return nullptr; }
    QVkToolBoxItem *getMapItem() const { return nullptr; }
    QVkToolBoxItem *getDecoderItem() const { return nullptr; }
    VkDeviceTreeView *getDeviceTreeView() const { return nullptr; }
    VkGroupTreeView *getGroupTreeView() const { return nullptr; }
    VkFavoriteTreeView *getFavoriteTreeView() const { return nullptr; }
    VkEventListView *getEventListView() const { return nullptr; }
    VkDecoderTreeView *getDecoderTreeView() const { return nullptr; }
    QVkToolBox *getToolBox() const { return nullptr; }

public slots:
    // The sections follow the login; nothing to follow yet.
    void slotChangeLoginStatus(bool loggedIn);

private:
    OvContainer *m_container;
    QWidget *m_owner;
};

} // namespace UI
