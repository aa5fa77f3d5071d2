// The display panel kinds a tab can hold. Each is an empty panel of its
// class with its surface for now; the panels' own work fills them in.
#pragma once

#include "decoderpanel.h"
#include "disppanel.h"
#include "livepanel.h"

namespace ORVALITEV2 {

// Kinds 5 and 6.
class PlaybackPanel : public DispPanel
{
    Q_OBJECT
public:
    PlaybackPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
                  MainFrame_callback *frameCallback, int tabIndex);
    // Releases the device of one playback view; keepPlaying leaves the
    // others' playback running.
    void disconnectCamera(int view, bool keepPlaying = false);
signals:
    void signalChangeLiveClose();
};

// Kind 7.
class StatusPanel : public DispPanel
{
    Q_OBJECT
public:
    StatusPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
                MainFrame_callback *frameCallback, int tabIndex);
signals:
    void signalChangeLiveClose();
};

// Kind 8.
class LogPanel : public DispPanel
{
    Q_OBJECT
public:
    LogPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
             MainFrame_callback *frameCallback, int tabIndex);
};

// Kinds 10 to 14.
class MapPanel : public DispPanel
{
    Q_OBJECT
public:
    MapPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
             MainFrame_callback *frameCallback, int tabIndex);
};

// Kind 15.
class EventPanel : public DispPanel
{
    Q_OBJECT
public:
    EventPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
               MainFrame_callback *frameCallback, int tabIndex);
};

} // namespace ORVALITEV2
