// The tree of the side panel's "Group" section: device groups with their
// members. It emits the connect and disconnect requests the live panels
// follow; groups, menus and drag and drop grow on this class.
#pragma once

#include <devices/deviceinfo.h>
#include <widgets/vktreeview.h>

#include <QList>

class OvContainer;

namespace UI {

class QVkToolBoxHeader;
class QVkTreeItemModel;
class QVkTreeItemProxyModel;

class VkGroupTreeView : public QVkTreeView
{
    Q_OBJECT

public:
    VkGroupTreeView(QWidget *parent, OvContainer *container);
    ~VkGroupTreeView() override;

    // Borrowed: the section header whose "volumeLabel" shows the count.
    void setToolBoxHeader(QVkToolBoxHeader *header);
    QVkToolBoxHeader *toolBoxHeader() const { return m_header; }
    int itemCount() const;
    QVkTreeItemModel *itemModel() const { return m_model; }
    QVkTreeItemProxyModel *proxyModel() const { return m_proxy; }
    OvContainer *container() const { return m_container; }

signals:
    void signalDeviceItemConnect(const QList<TySpDeviceGroupInfo> &lstGroupInfo,
                                 const QList<TySpDeviceInfo> &lstDeviceInfo, int nChannel);
    void signalReorderItems();
    void signalDeviceItemDisconnect(const QList<TySpDeviceGroupInfo> &lstGroupInfo,
                                    const QList<TySpDeviceInfo> &lstDeviceInfo, int nChannel);

public slots:
    // text: the object name of the header button clicked.
    void slotHeaderButtonClicked(const QString &text);
    void slotGroupCountChange(int nCount);

private:
    OvContainer *m_container;
    QVkTreeItemModel *m_model = nullptr;
    QVkTreeItemProxyModel *m_proxy = nullptr;
    QVkToolBoxHeader *m_header = nullptr;
};

} // namespace UI
