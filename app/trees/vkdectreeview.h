// The tree of the side panel's "Decoder" section: the hardware decoders
// with their channels. The decoder panels follow its disconnect requests;
// rows, menus and drag and drop grow on this class.
#pragma once

#include <devices/deviceinfo.h>
#include <widgets/vktreeview.h>

#include <QList>

class OvContainer;

namespace UI {

class QVkToolBoxHeader;
class QVkTreeItemModel;
class QVkTreeItemProxyModel;

class VkDECTreeView : public QVkTreeView
{
    Q_OBJECT

public:
    VkDECTreeView(QWidget *parent, OvContainer *container);
    ~VkDECTreeView() override;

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
    void signalDeviceItemDisconnect(const QList<TySpDeviceGroupInfo> &lstGroupInfo,
                                    const QList<TySpDeviceInfo> &lstDeviceInfo, int nChannel);
    void signalReorderItems();

public slots:
    // No header button: does nothing.
    void slotHeaderButtonClicked(const QString &text);
    void slotDeviceCountChange(int nCount);

private:
    OvContainer *m_container;
    QVkTreeItemModel *m_model = nullptr;
    QVkTreeItemProxyModel *m_proxy = nullptr;
    QVkToolBoxHeader *m_header = nullptr;
};

} // namespace UI
