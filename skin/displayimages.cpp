// The pictures, font and colours of a video surface.
#include "orvalitev2.h"

namespace GUI_SKIN {

// The video view's pictures, font and colours are handed over once the
// bundle holds the pictures.
bool OrvaliteV2::load_display_lib_images(CDizezarUda *)
{
    return true;
}

} // namespace GUI_SKIN
