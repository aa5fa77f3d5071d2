// "logo/info.xml": no text may make a path that leaves the logo folder.
#include <config/clientinfo.h>

#include <cstdint>
#include <cstdlib>

namespace {
// Feeds arbitrary bytes to the branding reader and aborts when an image path it returns is
// anything but a file directly in the logo folder, or when the name or the brand code breaks its
// rule.
const QString kAppDirectory = QStringLiteral("/nonexistent-orvalite");

void checkPath(const QString &path)
{
    // An empty path names no file, so there is nothing to check.
    if (path.isEmpty())
        return;
    const QString logo = kAppDirectory + QStringLiteral("/logo/");
    if (!path.startsWith(logo) || path.mid(logo.size()).contains(QLatin1Char('/'))
        || path.contains(QStringLiteral("..")) || path.contains(QLatin1Char('\\')))
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CLIENT_INFO_STRUCT info;
    Branding::readClientInfoXml(QByteArray(reinterpret_cast<const char *>(data), int(size)),
                                kAppDirectory, info);
    for (const QString *path :
         {&info.background_image, &info.disconnect_image, &info.lock_image, &info.menu_normal,
          &info.menu_hover, &info.menu_down, &info.menu_disable, &info.login_icon,
          &info.tab_background, &info.exec_icon})
        checkPath(*path);
    // The middle 16 bits of the code must be zero: 0x12000034 passes, 0x00000100 aborts.
    if (info.app_name.isEmpty() || (info.brand_code & 0x00FFFF00u) != 0)
        abort();
    return 0;
}
