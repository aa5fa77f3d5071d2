#include "csvexport.h"

#include <QDebug>
#include <QFile>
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
    for (const QString &line : lines)
        bytes += line.toUtf8();
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    if (!written)
        qCWarning(lcPanels) << "csv file error" << file.error();
    return written;
}

} // namespace ORVALITEV2
