#include "vkdevicetreeview.h"

#include "treeheader.h"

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
    : QVkTreeView(parent), m_container(container), m_takesDiscovery(takesDiscovery)
{
    setObjectName(QStringLiteral("VkDeviceTreeView"));
    m_model = installTreeModel(this, &m_proxy);
    m_model->setHorizontalHeaderLabels({tr("Devices")});
    connect(m_model, &QVkTreeItemModel::signalCountChange, this,
            &VkDeviceTreeView::slotDeviceCountChange, Qt::QueuedConnection);
}

VkDeviceTreeView::~VkDeviceTreeView() = default;

void VkDeviceTreeView::setToolBoxHeader(QVkToolBoxHeader *header)
{
    m_header = header;
    m_discoveryButton = header ? header->findItem(QStringLiteral("Smart Discovery")) : nullptr;
}

int VkDeviceTreeView::itemCount() const
{
    return m_model ? m_model->count() : 0;
}

void VkDeviceTreeView::selectDevice(TySpDeviceInfo device)
{
    if (!device || !m_model || !m_proxy)
        return;
    const QString key = device->GetUuid();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex source = m_model->index(row, 0);
        auto *object = source.data(kObjectRole).value<DEVICE_INFO *>();
        if (object && object->GetUuid() == key) {
            const QModelIndex view = m_proxy->mapFromSource(source);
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

void VkDeviceTreeView::slotHeaderButtonClicked(const QString &) {}

void VkDeviceTreeView::slotDeviceCountChange(int nDeviceCount)
{
    showItemCount(m_header, nDeviceCount);
}

} // namespace UI
