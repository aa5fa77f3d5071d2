#include "panelkinds.h"

namespace ORVALITEV2 {

void PlaybackPanel::disconnectCamera(int view, bool keepPlaying)
{
    // The playback engine's own stop comes with the playback panel's work;
    // the view lets go of its device either way.
    Q_UNUSED(keepPlaying);
    DispPanel::disconnectView(view);
}

} // namespace ORVALITEV2
