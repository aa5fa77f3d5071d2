// The display panel kinds a tab can hold. Each is an empty panel of its
// class with its surface for now; the panels' own work fills them in.
#pragma once

#include "decoderpanel.h"
#include "disppanel.h"
#include "eventpanel.h"
#include "logpanel.h"
#include "mappanel.h"
#include "statuspanel.h"
#include "livepanel.h"

namespace ORVALITEV2 {

// Kinds 5 and 6.
class PlaybackPanel : public DispPanel
{
    Q_OBJECT
public:
    PlaybackPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
                  MainFrame_callback *frameCallback, int tabIndex);
    // Releases the device of one playback view; keepPlaying leaves the
    // others' playback running.
    void disconnectCamera(int view, bool keepPlaying = false);
signals:
    void signalChangeLiveClose();
};

} // namespace ORVALITEV2
