#include "vkdevicetreeview.h"

#include <widgets/vktoolboxheader.h>
#include <widgets/vktreeitemmodel.h>

#include <QAtomicInt>
#include <QItemSelectionModel>

namespace UI {

namespace {
constexpr int kObjectRole = 258;
// Set while Smart Discovery runs; one discovery serves every main panel.
QAtomicInt g_easyInstallRunning(0);
} // namespace

VkDeviceTreeView::VkDeviceTreeView(QWidget *parent, OvContainer *container, bool takesDiscovery)
    : VkSectionTreeView(parent, container, QStringLiteral("VkDeviceTreeView"), tr("Devices")),
      m_takesDiscovery(takesDiscovery)
{
    connect(itemModel(), &QVkTreeItemModel::signalCountChange, this,
            &VkDeviceTreeView::slotDeviceCountChange, Qt::QueuedConnection);
}

void VkDeviceTreeView::setToolBoxHeader(QVkToolBoxHeader *header)
{
    VkSectionTreeView::setToolBoxHeader(header);
    m_discoveryButton = header ? header->findItem(QStringLiteral("Smart Discovery")) : nullptr;
}

void VkDeviceTreeView::selectDevice(TySpDeviceInfo device)
{
    QVkTreeItemModel *model = itemModel();
    QVkTreeItemProxyModel *proxy = proxyModel();
    if (!device || !model || !proxy)
        return;
    const QString key = device->GetUuid();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex source = model->index(row, 0);
        auto *object = source.data(kObjectRole).value<DEVICE_INFO *>();
        if (object && object->GetUuid() == key) {
            const QModelIndex view = proxy->mapFromSource(source);
            if (view.isValid() && selectionModel())
                selectionModel()->select(view, QItemSelectionModel::ClearAndSelect
                                                   | QItemSelectionModel::Rows);
        }
        viewport()->update();
    }
}

bool VkDeviceTreeView::isEasyInstallRunning()
{
    return g_easyInstallRunning.loadAcquire() != 0;
}

void VkDeviceTreeView::stopEasyInstall()
{
    g_easyInstallRunning.storeRelease(0);
}

void VkDeviceTreeView::slotDeviceCountChange(int nDeviceCount)
{
    showItemCount(nDeviceCount);
}

} // namespace UI
