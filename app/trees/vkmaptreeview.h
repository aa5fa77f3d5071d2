// The tree of the side panel's "Map" section. Maps, map groups and the
// "Add" button's dialogs grow on this class.
#pragma once

#include <widgets/vktreeview.h>

#include <QString>

class OvContainer;

namespace UI {

class QVkToolBoxHeader;
class QVkTreeItemModel;
class QVkTreeItemProxyModel;

class VkMapTreeView : public QVkTreeView
{
    Q_OBJECT

public:
    VkMapTreeView(QWidget *parent, OvContainer *container);
    ~VkMapTreeView() override;

    // Borrowed: the section header whose "volumeLabel" shows the count.
    void setToolBoxHeader(QVkToolBoxHeader *header);
    QVkToolBoxHeader *toolBoxHeader() const { return m_header; }
    int itemCount() const;
    QVkTreeItemModel *itemModel() const { return m_model; }
    QVkTreeItemProxyModel *proxyModel() const { return m_proxy; }
    OvContainer *container() const { return m_container; }

public slots:
    // text: the object name of the header button clicked.
    void slotHeaderButtonClicked(const QString &text);
    void slotMapCountChange(int nCount);

private:
    OvContainer *m_container;
    QVkTreeItemModel *m_model = nullptr;
    QVkTreeItemProxyModel *m_proxy = nullptr;
    QVkToolBoxHeader *m_header = nullptr;
};

} // namespace UI
