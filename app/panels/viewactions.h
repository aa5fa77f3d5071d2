// What a view does the same way whichever panel shows it: the picture saved
// from a view (its proposed name, the save dialog and the format its file
// name asks for) and the image rotation a device keeps in its record.
#pragma once

#include <devices/deviceinfo.h>

#include <QDateTime>
#include <QString>
#include <QtGlobal>

class CDizezarUda;
class QGlobalConfig;
class QImage;
class QWidget;

namespace ORVALITEV2 {
namespace viewactions {

// A text of a view's menus, PTZ and instant playback entries, read in the
// live panel's translation context as they always were.
QString liveText(const char *text);

// A caption (often the name a device reports) made fit to be one file name
// inside a folder: separators, control characters and ".." become "_".
QString safeFileName(const QString &caption);

// "/<caption>." or, for an empty caption, "/yyyyMMdd_hhmmss." of now in
// local time.
QString snapshotFilePart(const QString &caption, const QDateTime &now);
// The name the save dialog proposes: folder (the process's current
// directory when empty) + file part + "bmp".
QString snapshotDefaultName(const QString &folder, const QString &caption, const QDateTime &now);
// "BMP Files (*.bmp);;JPG Files (*.jpg);;All Files (*)".
QString snapshotFilter();
// The format a chosen name asks for: the text after the last "." of its
// file name, empty when there is none.
QString snapshotFormat(const QString &fileName);
// Writes the picture in the format its name asks for; a name without one
// writes nothing. False when nothing was written.
bool saveSnapshot(const QImage &image, const QString &fileName);
// The whole action on a view: its picture and caption from the surface, the
// save dialog over parent (dialogOpen, when given, is true while it is
// open) and the save. The name saved, empty when nothing was.
QString takeSnapshot(QWidget *parent, CDizezarUda *surface, int view, const QString &folder,
                     bool *dialogOpen = nullptr);

// Keeps the angle in the device's record and its information text and
// writes the record to the configuration database; false without hub or
// record, or when the write failed.
bool storeRotation(QGlobalConfig *hub, const TySpDeviceInfo &device, float angle);
// Turns the view as the record says (rotation mode stays off); nothing for 0.
void restoreRotation(CDizezarUda *surface, int view, const TySpDeviceInfo &device);
// A view now showing device: its controls on, the device's name as its
// caption, turned as the record says.
void showDevice(CDizezarUda *surface, int view, const TySpDeviceInfo &device);

} // namespace viewactions
} // namespace ORVALITEV2
