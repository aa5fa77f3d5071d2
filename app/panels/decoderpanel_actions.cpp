// What the decoder tab answers its view actions and its strip (the shared
// controllers do the rest): the web page's port, the display area's
// picture, full screen, mute, and the keys that leave full-screen display.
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

// Without a hub the folder is an empty string, and the save dialog's proposed name is then built
// from that.
QString snapshotFolder(QGlobalConfig *hub)
{
    return hub ? hub->m_preference.snapshot_path : QString();
}

} // namespace

int DecoderPanel::webPagePort(const TySpDeviceInfo &record) const
{
    return record->GetWebserverPort();
}

// Grabs the area's rectangle from the primary screen rather than rendering the widget, so whatever
// covers the area at that moment is in the picture too. Nothing happens before the surface exists.
void DecoderPanel::saveDisplayPicture()
{
    QWidget *area = surfaceContainer();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!area || !screen || !isSurfaceCreated())
        return;
    // A ratio of zero or less becomes 1.0, which keeps the divisions below valid. Only the size is
    // divided, not the origin: an area of 1920 x 1080 at ratio 1.5 is grabbed as 1280 x 720, with
    // fractions cut off.
    const qreal ratio = GetDisplay()->GetDevicePixelRatio() > 0 ? GetDisplay()->GetDevicePixelRatio() : 1.0;
    const QRect rect(area->mapToGlobal(QPoint(0, 0)), QSize(int(area->width() / ratio), int(area->height() / ratio)));
    const QPixmap shot = seams::grabScreen(screen, rect);
    if (shot.isNull())
        return;
    const QString proposed = viewactions::snapshotDefaultName(snapshotFolder(hub()), QString(), seams::now());
    const QString chosen = seams::saveFileName(this, tr("Save As"), proposed, viewactions::snapshotFilter());
    // An empty name means the dialog was cancelled, so no file is written.
    if (!chosen.isEmpty())
        viewactions::saveSnapshot(shot.toImage(), chosen);
}

// --------------------------------------------------------------------- strip

void DecoderPanel::requestFullScreen(bool on)
{
    if (MainFrame_callback *frame = frameCallback())
        frame->requestFullScreen(on);
}

void DecoderPanel::stripFullScreen()
{
    if (skinContext())
        requestFullScreen(true);
}

// Null until the surface is created, so callers must check the result.
CDizezarUda *DecoderPanel::stripSurface() const
{
    return isSurfaceCreated() ? GetDisplay() : nullptr;
}

void DecoderPanel::setMicMute(bool on)
{
    m_strip->setMicMute(on);
}

void DecoderPanel::setAudioMute(bool on)
{
    m_strip->setAudioMute(on);
}

void DecoderPanel::setViewCaption(int view, const QString &text)
{
    // A caption that arrives before the surface exists is dropped, not kept for later.
    if (isSurfaceCreated())
        GetDisplay()->SetCaption(view, text);
}

// --------------------------------------------------------------------- keys

void DecoderPanel::keyPressEvent(QKeyEvent *event)
{
    if (event && event->key() == Qt::Key_Escape)
        requestFullScreen(false);
    // Escape goes on to the base class as well; leaving full screen does not consume the key.
    DispPanel::keyPressEvent(event);
}

void DecoderPanel::slotKeyPress(QKeyEvent *pEvent)
{
    // Unlike keyPressEvent, this reacts to Escape only while the controls are hidden.
    if (pEvent && pEvent->key() == Qt::Key_Escape && areControlsHidden())
        requestFullScreen(false);
}

void DecoderPanel::slotKeyPressChildWidget()
{
    if (skinContext())
        requestFullScreen(false);
}

} // namespace ORVALITEV2
