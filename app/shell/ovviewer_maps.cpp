// What the map tree asks of the main window: the dialogs that make a map
// group and a map. The tree stores the record once the dialog has closed.
#include "ovviewer.h"

#include <database/records.h>
#include <maps/addmapdialog.h>
#include <widgets/panelseams.h>

QSharedPointer<st_map_group> Ovviewer::addMapGroup(QWidget *sidePanel,
                                                  const QSharedPointer<st_map_group> &parentGroup)
{
    Q_UNUSED(sidePanel);
    AddMapGroupDialog dialog(parentGroup, nullptr);
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
    tySpMapGroup created;
    connect(&dialog, &AddMapGroupDialog::sigCreateMapGroup, &dialog,
            [&created](const tySpMapGroup &group) { created = group; });
    ORVALITEV2::seams::runModal(&dialog);
    return created;
}

QSharedPointer<st_map> Ovviewer::addMap(QWidget *sidePanel, const QSharedPointer<st_map> &parentMap,
                                        const QList<QSharedPointer<st_map_group>> &groups,
                                        const QString &selectedGroupKey)
{
    Q_UNUSED(sidePanel);
    AddMapDialog dialog(parentMap, nullptr);
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
    dialog.setMapGroups(groups, selectedGroupKey);
    tySpMap created;
    connect(&dialog, &AddMapDialog::sigCreateMap, &dialog, [&created](const tySpMap &map) { created = map; });
    ORVALITEV2::seams::runModal(&dialog);
    return created;
}
