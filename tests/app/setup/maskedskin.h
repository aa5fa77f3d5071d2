// The real skin with some line styles and icons taken out, for the windows
// that must stop building where a skin entry is missing.
#pragma once

#include <skin/skinentry.h>

#include <QSet>

// Wraps another skin and forwards its calls, except that line styles and icons whose ids are
// listed in two public sets come back as null. A test fills the sets and passes this object where
// a skin is expected, and so sees how a window behaves without those entries.
class MaskedSkin : public GUI_SKIN::CSkinEntry
{
public:
    explicit MaskedSkin(GUI_SKIN::CSkinEntry *real) : m_real(real) {}
    ~MaskedSkin() = default;

    // Both sets are looked up on each call, so ids may be added or removed between windows. While
    // they are empty, nothing is masked.
    QSet<quint16> missingLines;
    QSet<quint16> missingIcons;

    bool loadGui(THEME_COLOR c, THEME_FONT f) override { return m_real->loadGui(c, f); }
    bool isLoad() override { return m_real->isLoad(); }
    // Does nothing, so that dropping the mask does not unload the wrapped skin for its other
    // users. loadGui, in contrast, does reach it.
    void unloadGui() override {}
    float ratio() override { return m_real->ratio(); }
    quint64 get_skin_style() override { return m_real->get_skin_style(); }
    int get_skin_language_id() override { return m_real->get_skin_language_id(); }
    int get_coordinate_size(quint16 id) override { return m_real->get_coordinate_size(id); }
    QFont *get_font(quint16 id) override { return m_real->get_font(id); }
    QColor *get_skin_color(quint16 id) override { return m_real->get_skin_color(id); }
    QColor *get_skin_text_color(quint16 id) override { return m_real->get_skin_text_color(id); }
    QColor *get_define_color(quint16 id) override { return m_real->get_define_color(id); }
    GUI_SKIN::_STATICIMG *get_static_image(quint16 id) override { return m_real->get_static_image(id); }
    GUI_SKIN::BUTTONIMG *get_button_image(quint32 id) override { return m_real->get_button_image(id); }
    GUI_SKIN::TEXT_BUTTON *get_text_button_info(quint32 id) override { return m_real->get_text_button_info(id); }
    GUI_SKIN::LINEINFO *get_skin_line_info(quint16 id) override
    {
        return missingLines.contains(id) ? nullptr : m_real->get_skin_line_info(id);
    }
    GUI_SKIN::ICONIMG *get_icon_image(quint16 id) override
    {
        return missingIcons.contains(id) ? nullptr : m_real->get_icon_image(id);
    }
    GUI_SKIN::PIXIMG *get_pixmap_image(quint32 id) override { return m_real->get_pixmap_image(id); }
    GUI_SKIN::GIFIMG *get_gif_image(quint32 id) override { return m_real->get_gif_image(id); }
    QString get_wav_path(quint32 id) override { return m_real->get_wav_path(id); }
    bool load_display_lib_images(CDizezarUda *surface) override { return m_real->load_display_lib_images(surface); }

private:
    // Not owned: the destructor leaves it alone, and it must outlive this object.
    GUI_SKIN::CSkinEntry *m_real;
};
