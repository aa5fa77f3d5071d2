#include "disppanel.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>

#include <QDebug>
#include <QVBoxLayout>

namespace ORVALITEV2 {

DispPanel::DispPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
                     MainFrame_callback *frameCallback, int tabIndex)
    : QWidget(parent),
      m_hub(hub),
      m_skinContext(skinContext),
      m_frameCallback(frameCallback),
      m_tabIndex(tabIndex)
{
    for (int i = 0; i < kViewCount; ++i)
        m_bindings[size_t(i)].view = i;
    // Devices and views are dragged between panels.
    setAcceptDrops(true);
    m_surface = CDizezarUda::CreateDizezarUda();
}

DispPanel::~DispPanel()
{
    // The surface's window goes with its container; the surface after it.
    delete m_surfaceContainer;
    m_surfaceContainer = nullptr;
    CDizezarUda::DestroyDizezarUda(m_surface);
}

void DispPanel::initUI(bool live)
{
    if (!m_surface || m_surfaceContainer)
        return;
    if (!m_surface->Create(kViewCount, QRect(0, 0, 640, 480), live, this))
        return;
    m_surface->SetViewLayout(m_layoutCode);
    m_surfaceContainer = QWidget::createWindowContainer(m_surface->GetSurface(), this);
    m_surfaceContainer->setObjectName(QStringLiteral("DisplayWindowContainer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_surfaceContainer);
}

void DispPanel::setMainPanel(MainPanel *panel)
{
    QMutexLocker locker(&m_mainPanelMutex);
    if (m_mainPanel)
        disconnectTreeSignals();
    m_mainPanel = panel;
    if (m_mainPanel)
        connectTreeSignals();
}

MainPanel *DispPanel::getMainPanel() const
{
    QMutexLocker locker(&m_mainPanelMutex);
    return m_mainPanel;
}

void DispPanel::setViewLayout(int code)
{
    if (m_surface && m_surface->IsCreated() && !m_surface->SetViewLayout(code))
        return;
    m_layoutCode = code;
}

void DispPanel::connectChannel(const TySpDeviceInfo &device, int view)
{
    if (!device || view < 0 || view >= kViewCount)
        return;
    m_bindings[size_t(view)].deviceKey = device->GetUuid();
}

void DispPanel::setCurrentPage(int page)
{
    if (m_surface && m_surface->IsCreated())
        m_surface->SetCurPage(page);
}

int DispPanel::getCurrentPage() const
{
    return m_surface && m_surface->IsCreated() ? m_surface->GetCurPage() : 0;
}

qint64 DispPanel::selectedChannel() const
{
    return m_surface && m_surface->IsCreated() ? m_surface->GetSelect() : 0;
}

void DispPanel::setSelectedChannel(qint64 view)
{
    if (m_surface && m_surface->IsCreated() && view >= 0 && view < kViewCount)
        m_surface->SetSelect(int(view));
}

QList<FAVORITE_VIDEO> DispPanel::occupiedViews() const
{
    QList<FAVORITE_VIDEO> views;
    for (const VIEW_BINDING &binding : m_bindings) {
        if (binding.deviceKey.isEmpty())
            continue;
        FAVORITE_VIDEO video;
        video.ch = binding.view;
        video.deviceUniqueID = binding.deviceKey;
        views << video;
    }
    return views;
}

void DispPanel::runWhenBuilt(const std::function<void()> &fill)
{
    // Built by the constructor. At once: the caller's filler may not
    // outlive the call.
    if (fill)
        fill();
}

void DispPanel::setViewCaption(int view, const QString &text)
{
    if (m_surface && m_surface->IsCreated())
        m_surface->SetCaption(view, text);
}

void DispPanel::disconnectView(int view)
{
    if (view >= 0 && view < kViewCount)
        m_bindings[size_t(view)].deviceKey.clear();
}

QString DispPanel::getViewDeviceKey(int view) const
{
    return view >= 0 && view < kViewCount ? m_bindings[size_t(view)].deviceKey : QString();
}

// The custom-layout edit actions come with the panels' layout editing.
void DispPanel::slotActMerge() {}
void DispPanel::slotActUnmerge() {}
void DispPanel::slotActSaveLayout() {}
void DispPanel::slotActCancelLayout() {}

} // namespace ORVALITEV2
