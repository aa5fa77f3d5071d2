/*
 * Fills a CLIENT_INFO_STRUCT from the branding document. readClientInfo sets the two names, loads
 * the file and hands its bytes to readClientInfoXml, which takes the sections ClientInfo, Display,
 * Icons and Splash in turn. Without a ClientInfo element nothing is read; the other sections may
 * be absent. Image names go through setPath, which turns a plain file name into a path under the
 * logo folder.
 */
#include "clientinfo.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <config/configlog.h>

namespace {

// Gives an empty string for a missing element as well as for one without content, so callers
// cannot tell the two apart.
QString childText(const QDomElement &parent, const char *name)
{
    const QDomElement e = parent.firstChildElement(QLatin1String(name));
    return e.isNull() ? QString() : e.firstChild().nodeValue();
}

// Searches the whole document at any depth, so a section need not sit directly under the root; the
// first match in document order wins.
QDomElement firstAnywhere(const QDomDocument &doc, const char *name)
{
    const QDomNodeList list = doc.elementsByTagName(QLatin1String(name));
    return list.isEmpty() ? QDomElement() : list.at(0).toElement();
}

// Names are file names in "logo"; an empty one names the folder itself.
bool isInsideLogo(const QString &name)
{
    return name.isEmpty() || Branding::isPlainName(name);
}

QString logoPath(const QString &appDirectory, const QString &name)
{
    // The two-argument arg() fills both places in one pass, so a directory that itself contains
    // "%2" is not expanded again.
    return QStringLiteral("%1/logo/%2").arg(appDirectory, name);
}

// Sets field to the full path of the element's text; a text that would leave
// the logo folder is refused and the field kept.
void setPath(const QString &appDirectory, const QString &text, QString &field)
{
    if (!isInsideLogo(text)) {
        qCWarning(lcConfig) << "branding: image name refused";
        return;
    }
    field = logoPath(appDirectory, text);
}

} // namespace

bool Branding::isPlainName(const QString &name)
{
    // ".." is refused anywhere in the name, so "a..b.png" fails as well as "..". The backslash
    // counts because it separates folders on Windows.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QStringLiteral(".") && !name.contains(QStringLiteral(".."));
}

void Branding::readClientInfo(const QString &appDirectory, CLIENT_INFO_STRUCT &info)
{
    info.app_name = QStringLiteral("Orvalite2");
    info.product_name = QStringLiteral("Orvalite2");
    QFile file(logoPath(appDirectory, QStringLiteral("info.xml")));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    readClientInfoXml(file.readAll(), appDirectory, info);
}

void Branding::readClientInfoXml(const QByteArray &xml, const QString &appDirectory,
                                 CLIENT_INFO_STRUCT &info)
{
    QDomDocument doc;
    if (!doc.setContent(xml))
        return;
    const QDomElement client = firstAnywhere(doc, "ClientInfo");
    if (client.isNull())
        return;

    // From here on the names are overwritten even if their elements are missing: company and
    // product_name become empty then, and only app_name falls back to a default.
    info.app_name = childText(client, "AppName");
    info.company = childText(client, "Company");
    info.product_name = childText(client, "ProductName");
    const int major = childText(client, "MajorCode").toInt();
    const int minor = childText(client, "MinorCode").toInt();
    if (info.app_name.isEmpty())
        info.app_name = QStringLiteral("Orvalite2");
    // Each number is cut to eight bits, major in the top byte and minor in the lowest: 2 and 5
    // give 0x02000005, for which brandNumber() returns 2.
    info.brand_code = (quint32(major) & 0xFF) << 24 | (quint32(minor) & 0xFF);

    const QDomElement update = client.firstChildElement(QStringLiteral("Update"));
    if (!update.isNull())
        info.update_url = childText(update, "URL");

    const QDomElement display = firstAnywhere(doc, "Display");
    if (!display.isNull()) {
        const struct {
            const char *name;
            QString *field;
        } images[] = {{"BackgroundImage", &info.background_image},
                      {"DisconnectImage", &info.disconnect_image},
                      {"LockImage", &info.lock_image}};
        for (const auto &image : images) {
            const QString text = childText(display, image.name);
            if (!text.isEmpty())
                setPath(appDirectory, text, *image.field);
        }
        // Colours are unsigned 0xAARRGGBB; a signed read would turn every
        // alpha of 0x80 or more into transparent black.
        const struct {
            const char *name;
            QColor *field;
        } colours[] = {{"LineColor", &info.line_color},
                       {"SelectedLineColor", &info.selected_line_color}};
        for (const auto &colour : colours) {
            const QString text = childText(display, colour.name);
            // The text is read as a decimal number: "4278255360" is 0xFF00FF00, opaque green. Text
            // that is no number gives 0, transparent black.
            if (!text.isEmpty())
                colour.field->setRgba(text.toUInt());
        }
    }

    const QDomElement icons = firstAnywhere(doc, "Icons");
    if (!icons.isNull()) {
        const QDomElement menu = icons.firstChildElement(QStringLiteral("MenuButton"));
        if (!menu.isNull()) {
            // Unlike the images above, an empty name is not skipped here: a missing child stores
            // the path of the logo folder itself.
            setPath(appDirectory, childText(menu, "Normal"), info.menu_normal);
            setPath(appDirectory, childText(menu, "Hover"), info.menu_hover);
            setPath(appDirectory, childText(menu, "Down"), info.menu_down);
            setPath(appDirectory, childText(menu, "Disable"), info.menu_disable);
        }
        setPath(appDirectory, childText(icons, "Login"), info.login_icon);
        setPath(appDirectory, childText(icons, "TabBackground"), info.tab_background);
        setPath(appDirectory, childText(icons, "ExecIcon"), info.exec_icon);
    }

    const QDomElement splash = firstAnywhere(doc, "Splash");
    if (!splash.isNull()) {
        const QString colour = childText(splash, "TextColor");
        if (!colour.isEmpty())
            info.splash_text_color.setRgba(colour.toUInt());
        info.copyright = childText(splash, "CopyRight");
        const QString folder = childText(splash, "Folder");
        if (isInsideLogo(folder)) {
            // An empty Folder lists the logo folder itself. Files are added in name order after
            // those already in the list, and subfolders are not entered.
            const QDir dir(logoPath(appDirectory, folder));
            if (dir.exists())
                for (const QFileInfo &entry : dir.entryInfoList(QDir::Files, QDir::Name))
                    info.splash_images.append(entry.absoluteFilePath());
        }
    }
}
