// What a stream needs of a display panel whose views it draws into: the
// panel's surface, whether the panel is visible, its kind, and whether an
// instant playback owns one of its views. The display panels implement it;
// streams key their views by it. Every call may come from a decode worker.
#pragma once

#include <devices/deviceinfo.h>

class CDizezarUda;

class IDisplayPanel
{
public:
    // The panel's surface; the same object for the panel's whole life.
    virtual CDizezarUda *GetDisplay() const = 0;
    // The panel widget's visible attribute.
    virtual bool IsPanelVisible() const = 0;
    // Live panels 0 to 3, playback 4 to 6, status 7, log 8, map 9, event 15,
    // decoder 16 and 17; -2 for a view that acts as a live panel.
    virtual int getPanelKind() const = 0;
    // True when the panel runs an instant playback of device in that view.
    virtual bool isInstantPlaybackView(int view, const TySpDeviceInfo &device) const = 0;

protected:
    ~IDisplayPanel() = default;
};
