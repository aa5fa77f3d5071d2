/*
 * Saves a view's picture to a file the user picks, and moves a device's rotation angle between its
 * record and the view. takeSnapshot() runs the whole save: it fetches the picture, proposes a
 * cleaned name, shows the dialog and writes in the format the chosen name ends with.
 * storeRotation() and restoreRotation() are the two directions of the angle. The functions keep no
 * state of their own between calls.
 */
#include "viewactions.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <widgets/panelseams.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <panels/panelslog.h>

namespace ORVALITEV2 {
namespace viewactions {

QString liveText(const char *text)
{
    return QCoreApplication::translate("ORVALITEV2::LivePanel", text);
}

QString safeFileName(const QString &caption)
{
    QString name;
    name.reserve(caption.size());
    for (const QChar c : caption) {
        const bool separator = c == QLatin1Char('/') || c == QLatin1Char('\\');
        // The condition covers both tests, since || binds tighter than the conditional. "../x"
        // becomes ".._x" here and "__x" after the loop below, while a single dot, as in "cam.1",
        // stays.
        name += separator || c.category() == QChar::Other_Control ? QLatin1Char('_') : c;
    }
    // Bounded: each pass shortens the name.
    while (name.contains(QLatin1String("..")))
        name.replace(QLatin1String(".."), QLatin1String("_"));
    return name;
}

// The result ends in a dot so the caller can append the extension: "Gate/1" gives "/Gate_1.". In
// the time form each part is padded, so month 3 becomes "03" and names sort by time.
QString snapshotFilePart(const QString &caption, const QDateTime &now)
{
    const QString name = safeFileName(caption);
    if (!name.isEmpty())
        return QStringLiteral("/%1.").arg(name);
    const QDateTime local = now.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("/%1%2%3_%4%5%6.")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(two(d.month()), two(d.day()), two(t.hour()), two(t.minute()), two(t.second()));
}

QString snapshotDefaultName(const QString &folder, const QString &caption, const QDateTime &now)
{
    const QString base = folder.isEmpty() ? QDir::currentPath() : folder;
    return base + snapshotFilePart(caption, now) + QStringLiteral("bmp");
}

QString snapshotFilter()
{
    const QString first = QStringLiteral("bmp");
    const QString second = QStringLiteral("jpg");
    return QStringLiteral("%1 Files (*.%2);;%3 Files (*.%4);;All Files (*)")
        .arg(first.toUpper(), first, second.toUpper(), second);
}

// "cam.1.jpg" gives "jpg"; both "cam" and "cam." give an empty text, which saveSnapshot() refuses.
QString snapshotFormat(const QString &fileName)
{
    // The file's own name decides: a dot in a folder is no extension.
    const QString name = QFileInfo(fileName).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

bool saveSnapshot(const QImage &image, const QString &fileName)
{
    const QString format = snapshotFormat(fileName);
    if (format.isEmpty())
        return false;
    const bool saved = image.save(fileName, format.toLatin1().constData());
    qCDebug(lcPanels, "result = %d", int(saved));
    return saved;
}

// The picture is fetched before the dialog opens, so the file shows the moment of the request
// however long the user takes. No picture, a cancelled dialog and a failed write all return the
// same empty name.
QString takeSnapshot(QWidget *parent, CDizezarUda *surface, int view, const QString &folder,
                     bool *dialogOpen)
{
    QImage image;
    QString caption;
    if (!surface || !surface->GetImage(view, image, caption))
        return {};
    const QString proposed = snapshotDefaultName(folder, caption, seams::now());
    if (dialogOpen)
        *dialogOpen = true;
    const QString chosen = seams::saveFileName(
        parent, QCoreApplication::translate("ORVALITEV2::LivePanel", "Save As"), proposed, snapshotFilter());
    if (dialogOpen)
        *dialogOpen = false;
    if (chosen.isEmpty() || !saveSnapshot(image, chosen))
        return {};
    return chosen;
}

bool storeRotation(QGlobalConfig *hub, const TySpDeviceInfo &device, float angle)
{
    if (!hub || !device)
        return false;
    device->SetRotationAngle(angle);
    // The text is rebuilt after the angle is set, so that it carries the new value. A failed write
    // still leaves the new angle in the record in memory.
    device->SetInfoXml(device->MakeInfoXml());
    return hub->modifyDevice(device, true);
}

void restoreRotation(CDizezarUda *surface, int view, const TySpDeviceInfo &device)
{
    if (surface && device && device->GetRotationAngle() != 0.0f)
        surface->SetEnableRotation(view, false, device->GetRotationAngle());
}

// Surface and device must both be valid here; unlike restoreRotation(), this does not test them.
void showDevice(CDizezarUda *surface, int view, const TySpDeviceInfo &device)
{
    surface->EnableControl(view, true);
    surface->SetCaption(view, device->GetDeviceName(true));
    restoreRotation(surface, view, device);
}

} // namespace viewactions
} // namespace ORVALITEV2
