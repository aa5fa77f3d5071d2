// The tree of the side panel's "Devices" section. It emits the connect and
// disconnect requests the live panels follow, selects a device's row for the
// display panels and reports whether Smart Discovery runs. Rows, menus,
// drag and drop and Smart Discovery itself grow on this class.
#pragma once

#include "sectiontreeview.h"

#include <devices/deviceinfo.h>

#include <QList>

namespace UI {

class VkDeviceTreeView : public VkSectionTreeView
{
    Q_OBJECT

public:
    // takesDiscovery: true only for the tree of the main panel with UID 0,
    // which alone takes Smart Discovery's results.
    VkDeviceTreeView(QWidget *parent, OvContainer *container, bool takesDiscovery);

    // Also finds the header's "Smart Discovery" button.
    void setToolBoxHeader(QVkToolBoxHeader *header) override;
    bool takesDiscovery() const { return m_takesDiscovery; }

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
    void slotDeviceCountChange(int nDeviceCount);

private:
    bool m_takesDiscovery;
    QWidget *m_discoveryButton = nullptr;
};

} // namespace UI
