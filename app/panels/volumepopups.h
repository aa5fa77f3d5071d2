// The microphone and speaker settings every display panel shares, and the
// volume popup a panel opens above its strip. Any panel with a surface and
// a "Mic Volume" / "Audio Volume" pair of buttons uses these, so the volume
// and mute state stays one for the whole program.
#pragma once

#include <dialogs/micspeakerdialog.h>

#include <QObject>
#include <QPoint>
#include <QWidget>

class CDizezarUda;

namespace ORVALITEV2 {

class AudioSettings
{
public:
    enum Kind { Microphone = 0, Speaker = 1 };
    static constexpr int kMinimumVolume = 1;
    static constexpr int kMaximumVolume = 100;
    static constexpr int kDefaultVolume = 50;
    // Skin button images of the strip buttons, by kind and state.
    static quint32 buttonImage(Kind kind, bool muted);

    static int volume(Kind kind);
    static bool isMuted(Kind kind);
    // Stores the volume and hands it to the surface (when there is one),
    // under the one process-wide mutex.
    static void setVolume(Kind kind, int volume, CDizezarUda *surface);
    // Stores the flag and hands it to the surface, under the mutex.
    static void setMuted(Kind kind, bool muted, CDizezarUda *surface);
    // Inverts the flag and hands it to the surface under the mutex, then,
    // with the mutex released, gives it to every display panel of every
    // main panel. The new flag.
    static bool toggleMuted(Kind kind, CDizezarUda *surface);
    // Every display panel of every main panel takes the flag.
    static void broadcastMuted(Kind kind, bool muted);
};

namespace volumepopup {

// Where a popup of that kind sits: its left edge 5 (microphone) or 50
// (speaker) pixels right of the video area's left edge, its bottom 5 pixels
// above the area's bottom, in global coordinates.
QPoint placement(AudioSettings::Kind kind, const QRect &areaGlobal, const QSize &popupSize);

// A click on the popup's button: an existing popup is deleted, and when it
// was showing, that is all. Otherwise a new popup with the current volume
// and mute flag opens against the video area and takes the focus; its
// value goes straight to onValue, its mute click and Esc queued to onMute
// and onEsc. True when a popup is open afterwards.
template <class Panel>
bool toggle(UI::QMicSpeakerDialog *&popup, AudioSettings::Kind kind, QWidget *videoArea,
            Panel *panel, void (Panel::*onValue)(int), void (Panel::*onMute)(),
            void (Panel::*onEsc)())
{
    if (popup) {
        const bool wasVisible = popup->isVisible();
        delete popup;
        popup = nullptr;
        if (wasVisible)
            return false;
    }
    // No parent: the popup floats above the panel's native surface window.
    popup = new UI::QMicSpeakerDialog(nullptr, int(kind), AudioSettings::kMinimumVolume,
                                      AudioSettings::kMaximumVolume, AudioSettings::volume(kind),
                                      AudioSettings::isMuted(kind));
    if (kind == AudioSettings::Microphone) {
        QObject::connect(popup, &UI::QMicSpeakerDialog::signalChangeMicValue, panel, onValue,
                         Qt::DirectConnection);
        QObject::connect(popup, &UI::QMicSpeakerDialog::signalMicClickedMute, panel, onMute,
                         Qt::QueuedConnection);
    } else {
        QObject::connect(popup, &UI::QMicSpeakerDialog::signalChangeSpeakerValue, panel, onValue,
                         Qt::DirectConnection);
        QObject::connect(popup, &UI::QMicSpeakerDialog::signalSpeakerClickedMute, panel, onMute,
                         Qt::QueuedConnection);
    }
    QObject::connect(popup, &UI::QBaseDialog::signalKeyPressEsc, panel, onEsc, Qt::QueuedConnection);
    if (videoArea) {
        const QRect area(videoArea->mapToGlobal(QPoint(0, 0)), videoArea->size());
        popup->move(placement(kind, area, popup->size()));
    }
    popup->show();
    popup->setFocus();
    return true;
}

} // namespace volumepopup

} // namespace ORVALITEV2
