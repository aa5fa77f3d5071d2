// What the device event and status managers need of the main window and its
// main panels. The shell implements it; the managers are told it at start-up
// and reach the windows only through it and their own signals.
#pragma once

#include <devices/deviceinfo.h>

#include <QList>
#include <QString>

struct NOTIFY_DEVICE_EVENT;

// One main panel of the main window.
class ISessionMainPanel
{
public:
    // Emits the panel's signalDeviceRename; an empty device renames every view.
    virtual void emitDeviceRename(const TySpDeviceInfo &device) = 0;

protected:
    ~ISessionMainPanel() = default;
};

// The main window (the hub's container).
class ISessionShell
{
public:
    // A copy of the open main panels, taken under the window's panel mutex.
    virtual QList<ISessionMainPanel *> getMainPanels() const = 0;
    // True while the setup dialog's changes are being applied.
    virtual bool IsDoingSetupApply() const = 0;
    // Starts an emergency recording of the device; true when one now runs.
    // Called on the GUI thread, as is the mark that follows.
    virtual bool startEmergencyRecord(const TySpDeviceInfo &device) = 0;
    // Marks the device's emergency recording on every live display panel.
    virtual void setEmergencyRecordStateAll(const QString &deviceKey, bool on) = 0;
    // Appends a copy to the side panel's event list, under the list's lock,
    // when the list exists.
    virtual void addEventListItem(const NOTIFY_DEVICE_EVENT &event) = 0;

protected:
    ~ISessionShell() = default;
};
