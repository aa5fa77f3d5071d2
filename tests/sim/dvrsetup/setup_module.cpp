// A DVR setup module for the tests: the eight entry points (built a second
// time without "GetWndHandle"), each call appended as a line to the file
// $QEL_TEST_MODULE_LOG. GetWndHandle opens a window of its own on $DISPLAY
// ($QEL_TEST_MODULE_SIZE "WxH", 320x240 when unset); DoModal runs until
// Exit (at most 30 s) and returns 7 (-7 at the time-out). New gives no
// object while $QEL_TEST_MODULE_NEW_FAILS is set.
#include <qel_setup.h>

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#define MODULE_API extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_logLock;

void logLine(const char *format, ...)
{
    const char *path = getenv("QEL_TEST_MODULE_LOG");
    if (!path)
        return;
    std::lock_guard<std::mutex> lock(g_logLock);
    FILE *f = fopen(path, "a");
    if (!f)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(f, format, args);
    va_end(args);
    fputc('\n', f);
    fclose(f);
}

struct Module {
    Display *display = nullptr;
    Window window = 0;
    std::mutex lock;
    std::condition_variable cond;
    bool exit = false;
};

Module *of(intptr_t object) { return reinterpret_cast<Module *>(object); }

__attribute__((constructor)) void loaded() { logLine("LOAD"); }

} // namespace

MODULE_API intptr_t New(void)
{
    logLine("New");
    if (getenv("QEL_TEST_MODULE_NEW_FAILS"))
        return 0;
    return reinterpret_cast<intptr_t>(new Module);
}

MODULE_API void Delete(intptr_t object)
{
    logLine("Delete");
    Module *m = of(object);
    if (m->display) {
        XDestroyWindow(m->display, m->window);
        XCloseDisplay(m->display);
    }
    delete m;
}

MODULE_API void SetLogin(intptr_t, const char *host, int port, const char *user, const char *password)
{
    logLine("SetLogin %s %d %s %s", host, port, user, password);
}

MODULE_API void SetCfg(intptr_t, const char *path, const char *model, int ntsc, int a, int b)
{
    FILE *f = fopen(path, "rb");
    logLine("SetCfg %s %s %d %d %d exists=%d", path, model, ntsc, a, b, f ? 1 : 0);
    if (f)
        fclose(f);
}

MODULE_API void SetLang(intptr_t, const char *language) { logLine("SetLang %s", language); }

#ifndef QEL_TEST_NO_WND
MODULE_API unsigned long GetWndHandle(intptr_t object)
{
    Module *m = of(object);
    unsigned width = 320, height = 240;
    if (const char *size = getenv("QEL_TEST_MODULE_SIZE"))
        sscanf(size, "%ux%u", &width, &height);
    m->display = XOpenDisplay(nullptr);
    if (m->display) {
        m->window = XCreateSimpleWindow(m->display, DefaultRootWindow(m->display), 0, 0, width, height, 0, 0,
                                        0x336699);
        XMapWindow(m->display, m->window);
        XSync(m->display, False);
    }
    logLine("GetWndHandle %lu", static_cast<unsigned long>(m->window));
    return m->window;
}
#endif

MODULE_API int DoModal(intptr_t object, unsigned long parent, int x, int y, int width, int height)
{
    logLine("DoModal %lu %d %d %d %d", parent, x, y, width, height);
    Module *m = of(object);
    std::unique_lock<std::mutex> lock(m->lock);
    const bool ended = m->cond.wait_for(lock, std::chrono::seconds(30), [m] { return m->exit; });
    // A module slow to close: $QEL_TEST_MODULE_LATE_MS after Exit.
    const char *late = getenv("QEL_TEST_MODULE_LATE_MS");
    if (ended && late) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(atoi(late)));
        lock.lock();
    }
    logLine("Modal ended by %s", ended ? "exit" : "timeout");
    return ended ? 7 : -7;
}

MODULE_API void Exit(intptr_t object)
{
    logLine("Exit");
    Module *m = of(object);
    {
        std::lock_guard<std::mutex> lock(m->lock);
        m->exit = true;
    }
    m->cond.notify_all();
}
