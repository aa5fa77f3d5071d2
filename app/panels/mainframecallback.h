// What a main panel offers the tab widget and the display panels it holds.
#pragma once

namespace UI {
class QVkSidePanel;
}

class MainFrame_callback
{
public:
    // Full screen on or off for the window that holds the panel.
    virtual void requestFullScreen(bool on) = 0;
    // The panel's side panel, made on first use.
    virtual UI::QVkSidePanel *getSidePanel() = 0;

protected:
    ~MainFrame_callback() = default;
};
