// The tree of the side panel's "Devices" section: every registered device
// the user may see (not decoders), recorders with their channels. It emits
// the connect and disconnect requests the live panels follow, selects a
// device's row for the display panels and reports whether Smart Discovery
// runs; Smart Discovery itself grows on this class.
#pragma once

#include "devicerowtreeview.h"

namespace UI {

class VkDeviceTreeView : public VkDeviceRowTreeView
{
    Q_OBJECT

public:
    // takesDiscovery: true only for the tree of the main panel with UID 0,
    // which alone takes Smart Discovery's results.
    VkDeviceTreeView(QWidget *parent, OvContainer *container, bool takesDiscovery);

    // Also finds the header's "Smart Discovery" button.
    void setToolBoxHeader(QVkToolBoxHeader *header) override;
    bool takesDiscovery() const { return m_takesDiscovery; }

    // Process-wide: true while Smart Discovery runs.
    static bool isEasyInstallRunning();
    void stopEasyInstall();

protected:
    bool listsDevice(const TySpDeviceInfo &device) const override;
    quint16 initialIcon(const TySpDeviceInfo &device) const override;

private:
    bool m_takesDiscovery;
    QWidget *m_discoveryButton = nullptr;
};

} // namespace UI
