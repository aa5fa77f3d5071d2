// The tree of the side panel's "Favorite" section. The main window applies
// the session favourites it announces; the favourites, their menus and
// dialogs grow on this class.
#pragma once

#include <widgets/vktreeview.h>

#include <QString>

class OvContainer;

namespace UI {

class QVkToolBoxHeader;
class QVkTreeItemModel;
class QVkTreeItemProxyModel;

class VkFavoriteTreeView : public QVkTreeView
{
    Q_OBJECT

public:
    VkFavoriteTreeView(QWidget *parent, OvContainer *container);
    ~VkFavoriteTreeView() override;

    // Borrowed: the section header whose "volumeLabel" shows the count.
    void setToolBoxHeader(QVkToolBoxHeader *header);
    QVkToolBoxHeader *toolBoxHeader() const { return m_header; }
    int itemCount() const;
    QVkTreeItemModel *itemModel() const { return m_model; }
    QVkTreeItemProxyModel *proxyModel() const { return m_proxy; }
    OvContainer *container() const { return m_container; }

signals:
    // key: the hub's key of an "All" (session) favourite to apply.
    void signalApplyFavorite(QString sFavoGuid);
    void signalReorderItems();

public slots:
    // text: the object name of the header button clicked.
    void slotHeaderButtonClicked(const QString &text);
    void slotFavoriteCountChange(int nCount);

private:
    OvContainer *m_container;
    QVkTreeItemModel *m_model = nullptr;
    QVkTreeItemProxyModel *m_proxy = nullptr;
    QVkToolBoxHeader *m_header = nullptr;
};

} // namespace UI
