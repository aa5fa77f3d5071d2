// What the map tree asks of the main window: the dialogs that make a map
// group and a map. The tree stores the record once the dialog has closed.
// What the map view asks of it: quick views and the "Multi View" window.
#include "ovviewer.h"

#include "mainpanel.h"

#include <config/globalconfig.h>
#include <database/records.h>
#include <maps/addmapdialog.h>
#include <panels/livepanel.h>
#include <panels/quickviewdlg.h>
#include <session/pdimanageregistry.h>
#include <widgets/iquickview.h>
#include <widgets/panelseams.h>

#include <QPointer>

QSharedPointer<st_map_group> Ovviewer::addMapGroup(QWidget *sidePanel,
                                                  const QSharedPointer<st_map_group> &parentGroup)
{
    Q_UNUSED(sidePanel);
    AddMapGroupDialog dialog(parentGroup, nullptr);
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
    tySpMapGroup created;
    connect(&dialog, &AddMapGroupDialog::sigCreateMapGroup, &dialog,
            [&created](const tySpMapGroup &group) { created = group; });
    ORVALITEV2::seams::runModal(&dialog);
    return created;
}

QSharedPointer<st_map> Ovviewer::addMap(QWidget *sidePanel, const QSharedPointer<st_map> &parentMap,
                                        const QList<QSharedPointer<st_map_group>> &groups,
                                        const QString &selectedGroupKey)
{
    Q_UNUSED(sidePanel);
    AddMapDialog dialog(parentMap, nullptr);
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
    dialog.setMapGroups(groups, selectedGroupKey);
    tySpMap created;
    connect(&dialog, &AddMapDialog::sigCreateMap, &dialog, [&created](const tySpMap &map) { created = map; });
    ORVALITEV2::seams::runModal(&dialog);
    return created;
}

namespace {

// The panels' dialog behind the interface the map view holds. Released
// with the last shared pointer; a dialog that deletes itself on close is
// only watched.
class ShellQuickView : public IQuickView
{
public:
    explicit ShellQuickView(QuickViewDlg *dialog) : m_dialog(dialog)
    {
        connect(dialog, &QuickViewDlg::signalClosed, this, &IQuickView::signalClosed);
    }
    ~ShellQuickView() override
    {
        if (!m_dialog)
            return;
        QObject::disconnect(m_dialog, nullptr, this, nullptr);
        // Its snapshot save dialog may still run inside it.
        if (m_dialog->isSaveDialogOpen())
            m_dialog->deleteLater();
        else
            delete m_dialog.data();
    }

    QWidget *widget() const override { return m_dialog; }
    void setKeepOpenOnFocus(bool on) override
    {
        if (m_dialog)
            m_dialog->setKeepOpenOnFocus(on);
    }
    void setItemKey(const QString &key) override
    {
        if (m_dialog)
            m_dialog->setItemKey(key);
    }
    QString itemKey() const override { return m_dialog ? m_dialog->itemKey() : QString(); }
    void showWithTimeout(int seconds) override
    {
        if (m_dialog)
            m_dialog->showWithTimeout(seconds);
    }
    void closeWindow() override
    {
        if (m_dialog)
            m_dialog->closeWindow();
    }

private:
    QPointer<QuickViewDlg> m_dialog;
};

} // namespace

QSharedPointer<IQuickView> Ovviewer::createQuickView(const TySpDeviceInfo &device, bool live,
                                                     const QDateTime &start)
{
    // A quick view builds its own session: never for a camera or a right
    // the logged-in user does not hold.
    QGlobalConfig *hub = QGlobalConfig::instance();
    if (!device || !hub->loginUserMay(live ? Rights::kLive : Rights::kPlayback, device))
        return {};
    auto *dialog = new QuickViewDlg(device, this, live, start, CPDIManageRegistry::Instance(), nullptr,
                                    Qt::WindowFlags());
    return QSharedPointer<IQuickView>(new ShellQuickView(dialog));
}

void Ovviewer::openMultiView(const QList<TySpDeviceInfo> &devices)
{
    QList<TySpDeviceInfo> allowed;
    for (const TySpDeviceInfo &device : devices)
        if (QGlobalConfig::instance()->loginUserMay(Rights::kLive, device))
            allowed << device;
    if (allowed.isEmpty())
        return;
    auto *window = new ORVALITEV2::MainPanel(801, nullptr, this, true);
    auto *live = new ORVALITEV2::LivePanel(QGlobalConfig::instance(), window, this, window, 0);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &ORVALITEV2::MainPanel::signalTerminatePannel, window,
            &ORVALITEV2::MainPanel::terminateFromUser);
    live->setMainPanel(window);
    if (!window->initializeMultiView(live, false, false)) {
        delete window;
        return;
    }
    window->setTitle(tr("Multi View"));
    window->show();
    live->slotNeedConnectDevices({}, allowed, -1);
}
