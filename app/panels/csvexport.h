// The CSV files of the status and log tabs.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace ORVALITEV2 {

// Replaces the file at path with the UTF-8 byte-order mark, one "\n" and
// the lines as UTF-8. A file that cannot be opened gets nothing; its error
// code goes to the debug stream and the result is false.
bool writeCsvFile(const QString &path, const QStringList &lines);

// The "Save As" dialog over folder, then the lines written to the file
// chosen, whose folder becomes the next proposal; false when none was
// chosen or writing failed.
bool saveCsvFile(QWidget *parent, QString &folder, const QStringList &lines);

} // namespace ORVALITEV2
