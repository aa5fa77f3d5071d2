// The control strip below a display panel's grid: the microphone and
// speaker volume buttons with their popups, snapshot, event spot, layout,
// full screen and disconnect-all buttons around the page navigator. The
// live panel and the decoder tab each own one; what a button does that
// differs between them (the snapshot, full screen, disconnecting, turning a
// page) the panel answers through ControlStripHost.
#pragma once

#include <QObject>
#include <QString>

#include <array>

class CDizezarUda;
class QHBoxLayout;
class QIvoraButton;
class QIvoraPageNavi;
class QWidget;

namespace UI {
class PixmapWidget;
class QMicSpeakerDialog;
}

namespace ORVALITEV2 {

class DispPanel;

// What the strip asks of the panel that owns it.
class ControlStripHost
{
public:
    // The "Snapshot" button: the panel saves a picture of its video area.
    virtual void stripSnapshot() = 0;
    virtual void stripFullScreen() = 0;
    virtual void stripDisconnectAll() = 0;
    // The navigator shows another page.
    virtual void stripPageTurned() = 0;
    // The surface volume and mute go to; null while there is none.
    virtual CDizezarUda *stripSurface() const = 0;

protected:
    ~ControlStripHost() = default;
};

class ControlStripController : public QObject
{
    Q_OBJECT

public:
    // The buttons' ids, as the panels' own enums name them.
    enum Id {
        kMicVolume = 0,
        kSpeakerVolume = 1,
        kSnapshot = 2,
        kEventSpot = 3,
        kLayout = 4,
        kFullscreen = 5,
        kDisconnectAll = 6,
        kButtonCount = 7,
        // The navigator's ids.
        kPrevPage = 7,
        kNextPage = 9,
    };
    static constexpr int kStripMarginH = 6;
    static constexpr int kButtonWidth = 36;
    static constexpr int kButtonHeight = 42;
    static constexpr int kTooltipMs = 3000;

    // context: the translation context of the tooltips.
    ControlStripController(DispPanel *panel, ControlStripHost *host, const char *context);
    ~ControlStripController() override;

    // Fills strip with the buttons and the navigator; false when a button
    // cannot be made.
    bool build(UI::PixmapWidget *strip);

    UI::PixmapWidget *widget() const { return m_strip; }
    QIvoraButton *button(int id) const;
    QIvoraPageNavi *pageNavigator() const { return m_pageNavi; }
    // The navigator's page; 0, and nothing set, without a navigator.
    int currentPage() const;
    void setCurrentPage(int page);
    // The volume popups while they exist; null otherwise.
    UI::QMicSpeakerDialog *micPopup() const { return m_micPopup; }
    UI::QMicSpeakerDialog *speakerPopup() const { return m_speakerPopup; }
    void setButtonImage(int id, quint32 image);
    void setMicMute(bool mute);
    void setAudioMute(bool mute);
    // The strip, the navigator and every button.
    void setHidden(bool hidden);

signals:
    void clicked(int id);

public slots:
    void slotClickMenuButtons(int id);
    void slotChangeMicValue(int volume);
    void slotChangeSpeakerValue(int volume);
    void slotMicClickedMute();
    void slotSpeakerClickedMute();
    void slotMicEscPress();
    void slotSpeakerEscPress();
    void slotPageTurned();
    void slotUpdateCurrentPage();

private:
    QString text(const char *source) const;

    DispPanel *m_panel;
    ControlStripHost *m_host;
    const char *m_context;
    UI::PixmapWidget *m_strip = nullptr;
    QIvoraPageNavi *m_pageNavi = nullptr;
    std::array<QIvoraButton *, kButtonCount> m_buttons{};
    UI::QMicSpeakerDialog *m_micPopup = nullptr;
    UI::QMicSpeakerDialog *m_speakerPopup = nullptr;
};

// The strip's clicks and the panel's clicked signal reach each other, and
// the panel's connect and disconnect requests reach its slots of the same
// names.
template <class Panel>
void wireStripAndRequests(ControlStripController *strip, Panel *panel)
{
    QObject::connect(strip, &ControlStripController::clicked, panel, &Panel::clicked);
    QObject::connect(panel, &Panel::clicked, strip, &ControlStripController::slotClickMenuButtons);
    QObject::connect(panel, &Panel::signalNeedConnectDevices, panel, &Panel::slotNeedConnectDevices);
    QObject::connect(panel, &Panel::signalNeedDisconnectDevices, panel, &Panel::slotNeedDisconnectDevices);
}

} // namespace ORVALITEV2
