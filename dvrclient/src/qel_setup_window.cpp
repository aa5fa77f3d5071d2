// The module window inside the host window (X11), and the trust check of
// the files a DVR hands us to run.
#include "qel_setup.h"

#include "dl_common.h"

#include <openssl/evp.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Xlib reports errors through one process-wide handler; ours only notes
// that the request failed (the default one ends the process).
thread_local bool t_xError = false;
int noteError(Display *, XErrorEvent *)
{
    t_xError = true;
    return 0;
}

} // namespace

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
        XMoveResizeWindow(d, Window(module), r.x, r.y, unsigned(std::max(1, r.width)),
                          unsigned(std::max(1, r.height)));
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

std::string qel_setup_sha256(const char *path)
{
    FILE *f = path ? fopen(path, "rb") : nullptr;
    if (!f)
        return std::string();
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    unsigned char buffer[65536];
    size_t n;
    while (ok && (n = fread(buffer, 1, sizeof buffer, f)) > 0)
        ok = EVP_DigestUpdate(ctx.get(), buffer, n) == 1;
    ok = ok && !ferror(f);
    fclose(f);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return std::string();
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool qel_setup_trusted(const char *path)
{
    const std::string digest = qel_setup_sha256(path);
    if (digest.empty())
        return false;
    const auto &trusted = dl_settings().trustedSetupFiles;
    if (std::find(trusted.begin(), trusted.end(), digest) != trusted.end())
        return true;
    dl_log("setup: %s (SHA-256 %s) is not a trusted setup file; it is not run", path, digest.c_str());
    return false;
}
