// What the operator does with a decoder view and with the strip: the
// digital-zoom and rotation menus, the view actions, the strip buttons,
// volume and mute, and the keys that leave full-screen display.
#include "decoderpanel.h"
#include "mainframecallback.h"
#include "viewactions.h"
#include "volumepopups.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <session/pdimanage.h>
#include <skin/skinentry.h>
#include <widgets/ivorabutton.h>
#include <widgets/pixmapwidget.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>
#include <QWindow>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {

QString snapshotFolder(QGlobalConfig *hub)
{
    return hub ? hub->m_preference.snapshot_path : QString();
}

} // namespace

bool DecoderPanel::menusAllowed() const
{
    QGlobalConfig *config = hub();
    return config && config->isLoggedIn() && !config->isScreenLocked() && isSurfaceCreated();
}

void DecoderPanel::popupViewMenu(QVkMenu *menu, QMouseEvent *event)
{
    menu->setMinimumWidth(kLayoutMenuMinWidth);
    m_lastMenuPos = event->globalPos();
    seams::popupMenu(menu, m_lastMenuPos);
}

void DecoderPanel::slotDigitalZoomContextMenu(QMouseEvent *pEvent)
{
    if (!pEvent || !menusAllowed() || getViewDeviceKey(selectedView()).isEmpty())
        return;
    m_digitalZoomMenu->clear();
    m_digitalZoomMenu->addAction(m_actDZoomExit);
    popupViewMenu(m_digitalZoomMenu, pEvent);
}

void DecoderPanel::slotRotContextMenu(QMouseEvent *pEvent)
{
    if (!pEvent || !menusAllowed() || getViewDeviceKey(selectedView()).isEmpty())
        return;
    m_rotationMenu->clear();
    for (size_t i = 0; i + 1 < m_rotationActions.size(); ++i)
        m_rotationMenu->addAction(m_rotationActions[i]);
    m_rotationMenu->addSeparator();
    m_rotationMenu->addAction(m_rotationActions.back());
    popupViewMenu(m_rotationMenu, pEvent);
}

// --------------------------------------------------------------------- view actions

void DecoderPanel::slotActSnapShot()
{
    CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr;
    if (surface)
        viewactions::takeSnapshot(this, surface, surface->GetSelect(), snapshotFolder(hub()));
}

void DecoderPanel::saveDisplayPicture()
{
    QWidget *area = surfaceContainer();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!area || !screen || !isSurfaceCreated())
        return;
    const qreal ratio = GetDisplay()->GetDevicePixelRatio() > 0 ? GetDisplay()->GetDevicePixelRatio() : 1.0;
    const QRect rect(area->mapToGlobal(QPoint(0, 0)), QSize(int(area->width() / ratio), int(area->height() / ratio)));
    const QPixmap shot = seams::grabScreen(screen, rect);
    if (shot.isNull())
        return;
    const QString proposed = viewactions::snapshotDefaultName(snapshotFolder(hub()), QString(), seams::now());
    const QString chosen = seams::saveFileName(this, tr("Save As"), proposed, viewactions::snapshotFilter());
    if (!chosen.isEmpty())
        viewactions::saveSnapshot(shot.toImage(), chosen);
}

void DecoderPanel::setRotation(float angle)
{
    if (isSurfaceCreated())
        GetDisplay()->SetEnableRotation(selectedView(), true, angle);
}

void DecoderPanel::slotActRotation()
{
    if (!getViewDeviceKey(selectedView()).isEmpty())
        setRotation(0);
}

void DecoderPanel::slotActRotClock0() { setRotation(0); }
void DecoderPanel::slotActRotClock90() { setRotation(90); }
void DecoderPanel::slotActRotClock180() { setRotation(180); }
void DecoderPanel::slotActRotCounterClock90() { setRotation(-90); }
void DecoderPanel::slotActRotCounterClock180() { setRotation(-180); }

void DecoderPanel::slotActRotExit()
{
    if (!isSurfaceCreated())
        return;
    const int view = selectedView();
    const float angle = GetDisplay()->GetRotationAngle(view);
    GetDisplay()->SetEnableRotation(view, false, angle);
    slotExitRotation(view, angle);
}

void DecoderPanel::slotExitRotation(int nChannel, float fAngle)
{
    const TySpDeviceInfo record = viewRecord(nChannel);
    if (record && !viewactions::storeRotation(hub(), record, fAngle))
        qCWarning(lcPanels, "rotation of view %d not stored", nChannel);
}

void DecoderPanel::slotActDigitalZoom()
{
    const int view = selectedView();
    if (getViewDeviceKey(view).isEmpty())
        return;
    GetDisplay()->SetEnableDigitalZoom(view, !GetDisplay()->IsEnableDigitalZoom(view));
}

void DecoderPanel::slotActDZoomExit()
{
    if (isSurfaceCreated())
        GetDisplay()->SetEnableDigitalZoom(selectedView(), false);
}

void DecoderPanel::slotActAspectRatio()
{
    const int view = selectedView();
    if (getViewDeviceKey(view).isEmpty())
        return;
    const bool on = !GetDisplay()->IsEnableAspectRatio(view);
    GetDisplay()->SetEnableAspectRatio(view, on, 0);
    m_actAspectRatio->setChecked(on);
}

void DecoderPanel::slotActOpenWebPage()
{
    const TySpDeviceInfo record = viewRecord(selectedView());
    if (!record)
        return;
    QString host = record->GetAddress();
    CPDIManage *session = decoderSessionOf(record);
    if (DEVICE_INFO::IsRecorderType(record->GetDeviceType()) && record->IsEnableDvrns() == 1 && session)
        host = session->ResolveDdnsAddress();
    seams::openUrl(QUrl(QStringLiteral("http://%1:%2").arg(host).arg(record->GetWebserverPort())));
}

void DecoderPanel::slotActCloseFullscreen()
{
    requestFullScreen(false);
}

void DecoderPanel::slotActMicrophone()
{
    if (!isSurfaceCreated())
        return;
    const int view = selectedView();
    const bool on = !GetDisplay()->IsEnableMic(view);
    GetDisplay()->SetEnableMic(view, on);
    m_actMicrophone->setChecked(on);
    const TySpDeviceInfo record = viewRecord(view);
    CPDIManage *session = decoderSessionOf(record);
    if (!session)
        return;
    const QString key = record->GetUuid();
    if (on) {
        int channel = -1;
        int parameter = 0;
        int sampleRate = 0;
        session->GetStreamInfo(key, &channel, &parameter, &sampleRate);
        if (channel != -1)
            session->StartTwoWayAudio(key);
    } else {
        session->StopTwoWayAudio(key);
    }
}

void DecoderPanel::slotActAudio()
{
    const int view = selectedView();
    if (getViewDeviceKey(view).isEmpty())
        return;
    const bool on = !GetDisplay()->IsEnableAudio(view);
    GetDisplay()->SetEnableAudio(view, on);
    m_actAudio->setChecked(on);
}

// --------------------------------------------------------------------- strip

void DecoderPanel::requestFullScreen(bool on)
{
    if (MainFrame_callback *frame = frameCallback())
        frame->requestFullScreen(on);
}

void DecoderPanel::setButtonImage(int id, quint32 image)
{
    QIvoraButton *button = stripButton(id);
    if (!button)
        return;
    const QRect geometry = button->geometry();
    if (const GUI_SKIN::BUTTONIMG *record = skin() ? skin()->get_button_image(image) : nullptr)
        button->setStatePixmaps(record->normal, record->hover, record->pressed, record->fifth, record->disabled);
    button->setProperty("skinImage", image);
    button->setGeometry(geometry);
    button->update();
}

void DecoderPanel::slotClickMenuButtons(int id)
{
    switch (id) {
    case kMicVolume:
        volumepopup::toggle(m_micPopup, AudioSettings::Microphone, m_displayArea, this,
                            &DecoderPanel::slotChangeMicValue, &DecoderPanel::slotMicClickedMute,
                            &DecoderPanel::slotMicEscPress);
        break;
    case kAudioVolume:
        volumepopup::toggle(m_speakerPopup, AudioSettings::Speaker, m_displayArea, this,
                            &DecoderPanel::slotChangeSpeakerValue, &DecoderPanel::slotSpeakerClickedMute,
                            &DecoderPanel::slotSpeakerEscPress);
        break;
    case kSnapshot:
        saveDisplayPicture();
        break;
    case kEventSpot:
        if (isSurfaceCreated()) {
            const int view = selectedView();
            setEventSpot(view, !GetDisplay()->IsEnableEventChannel(view));
        }
        break;
    case kLayout:
        showLayoutSelector();
        break;
    case kFullscreen:
        if (skinContext())
            requestFullScreen(true);
        break;
    case kDisconnectAll:
        disconnectAll();
        stopLayoutSequence();
        break;
    default:
        break;
    }
}

CDizezarUda *DecoderPanel::surfaceOrNull() const
{
    return isSurfaceCreated() ? GetDisplay() : nullptr;
}

bool DecoderPanel::isMicMuted() const
{
    return AudioSettings::isMuted(AudioSettings::Microphone);
}

bool DecoderPanel::isSpeakerMuted() const
{
    return AudioSettings::isMuted(AudioSettings::Speaker);
}

void DecoderPanel::slotChangeMicValue(int nValue)
{
    AudioSettings::setVolume(AudioSettings::Microphone, nValue, surfaceOrNull());
}

void DecoderPanel::slotChangeSpeakerValue(int nValue)
{
    AudioSettings::setVolume(AudioSettings::Speaker, nValue, surfaceOrNull());
}

void DecoderPanel::slotMicClickedMute()
{
    const bool muted = AudioSettings::toggleMuted(AudioSettings::Microphone, surfaceOrNull());
    // A tab outside every main panel misses the broadcast.
    setButtonImage(kMicVolume, AudioSettings::buttonImage(AudioSettings::Microphone, muted));
}

void DecoderPanel::slotSpeakerClickedMute()
{
    const bool muted = AudioSettings::toggleMuted(AudioSettings::Speaker, surfaceOrNull());
    setButtonImage(kAudioVolume, AudioSettings::buttonImage(AudioSettings::Speaker, muted));
}

void DecoderPanel::slotMicEscPress()
{
    slotClickMenuButtons(kMicVolume);
}

void DecoderPanel::slotSpeakerEscPress()
{
    slotClickMenuButtons(kAudioVolume);
}

void DecoderPanel::setMicMute(bool on)
{
    AudioSettings::setMuted(AudioSettings::Microphone, on, surfaceOrNull());
    setButtonImage(kMicVolume, on ? kImageMicMuted : kImageMic);
}

void DecoderPanel::setAudioMute(bool on)
{
    AudioSettings::setMuted(AudioSettings::Speaker, on, surfaceOrNull());
    setButtonImage(kAudioVolume, on ? kImageSpeakerMuted : kImageSpeaker);
}

void DecoderPanel::setViewCaption(int view, const QString &text)
{
    if (isSurfaceCreated())
        GetDisplay()->SetCaption(view, text);
}

// --------------------------------------------------------------------- keys

void DecoderPanel::keyPressEvent(QKeyEvent *event)
{
    if (event && event->key() == Qt::Key_Escape)
        requestFullScreen(false);
    DispPanel::keyPressEvent(event);
}

void DecoderPanel::slotKeyPress(QKeyEvent *pEvent)
{
    if (pEvent && pEvent->key() == Qt::Key_Escape && areControlsHidden())
        requestFullScreen(false);
}

void DecoderPanel::slotKeyPressChildWidget()
{
    if (skinContext())
        requestFullScreen(false);
}

} // namespace ORVALITEV2
