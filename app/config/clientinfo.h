// Branding: names, images, colours and the brand code that "logo/info.xml"
// beside the program gives.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

struct CLIENT_INFO_STRUCT {
    QString company;
    QString app_name = QStringLiteral("Orvalite2");
    QString update_url;
    QString product_name = QStringLiteral("Orvalite2");
    QString background_image;
    QString disconnect_image;
    QString lock_image;
    QString menu_normal;
    QString menu_hover;
    QString menu_down;
    QString menu_disable;
    QString login_icon;
    QString tab_background;
    QString exec_icon;
    QStringList splash_images;
    QColor splash_text_color = QColor(255, 255, 255, 0);
    QString copyright;
    QColor line_color = QColor(255, 125, 125, 125);
    QColor selected_line_color = QColor(255, 0, 255, 0);
    quint32 brand_code = 0;

    // Top byte of the brand code.
    int brandNumber() const { return int(brand_code >> 24); }
};

namespace Branding {
// Reads "<appDirectory>/logo/info.xml" into info, which starts from its
// defaults; a missing or broken file leaves them.
void readClientInfo(const QString &appDirectory, CLIENT_INFO_STRUCT &info);
// The same for the file's bytes; paths are made under appDirectory.
void readClientInfoXml(const QByteArray &xml, const QString &appDirectory,
                       CLIENT_INFO_STRUCT &info);
// True for a plain name: no separator, no "..", not empty. Branding texts
// become parts of paths, so anything else is refused.
bool isPlainName(const QString &name);
} // namespace Branding
