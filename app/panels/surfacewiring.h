// The surface's requests that the panels of views answer with slots of the
// same names, connected by one call per group for every kind of panel.
#pragma once

#include <dizezaruda/dizezarudawindow.h>

#include <QObject>

namespace ORVALITEV2 {

// Drops (queued), page turns, disconnects, keys, the context menu, swapped
// views and views dropped on another panel.
template <class Panel>
void followSurfaceViews(QDizezarUdaWindow *surface, Panel *panel)
{
    QObject::connect(surface, &QDizezarUdaWindow::signalDropEvent, panel, &Panel::slotDropEvent, Qt::QueuedConnection);
    QObject::connect(surface, &QDizezarUdaWindow::signalUpdatePage, panel, &Panel::slotUpdatePage);
    QObject::connect(surface, &QDizezarUdaWindow::signalDisconnect, panel, &Panel::slotDisconnect);
    QObject::connect(surface, &QDizezarUdaWindow::signalKeyPress, panel, &Panel::slotKeyPress);
    QObject::connect(surface, &QDizezarUdaWindow::signalContextMenu, panel, &Panel::slotContextMenu);
    QObject::connect(surface, &QDizezarUdaWindow::signalExchangeChannel, panel, &Panel::slotExchangeChannel);
    QObject::connect(surface, &QDizezarUdaWindow::signalVideoDropOtherPanel, panel, &Panel::slotVideoDropOtherPanel);
}

// The fisheye PTZ drag: its moves, start, stop and zoom.
template <class Panel>
void followSurfaceFisheye(QDizezarUdaWindow *surface, Panel *panel)
{
    QObject::connect(surface, &QDizezarUdaWindow::signalFisheyePtzMouseMove, panel, &Panel::slotFisheyePtzMouseMove);
    QObject::connect(surface, &QDizezarUdaWindow::signalFisheyePtzStart, panel, &Panel::slotFisheyePtzStart);
    QObject::connect(surface, &QDizezarUdaWindow::signalFisheyePtzStop, panel, &Panel::slotFisheyePtzStop);
    QObject::connect(surface, &QDizezarUdaWindow::signalFisheyePtzZoom, panel, &Panel::slotFisheyePtzZoom);
}

} // namespace ORVALITEV2
