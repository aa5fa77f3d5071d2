// What the operator does with a decoder view and with the strip: the
// digital-zoom and rotation menus, the view actions, the strip buttons,
// volume and mute, and the keys that leave full-screen display.
#include "decoderpanel.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <session/pdimanage.h>
#include <shell/mainframecallback.h>
#include <shell/ovviewer.h>
#include <skin/skinentry.h>
#include <widgets/ivorabutton.h>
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

namespace ORVALITEV2 {

namespace {

QString snapshotFolder(QGlobalConfig *hub)
{
    const QString folder = hub ? hub->m_preference.snapshot_path : QString();
    return folder.isEmpty() ? QDir::currentPath() : folder;
}

const QString kSnapshotFilter = QStringLiteral("BMP Files (*.bmp);;JPG Files (*.jpg);;All Files (*)");

// Saves picture under a name the user picks; a name without an extension
// saves nothing.
void savePicture(QWidget *parent, const QImage &picture, const QString &defaultName)
{
    const QString name = seams::saveFileName(parent, DecoderPanel::tr("Save As"), defaultName, kSnapshotFilter);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (name.isEmpty() || dot < 0)
        return;
    const QByteArray format = name.mid(dot + 1).toLatin1();
    qDebug("result = %d", int(picture.save(name, format.constData())));
}

QString timeStampName()
{
    return seams::now().toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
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
    QImage picture;
    QString caption;
    if (!surface || !surface->GetImage(surface->GetSelect(), picture, caption))
        return;
    const QString file = caption.isEmpty() ? timeStampName() : caption;
    savePicture(this, picture, snapshotFolder(hub()) + QLatin1Char('/') + file + QStringLiteral(".bmp"));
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
    if (!record || !hub())
        return;
    record->SetRotationAngle(fAngle);
    record->SetInfoXml(record->MakeInfoXml());
    hub()->modifyDevice(record, true);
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
    case kAudioVolume:
        // The volume popups are the live tab's; both buttons stay hidden here.
        break;
    case kSnapshot: {
        QWidget *area = surfaceContainer();
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!area || !screen)
            break;
        const QRect rect(area->mapToGlobal(QPoint(0, 0)), area->size());
        const QPixmap shot = seams::grabScreen(screen, rect);
        if (shot.isNull())
            break;
        savePicture(this, shot.toImage(), snapshotFolder(hub()) + QLatin1Char('/') + timeStampName()
                                              + QStringLiteral(".bmp"));
        break;
    }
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

void DecoderPanel::slotChangeMicValue(int nValue)
{
    m_micVolume = nValue;
    if (isSurfaceCreated())
        GetDisplay()->SetMicVolume(nValue);
}

void DecoderPanel::slotChangeSpeakerValue(int nValue)
{
    m_speakerVolume = nValue;
    if (isSurfaceCreated())
        GetDisplay()->SetAudioVolume(nValue);
}

void DecoderPanel::slotMicClickedMute()
{
    const bool muted = !m_micMuted;
    setMicMute(muted);
    Ovviewer::setMicMuteAll(muted);
}

void DecoderPanel::slotSpeakerClickedMute()
{
    const bool muted = !m_speakerMuted;
    setAudioMute(muted);
    Ovviewer::setAudioMuteAll(muted);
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
    m_micMuted = on;
    setButtonImage(kMicVolume, on ? kImageMicMuted : kImageMic);
    if (isSurfaceCreated())
        GetDisplay()->SetMicMute(on);
}

void DecoderPanel::setAudioMute(bool on)
{
    m_speakerMuted = on;
    setButtonImage(kAudioVolume, on ? kImageSpeakerMuted : kImageSpeaker);
    if (isSurfaceCreated())
        GetDisplay()->SetAudioMute(on);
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
