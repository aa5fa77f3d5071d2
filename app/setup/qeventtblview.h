// The event policy table's cell texts: the device column and the target
// column of a policy row. GUI thread only.
#pragma once

#include <database/eventpolicy.h>

#include <QList>
#include <QString>

// Empty for no device; "name(address)" for one; else the counts of
// recorders and of cameras.
QString makeDeviceListText(const QList<TySpDeviceInfo> &devices);
// The event-out devices with the action's parameter, or the sound's file
// name; empty for a missing policy or an action without devices.
QString makeTargetText(const TySpEventPolicy &policy);
