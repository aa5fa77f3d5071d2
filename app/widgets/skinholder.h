// What a window hands to the kit widgets it creates (title bar, wait
// dialog, context menu, colour controls): its skin object and, for a
// frameless window, its frameless-window helper. The window owns the
// holder; the holder owns neither the skin nor the helper.
#pragma once

namespace GUI_SKIN {
class CSkinEntry;
}
class VkFramelessHelper;

namespace UI {

class CSkinHolder
{
public:
    explicit CSkinHolder(GUI_SKIN::CSkinEntry *skin = nullptr,
                         VkFramelessHelper *framelessHelper = nullptr)
        : m_skin(skin), m_framelessHelper(framelessHelper)
    {
    }
    virtual ~CSkinHolder() = default;

    // The skin object; null while the window has none.
    GUI_SKIN::CSkinEntry *skin() const { return m_skin; }
    void setSkin(GUI_SKIN::CSkinEntry *skin) { m_skin = skin; }

    // The helper that resizes the window at its edges; null for a window
    // without one.
    VkFramelessHelper *framelessHelper() const { return m_framelessHelper; }
    void setFramelessHelper(VkFramelessHelper *helper) { m_framelessHelper = helper; }

private:
    GUI_SKIN::CSkinEntry *m_skin;
    VkFramelessHelper *m_framelessHelper;
};

} // namespace UI
