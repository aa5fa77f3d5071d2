#include "vkdevicetreeview.h"

#include <widgets/vktoolboxheader.h>

#include <QAtomicInt>

namespace UI {

namespace {
// Set while Smart Discovery runs; one discovery serves every main panel.
QAtomicInt g_easyInstallRunning(0);
constexpr quint16 kIconDevice = 6;
constexpr quint16 kIconRecorder = 24;
} // namespace

VkDeviceTreeView::VkDeviceTreeView(QWidget *parent, OvContainer *container, bool takesDiscovery)
    : VkDeviceRowTreeView(parent, container, OvContainer::kDeviceTree, QStringLiteral("VkDeviceTreeView"),
                          tr("Devices")),
      m_takesDiscovery(takesDiscovery)
{
}

void VkDeviceTreeView::setToolBoxHeader(QVkToolBoxHeader *header)
{
    VkDeviceRowTreeView::setToolBoxHeader(header);
    m_discoveryButton = header ? header->findItem(QStringLiteral("Smart Discovery")) : nullptr;
}

bool VkDeviceTreeView::isEasyInstallRunning()
{
    return g_easyInstallRunning.loadAcquire() != 0;
}

void VkDeviceTreeView::stopEasyInstall()
{
    g_easyInstallRunning.storeRelease(0);
}

bool VkDeviceTreeView::listsDevice(const TySpDeviceInfo &device) const
{
    const int type = device->GetDeviceType();
    return !DEVICE_INFO::IsChildType(type) && !DEVICE_INFO::IsDecoderType(type);
}

quint16 VkDeviceTreeView::initialIcon(const TySpDeviceInfo &device) const
{
    return DEVICE_INFO::IsRecorderType(device->GetDeviceType()) ? kIconRecorder : kIconDevice;
}

} // namespace UI
