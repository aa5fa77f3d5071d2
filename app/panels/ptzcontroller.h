// PTZ and fisheye steering in the views of a display panel: the mouse
// drag and its resend timer, the lens buttons, the PTZ menu with presets
// and tours, and the fisheye view's drag and wheel. The live panel owns
// one; the quick view and any other panel with steerable views can own one
// too and send the commands their own way.
#pragma once

#include "ptzcontrol.h"

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRectF>

#include <array>

class CPDIManage;
class QAction;
class QDizezarUdaWindow;
class QMouseEvent;
class QVkMenu;

namespace ORVALITEV2 {

class DispPanel;
class PanelTimer;

// What the controller asks of the panel that owns it.
class PtzHost
{
public:
    // Sends command for device; the panel picks the session.
    virtual void DoPtzAction(const TySpDeviceInfo &device, int command, int parameter) = 0;

protected:
    ~PtzHost() = default;
};

class PtzController : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPtzResendMs = 100;
    static constexpr int kFisheyeControlMs = 30;
    static constexpr int kEntryCount = 11; // ten numbered entries, then "..."

    // Timers, menus and actions are the panel's children.
    PtzController(DispPanel *panel, PtzHost *host);

    // The mouse state every PTZ command reads and updates; a send step of
    // the panel's own (the quick view's) keeps it the same way.
    PtzMouseState &ptzMouseState() { return m_ptzState; }
    FisheyeDragState &fisheyeDragState() { return m_fisheyeDrag; }
    PanelTimer *ptzTimer() const { return m_ptzTimer; }
    PanelTimer *fisheyeTimer() const { return m_fisheyeTimer; }
    QVkMenu *ptzMenu() const { return m_ptzMenu; }
    QAction *goPresetAction(int i) const { return i >= 0 && i < kEntryCount ? m_goPresetActions[size_t(i)] : nullptr; }
    QAction *goTourAction(int i) const { return i >= 0 && i < kEntryCount ? m_goTourActions[size_t(i)] : nullptr; }
    // The menus and actions; a second run makes nothing.
    void createActions();
    // The surface's PTZ drags, lens steps, menu and manage request reach
    // these slots (auto focus is the caller's: not every panel offers it).
    void followSurface(QDizezarUdaWindow *surface);
    void stopTimers();

    // The pointer's offset from the view's centre: new speeds or direction
    // are sent when send is set.
    void computePtzDirection(const QRectF &rect, int dx, int dy, bool send);

    // The fisheye drag of the live stream, through the device's registered
    // session.
    void fisheyeStart();
    void fisheyeStop();
    void fisheyeMove(int view, int region, QPointF delta);
    void fisheyeZoom(int view, int region, int zoom);

public slots:
    void slotActPTZControl();
    // A lens button of view: its device becomes the target and gets command.
    void sendLensCommand(int view, int command);
    void slotActPtzExit();
    void slotActPtzManage();
    void slotPtzMouseLButtonDown(int view);
    void slotPtzMouseMove(QRectF rect, QPoint offset, int &pan, int &tilt);
    void slotPtzMouseLButtonUp();
    void slotPtzTimer();
    void slotAutoFocus(int view);
    void slotPtzContextMenu(QMouseEvent *event);
    void slotActSavePreset();
    void slotActGoPreset();
    void slotActGoTour();
    void slotFisheyeCtrlTimer();

private:
    // The logged-in user may drive that device's PTZ now.
    bool mayDrive(const TySpDeviceInfo &device) const;
    // The view's device when the logged-in user may steer its camera (the
    // PTZ right, a camera with PTZ); empty otherwise.
    TySpDeviceInfo ptzDeviceOf(int view) const;
    TySpDeviceInfo viewDevice(int view) const;
    bool isUserLoggedIn() const;
    // The go-preset or go-tour entry that sent the signal: command with its
    // number, or with the number picked in the dialog for "...".
    void goEntry(const std::array<QAction *, kEntryCount> &entries, int command, bool tour);
    // The view's live session for a fisheye control record; null without.
    CPDIManage *fisheyeSessionOf(int view, TySpDeviceInfo *device) const;

    DispPanel *m_panel;
    PtzHost *m_host;
    PtzMouseState m_ptzState;
    FisheyeDragState m_fisheyeDrag;
    PanelTimer *m_ptzTimer = nullptr;
    PanelTimer *m_fisheyeTimer = nullptr;
    QVkMenu *m_ptzMenu = nullptr;
    QVkMenu *m_goPresetMenu = nullptr;
    QVkMenu *m_goTourMenu = nullptr;
    QAction *m_savePresetAction = nullptr;
    QAction *m_closePtzAction = nullptr;
    std::array<QAction *, kEntryCount> m_goPresetActions{};
    std::array<QAction *, kEntryCount> m_goTourActions{};
};

} // namespace ORVALITEV2
