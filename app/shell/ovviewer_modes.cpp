// The main window's modes: 0 normal, 1 minimised, 2 maximised to the
// available area, 3 full screen, 4 back from full screen (a request only).
#include "ovviewer.h"
#include "windowmodes.h"

#include "titlebarex.h"

#include <QDebug>
#include <QEvent>
#include <shell/shelllog.h>


// Applies one of the modes 0 to 4, then tells the title bar and m_windowMode the result. The two
// stay in step because both are set from the same value after the switch. A value outside the list
// leaves the window as it is but is still reported and stored, so callers keep to 0 to 4.
void Ovviewer::setWindowMode(int mode)
{
    int resulting = mode;
    switch (mode) {
    case 0: {
        // Tested before setWindowState, which ends the full screen state and would make this test
        // fail, leaving the menu widget hidden.
        if (isFullScreen())
            showPanels(false);
        setWindowState(Qt::WindowActive);
        if (ORVALITEV2::isValidRect(m_normalGeometry)) {
            setGeometry(m_normalGeometry);
            ORVALITEV2::centreIn(this, screenAvailableGeometry());
        }
        m_previousMode = 0;
        break;
    }
    case 1:
        // Called while the window still has its old state and geometry; after the next line it
        // would be too late to keep them.
        ORVALITEV2::keepNormalGeometry(this, m_previousMode, m_normalGeometry);
        setWindowState(Qt::WindowMinimized | Qt::WindowActive);
        break;
    case 2:
        ORVALITEV2::maximiseTo(this, screenAvailableGeometry(), m_previousMode, m_normalGeometry,
                               m_availableGeometry);
        break;
    case 3:
        ORVALITEV2::keepNormalGeometry(this, m_previousMode, m_normalGeometry);
        showPanels(true);
        setWindowState(Qt::WindowFullScreen | Qt::WindowActive);
        break;
    case 4:
        showPanels(false);
        // The mode recorded is the one returned here, not the requested 4. If it returns 2, the
        // title bar is told 2, and m_previousMode and m_windowMode both become 2.
        resulting = ORVALITEV2::leaveFullScreen(this, m_previousMode, m_availableGeometry,
                                                m_normalGeometry);
        m_previousMode = quint8(resulting);
        break;
    default:
        break;
    }
    tellTitleBar(resulting);
    m_windowMode = quint8(resulting);
}

// Turning on takes the same steps as mode 3; turning off goes through mode 4, so the mode to go
// back to is worked out in one place.
void Ovviewer::setFullScreen(bool on)
{
    if (on) {
        ORVALITEV2::keepNormalGeometry(this, m_previousMode, m_normalGeometry);
        showPanels(true);
        setWindowState(Qt::WindowFullScreen | Qt::WindowActive);
        tellTitleBar(3);
        m_windowMode = 3;
        return;
    }
    setWindowMode(4);
}

// True hides the menu widget and false brings it back. There may be none, since the shut-down
// clears it.
void Ovviewer::showPanels(bool fullScreen)
{
    if (QWidget *bar = menuWidget())
        bar->setVisible(!fullScreen);
}

void Ovviewer::setMaxMode(bool on)
{
    if (on)
        m_availableGeometry = screenAvailableGeometry();
    setGeometry(m_availableGeometry);
}

void Ovviewer::moveWindow(QPoint delta)
{
    ORVALITEV2::TitlebarEx::dragWindow(this, m_titleBar, m_windowMode, delta,
                                       [this] { setWindowMode(0); });
}

// Only logs the change: m_windowMode is not updated from here, so it holds the last mode set
// through the methods above.
void Ovviewer::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        qCDebug(lcShell) << "Ovviewer window state" << windowState();
}
