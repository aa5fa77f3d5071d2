// The real skin in the configuration hub and as the kit's current skin for a
// test, as the shell sets them, and neither again afterwards.
#pragma once

#include <config/globalconfig.h>
#include <widgets/skinloader.h>
#include <widgets/skinlook.h>

#include <gtest/gtest.h>

namespace skinfixture {

// Null when the skin library is missing beside the test program.
inline GUI_SKIN::CSkinEntry *skin()
{
    GUI_SKIN::CSkinEntry *s = loadSkin(0, 0);
    return s && s->isLoad() ? s : nullptr;
}

class HubSkin
{
public:
    explicit HubSkin(GUI_SKIN::CSkinEntry *s)
    {
        QGlobalConfig::instance()->setSkin(s);
        UI::setCurrentSkin(s);
    }
    ~HubSkin()
    {
        QGlobalConfig::instance()->setSkin(nullptr);
        UI::setCurrentSkin(nullptr);
    }
    HubSkin(const HubSkin &) = delete;
    HubSkin &operator=(const HubSkin &) = delete;
};

} // namespace skinfixture
