// The "Status" tab: every device the logged-in user may see, with its
// channels as child rows, under a summary that counts the devices by
// connection and recording state, and a bottom bar with the CSV export and
// full-screen buttons. It shows no video.
#pragma once

#include "disppanel.h"

#include <QMutex>
#include <QString>

class QHBoxLayout;
class QDeviceTreeView;
class QIvoraButton;
class QLabel;

namespace UI {
class PixmapWidget;
class PsButton;
} // namespace UI

namespace ORVALITEV2 {

class StatusPanel : public DispPanel
{
    Q_OBJECT

public:
    enum SummaryItem { AllDevices = 0, Disconnect = 1, Connecting = 2, Recording = 3 };

    StatusPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
                MainFrame_callback *frameCallback, int tabIndex);
    ~StatusPanel() override;

    void setControlsHidden(bool hidden) override;
    int getCurrentPage() const override { return 0; }
    void setCurrentPage(int) override {}
    void setViewCaption(int, const QString &) override {}
    void disconnectTreeSignals() override {}
    void connectTreeSignals() override {}
    void applyUserRights() override {}

    QDeviceTreeView *table() const { return m_table; }
    QIvoraButton *csvButton() const { return m_csvButton; }
    UI::PsButton *fullScreenButton() const { return m_fullScreenButton; }
    // The count label of a summary item, found through the summary layout.
    QLabel *summaryCount(int item) const;
    int connectedCount() const { return m_connected; }
    int disconnectedCount() const { return m_disconnected; }
    int recordingCount() const { return m_recording; }
    QString lastCsvFolder() const { return m_lastCsvFolder; }

signals:
    // Asks the main window to close this tab.
    void signalChangeLiveClose();

public slots:
    void slotChangeLoginStatus(bool loggedIn);
    // Refills the table and the summary; the argument is not used.
    void ChangeDeviceInfo(bool first);
    void slotClickCSVExport();

    // Builds the tab; without a skin it stays empty.
    void initUI() override;

private:
    QWidget *buildSummary();

    bool m_controlsHidden = false;
    UI::PsButton *m_fullScreenButton = nullptr;
    QIvoraButton *m_csvButton = nullptr;
    UI::PixmapWidget *m_content = nullptr;
    UI::PixmapWidget *m_headerBar = nullptr;
    QHBoxLayout *m_summaryLayout = nullptr;
    QDeviceTreeView *m_table = nullptr;
    UI::PixmapWidget *m_bottomBar = nullptr;
    int m_connected = 0;
    int m_recording = 0;
    int m_disconnected = 0;
    QMutex m_refreshMutex;
    QString m_lastCsvFolder;
};

} // namespace ORVALITEV2
