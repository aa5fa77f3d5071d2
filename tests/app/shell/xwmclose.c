/* Acts as a window manager would toward the program's top-level windows:
 *   xwmclose list        one line per mapped top-level: id width height name
 *   xwmclose close ID    sends WM_DELETE_WINDOW to window ID
 *   xwmclose opacity ID  prints window ID's _NET_WM_WINDOW_OPACITY (0xffffffff when unset)
 * The display comes from DISPLAY. Exit code 0 on success. */
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A window can go away between the tree and the look at it (a menu or a
 * list closing): that one is left out, where Xlib's default handler would
 * end the whole listing and the caller would see windows missing. */
static int ignoreError(Display *display, XErrorEvent *error)
{
    (void)display;
    (void)error;
    return 0;
}

static int listWindows(Display *display)
{
    XSetErrorHandler(ignoreError);
    Window root = DefaultRootWindow(display), parent, *children = NULL;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 1;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes)
            || attributes.map_state != IsViewable)
            continue;
        char *name = NULL;
        XFetchName(display, children[i], &name);
        printf("0x%lx %d %d %s\n", (unsigned long)children[i], attributes.width,
               attributes.height, name ? name : "");
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return 0;
}

static int closeWindow(Display *display, Window window)
{
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    if (!XSendEvent(display, window, False, NoEventMask, &event))
        return 1;
    XSync(display, False);
    return 0;
}

static int printOpacity(Display *display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = NULL;
    unsigned long value = 0xffffffffUL;
    const Atom opacity = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
    if (XGetWindowProperty(display, window, opacity, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data)
        != Success)
        return 1;
    if (data && format == 32 && count == 1)
        value = *(unsigned long *)data & 0xffffffffUL;
    if (data)
        XFree(data);
    printf("0x%lx\n", value);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: xwmclose list | close WINDOW | opacity WINDOW\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xwmclose: no display\n");
        return 1;
    }
    int result = 2;
    if (strcmp(argv[1], "list") == 0)
        result = listWindows(display);
    else if (strcmp(argv[1], "close") == 0 && argc == 3)
        result = closeWindow(display, (Window)strtoul(argv[2], NULL, 0));
    else if (strcmp(argv[1], "opacity") == 0 && argc == 3)
        result = printOpacity(display, (Window)strtoul(argv[2], NULL, 0));
    XCloseDisplay(display);
    return result;
}
