// A skin library that counts SKIN_Initialize, loadGui and unloadGui calls
// and keeps the themes of the last loadGui; its tables are empty.
#include "skintestcontrol.h"

#include <skin/skinentry.h>

#include <atomic>

namespace {

// SKIN_Initialize makes a new CountingSkin per call, and the objects report into counters shared
// by the whole library. The counts therefore add up across objects and outlast an object that
// unloadGui has deleted. skintest_counts reads them without needing a skin object.
std::atomic<int> g_initializeCalls{0};
std::atomic<int> g_loadGuiCalls{0};
std::atomic<int> g_lastThemeColor{-1};
std::atomic<int> g_lastThemeFont{-1};
std::atomic<int> g_unloadGuiCalls{0};

class CountingSkin : public GUI_SKIN::CSkinEntry
{
public:
    bool loadGui(THEME_COLOR themeColor, THEME_FONT themeFont) override
    {
        ++g_loadGuiCalls;
        g_lastThemeColor = themeColor;
        g_lastThemeFont = themeFont;
        // True only for the first load of this object. A second loadGui returns false but still
        // counts and replaces the themes.
        const bool first = !m_loaded;
        m_loaded = true;
        return first;
    }
    bool isLoad() override { return m_loaded; }
    void unloadGui() override
    {
        // Ends the object, as the real skin does.
        ++g_unloadGuiCalls;
        // The object must come from new, and the caller may not touch its pointer afterwards.
        delete this;
    }
    float ratio() override { return 1.0f; }
    quint64 get_skin_style() override { return 5; }
    int get_skin_language_id() override { return 2; }
    int get_coordinate_size(quint16) override { return 0; }
    // This and the lookups below give null for any id, so callers must cope with that.
    QFont *get_font(quint16) override { return nullptr; }
    QColor *get_skin_color(quint16) override { return nullptr; }
    QColor *get_skin_text_color(quint16) override { return nullptr; }
    QColor *get_define_color(quint16) override { return nullptr; }
    GUI_SKIN::_STATICIMG *get_static_image(quint16) override { return nullptr; }
    GUI_SKIN::BUTTONIMG *get_button_image(quint32) override { return nullptr; }
    GUI_SKIN::TEXT_BUTTON *get_text_button_info(quint32) override { return nullptr; }
    GUI_SKIN::LINEINFO *get_skin_line_info(quint16) override { return nullptr; }
    GUI_SKIN::ICONIMG *get_icon_image(quint16) override { return nullptr; }
    GUI_SKIN::PIXIMG *get_pixmap_image(quint32) override { return nullptr; }
    GUI_SKIN::GIFIMG *get_gif_image(quint32) override { return nullptr; }
    QString get_wav_path(quint32) override { return QString(); }
    bool load_display_lib_images(CDizezarUda *) override { return true; }

private:
    bool m_loaded = false;
};

} // namespace

extern "C" GUI_SKIN::CSkinEntry *SKIN_Initialize()
{
    ++g_initializeCalls;
    // The caller owns the object and ends it through unloadGui.
    return new CountingSkin;
}

extern "C" __attribute__((visibility("default"))) SkinTestCounts skintest_counts()
{
    // The values follow the field order of SkinTestCounts. They are loaded one by one, so they
    // form a consistent set only while no other thread is inside loadGui or unloadGui.
    return {g_initializeCalls.load(), g_loadGuiCalls.load(), g_lastThemeColor.load(),
            g_lastThemeFont.load(), g_unloadGuiCalls.load()};
}
