// The tree of the side panel's "Devices" section. It emits the connect and
// disconnect requests the live panels follow, selects a device's row for the
// display panels and reports whether Smart Discovery runs. Rows, menus,
// drag and drop and Smart Discovery itself grow on this class.
#pragma once

#include <devices/deviceinfo.h>
#include <widgets/vktreeview.h>

#include <QList>

class OvContainer;

namespace UI {

class QVkToolBoxHeader;
class QVkTreeItemModel;
class QVkTreeItemProxyModel;

class VkDeviceTreeView : public QVkTreeView
{
    Q_OBJECT

public:
    // takesDiscovery: true only for the tree of the main panel with UID 0,
    // which alone takes Smart Discovery's results.
    VkDeviceTreeView(QWidget *parent, OvContainer *container, bool takesDiscovery);
    ~VkDeviceTreeView() override;

    // Borrowed; also finds its "Smart Discovery" button.
    void setToolBoxHeader(QVkToolBoxHeader *header);
    QVkToolBoxHeader *toolBoxHeader() const { return m_header; }
    int itemCount() const;
    QVkTreeItemModel *itemModel() const { return m_model; }
    QVkTreeItemProxyModel *proxyModel() const { return m_proxy; }
    bool takesDiscovery() const { return m_takesDiscovery; }
    OvContainer *container() const { return m_container; }

    // Selects the top-level row whose object has device's key.
    void selectDevice(TySpDeviceInfo device);

    // Process-wide: true while Smart Discovery runs.
    static bool isEasyInstallRunning();
    void stopEasyInstall();

signals:
    void signalDeviceItemConnect(const QList<TySpDeviceGroupInfo> &lstGroupInfo,
                                 const QList<TySpDeviceInfo> &lstDeviceInfo, int nChannel);
    void signalDeviceItemDisconnect(const QList<TySpDeviceGroupInfo> &lstGroupInfo,
                                    const QList<TySpDeviceInfo> &lstDeviceInfo, int nChannel);
    void signalReorderItems();

public slots:
    // text: the object name of the header button clicked.
    void slotHeaderButtonClicked(const QString &text);
    void slotDeviceCountChange(int nDeviceCount);

private:
    OvContainer *m_container;
    bool m_takesDiscovery;
    QVkTreeItemModel *m_model = nullptr;
    QVkTreeItemProxyModel *m_proxy = nullptr;
    QVkToolBoxHeader *m_header = nullptr;
    QWidget *m_discoveryButton = nullptr;
};

} // namespace UI
