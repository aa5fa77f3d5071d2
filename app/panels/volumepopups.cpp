/*
 * Holds one volume and one mute flag for the microphone and for the speaker, shared by the whole
 * process, and works out where a volume popup sits. Reads and writes take one mutex, and the
 * setters call the given surface before they release it, so the surface gets values in the order
 * they were stored. A mute toggle also goes out through the panel shell, but after the mutex is
 * free again.
 */
#include "volumepopups.h"

#include "panelshell.h"

#include <dizezaruda/dizezaruda.h>
#include <skin/skinids.h>

#include <QMutex>
#include <QMutexLocker>

namespace ORVALITEV2 {

namespace {

struct SharedAudio {
    QMutex mutex;
    int volume[2] = {AudioSettings::kDefaultVolume, AudioSettings::kDefaultVolume};
    bool muted[2] = {false, false};
};

SharedAudio &shared()
{
    // Built on first use; C++ makes that construction thread-safe, so no start-up order matters.
    static SharedAudio audio;
    return audio;
}

int slot(AudioSettings::Kind kind)
{
    return kind == AudioSettings::Microphone ? 0 : 1;
}

// Callers hold the shared mutex, which is not recursive: a surface call that led back into
// AudioSettings on this thread would deadlock.
void applyMuted(AudioSettings::Kind kind, bool muted, CDizezarUda *surface)
{
    if (!surface)
        return;
    if (kind == AudioSettings::Microphone)
        surface->SetMicMute(muted);
    else
        surface->SetAudioMute(muted);
}

} // namespace

quint32 AudioSettings::buttonImage(Kind kind, bool muted)
{
    if (kind == Microphone)
        return muted ? GUI_SKIN::kButtonMicMuted : GUI_SKIN::kButtonMic;
    return muted ? GUI_SKIN::kButtonSpeakerMuted : GUI_SKIN::kButtonSpeaker;
}

int AudioSettings::volume(Kind kind)
{
    QMutexLocker locker(&shared().mutex);
    return shared().volume[slot(kind)];
}

bool AudioSettings::isMuted(Kind kind)
{
    QMutexLocker locker(&shared().mutex);
    return shared().muted[slot(kind)];
}

void AudioSettings::setVolume(Kind kind, int volume, CDizezarUda *surface)
{
    // Out-of-range input is clamped, not refused: 0 is stored as 1 and 130 as 100.
    const int kept = qBound(kMinimumVolume, volume, kMaximumVolume);
    QMutexLocker locker(&shared().mutex);
    shared().volume[slot(kind)] = kept;
    if (!surface)
        return;
    if (kind == Microphone)
        surface->SetMicVolume(kept);
    else
        surface->SetAudioVolume(kept);
}

void AudioSettings::setMuted(Kind kind, bool muted, CDizezarUda *surface)
{
    QMutexLocker locker(&shared().mutex);
    shared().muted[slot(kind)] = muted;
    applyMuted(kind, muted, surface);
}

bool AudioSettings::toggleMuted(Kind kind, CDizezarUda *surface)
{
    bool muted;
    {
        // Reading and inverting share one lock, so two toggles at once cannot both start from the
        // same flag.
        QMutexLocker locker(&shared().mutex);
        muted = !shared().muted[slot(kind)];
        shared().muted[slot(kind)] = muted;
        applyMuted(kind, muted, surface);
    }
    // Each panel's setMicMute / setAudioMute takes the mutex itself.
    broadcastMuted(kind, muted);
    return muted;
}

void AudioSettings::broadcastMuted(Kind kind, bool muted)
{
    IPanelShell *shell = panelShell();
    if (!shell)
        return;
    if (kind == Microphone)
        shell->setMicMuteAll(muted);
    else
        shell->setAudioMuteAll(muted);
}

namespace volumepopup {

// For an area of rows 0 to 599, a popup 200 high gets top 599 - 5 - 200 + 1 = 395, which puts its
// last row at 594.
QPoint placement(AudioSettings::Kind kind, const QRect &areaGlobal, const QSize &popupSize)
{
    const int left = areaGlobal.left() + (kind == AudioSettings::Microphone ? 5 : 50);
    // The bottom edge 5 pixels above the area's: the last row is bottom - 5.
    const int top = areaGlobal.bottom() - 5 - popupSize.height() + 1;
    return QPoint(left, top);
}

} // namespace volumepopup

} // namespace ORVALITEV2
