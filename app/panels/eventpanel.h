// The "Event" tab: the device event list of the side panel at full size,
// and above it an optional frozen copy ("Snap List") that changes only when
// the operator refreshes it. It shows no video.
#pragma once

#include "disppanel.h"

class QIvoraButton;
class QIvoraCheckBox;

namespace UI {
class PixmapWidget;
class PsButton;
class VkEventListView;
} // namespace UI

namespace ORVALITEV2 {

class EventPanel : public DispPanel
{
    Q_OBJECT

public:
    EventPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
               MainFrame_callback *frameCallback, int tabIndex);
    ~EventPanel() override;

    void setControlsHidden(bool hidden) override;
    int getCurrentPage() const override { return 0; }
    void setCurrentPage(int) override {}
    void setViewCaption(int, const QString &) override {}
    void applyUserRights() override {}
    void disconnectTreeSignals() override {}
    void connectTreeSignals() override {}
    // Builds the tab; without a skin it stays empty.
    void initUI() override;

    UI::VkEventListView *liveList() const { return m_liveList; }
    UI::VkEventListView *snapList() const { return m_snapList; }
    UI::PixmapWidget *snapContainer() const { return m_snapContainer; }
    QIvoraCheckBox *snapCheck() const { return m_snapCheck; }
    QIvoraButton *refreshButton() const { return m_refreshButton; }
    UI::PsButton *fullScreenButton() const { return m_fullScreenButton; }

public slots:
    void slotPreferenceChange() {}

private slots:
    void slotRefreshSnapList();
    void slotSnapListChecked(bool checked);

private:
    QWidget *buildEventArea();
    QWidget *buildBottomBar();

    UI::PixmapWidget *m_snapContainer = nullptr;
    UI::VkEventListView *m_liveList = nullptr;
    UI::VkEventListView *m_snapList = nullptr;
    QIvoraCheckBox *m_snapCheck = nullptr;
    QIvoraButton *m_refreshButton = nullptr;
    bool m_controlsHidden = false;
    UI::PsButton *m_fullScreenButton = nullptr;
};

} // namespace ORVALITEV2
