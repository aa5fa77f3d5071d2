/*
 * Writes ready-made lines to a CSV file, either at a given path or at one picked in a save dialog
 * that starts from the folder used last.
 */
#include "csvexport.h"

#include <widgets/panelseams.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

bool writeCsvFile(const QString &path, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcPanels) << "csv file error" << file.error();
        return false;
    }
    QByteArray bytes("\xEF\xBB\xBF\n");
    // Nothing is put between the lines, so each must bring its own line end.
    for (const QString &line : lines)
        bytes += line.toUtf8();
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    if (!written)
        qCWarning(lcPanels) << "csv file error" << file.error();
    return written;
}

bool saveCsvFile(QWidget *parent, QString &folder, const QStringList &lines)
{
    // The parent's class name serves as the translation context.
    const char *context = parent ? parent->metaObject()->className() : "ORVALITEV2::CsvExport";
    const QString path = seams::saveFileName(parent, QCoreApplication::translate(context, "Save As"), folder,
                                             QStringLiteral("csv Files (*.csv)"));
    if (path.isEmpty())
        return false;
    // The folder is stored before writing, so the next proposal moves there even if the write
    // fails.
    folder = QFileInfo(path).path();
    return writeCsvFile(path, lines);
}

} // namespace ORVALITEV2
