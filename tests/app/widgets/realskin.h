// The real skin for the tests of the kit's composite widgets: loaded once per
// process from the library beside the test program.
#pragma once

#include <widgets/skinloader.h>
#include <widgets/skinlook.h>

#include <config/globalconfig.h>
#include <skin/skinentry.h>

#include <QColor>
#include <QPixmap>

#include <gtest/gtest.h>

namespace realskin {

inline GUI_SKIN::CSkinEntry *skin()
{
    static GUI_SKIN::CSkinEntry *const loaded = loadSkin(0, 0);
    return loaded;
}

inline QPixmap *buttonImage(quint32 id, int which)
{
    const GUI_SKIN::BUTTONIMG *b = skin()->get_button_image(id);
    if (!b)
        return nullptr;
    QPixmap *const all[5] = {b->normal, b->pressed, b->hover, b->disabled, b->fifth};
    return which >= 0 && which < 5 ? all[which] : nullptr;
}

inline QPixmap *pixmap(quint32 id)
{
    const GUI_SKIN::PIXIMG *p = skin()->get_pixmap_image(id);
    return p ? p->pixmap : nullptr;
}

// The same picture: same pixels (the widgets may hold copies).
inline bool samePicture(const QPixmap *a, const QPixmap *b)
{
    if (!a || !b)
        return a == b;
    return a->cacheKey() == b->cacheKey() || a->toImage() == b->toImage();
}

} // namespace realskin

// Fails a case when the skin library is not beside the program.
#define REQUIRE_SKIN()                                                                   \
    do {                                                                                 \
        if (!realskin::skin() || !realskin::skin()->isLoad())                            \
            FAIL() << "no OrvaliteV2.so beside the test program";                       \
    } while (0)

// Cases that need the real skin, also as the kit's current skin, where the
// widget factory reads it, and in the configuration hub, as the shell sets
// both.
class RealSkinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_SKIN();
        QGlobalConfig::instance()->setSkin(realskin::skin());
        UI::setCurrentSkin(realskin::skin());
    }
};
