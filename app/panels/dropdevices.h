// What a drop from the side panel's trees or tables names: the groups and
// devices of this process's live kit items only (the kit's checked reader),
// each record looked up again in the hub by its key. The live and decoder
// tabs both read their drops through it.
#pragma once

#include <database/records.h>

#include <QList>

class QGlobalConfig;
class QMimeData;
class QObject;

namespace ORVALITEV2 {

// False when the drop carries neither kit format. A recorder dropped with
// one of its channels brings the channel once, and a dropped group brings
// its members, so each device stands once.
bool readDroppedDevices(const QMimeData *data, QObject *source, QGlobalConfig *hub,
                        QList<TySpDeviceGroupInfo> &groups, QList<TySpDeviceInfo> &devices);

} // namespace ORVALITEV2
