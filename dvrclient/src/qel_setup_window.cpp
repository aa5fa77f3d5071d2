// The module window inside the host window (X11).
#include "qel_setup.h"

#include "dl_common.h"

#include <X11/Xlib.h>

#include <algorithm>

namespace qelint {

namespace {

// Xlib reports errors through one process-wide handler; ours only notes
// that the request failed (the default one ends the process).
thread_local bool t_xError = false;
// Xlib ignores the value returned here; what counts is the flag, which qel_setup_embed reads after
// its requests.
int noteError(Display *, XErrorEvent *)
{
    t_xError = true;
    return 0;
}

} // namespace

// Sizes are settled before positions, because centring needs them: a size below 1 becomes the
// module's, a negative position centres. A box larger than the module is then cut to the module's
// size, with the module centred in it. With x -1, y -1 and 600 by 0 for a 400x300 module in an
// 800x600 host, the box is first 600x300 at 100,150 and ends as 400x300 at 200,150.
qel_setup_rect qel_setup_place(int x, int y, int width, int height, int module_width, int module_height,
                               int host_width, int host_height)
{
    qel_setup_rect r{x, y, width, height};
    if (r.width < 1)
        r.width = module_width;
    if (r.height < 1)
        r.height = module_height;
    if (r.x < 0)
        r.x = (host_width - r.width) / 2;
    if (r.y < 0)
        r.y = (host_height - r.height) / 2;
    if (module_width < r.width) {
        r.x += (r.width - module_width) / 2;
        r.width = module_width;
    }
    if (module_height < r.height) {
        r.y += (r.height - module_height) / 2;
        r.height = module_height;
    }
    return r;
}

int qel_setup_embed(unsigned long host, unsigned long module, int x, int y, int width, int height,
                    qel_setup_rect *placed)
{
    if (!host || !module)
        return -1;
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        dl_log("setup: the X display cannot be opened");
        return -1;
    }
    XErrorHandler previous = XSetErrorHandler(noteError);
    t_xError = false;
    XWindowAttributes hostAttr{}, moduleAttr{};
    int result = -1;
    if (XGetWindowAttributes(d, Window(host), &hostAttr) && XGetWindowAttributes(d, Window(module), &moduleAttr) &&
        !t_xError) {
        const qel_setup_rect r = qel_setup_place(x, y, width, height, moduleAttr.width, moduleAttr.height,
                                                 hostAttr.width, hostAttr.height);
        XReparentWindow(d, Window(module), Window(host), r.x, r.y);
        // X refuses a window of zero width or height, hence the floor of 1.
        XMoveResizeWindow(d, Window(module), r.x, r.y, unsigned(std::max(1, r.width)),
                          unsigned(std::max(1, r.height)));
        // The two requests above are merely queued; XSync sends them and waits until their errors
        // have reached noteError, so the flag can be judged below.
        XSync(d, False);
        if (!t_xError) {
            result = 0;
            if (placed)
                *placed = r;
        }
    }
    if (t_xError)
        dl_log("setup: the module window cannot be placed in the host window");
    XSetErrorHandler(previous);
    XCloseDisplay(d);
    return result;
}

} // namespace qelint
