// The skin interface: the records the skin hands out and the abstract skin
// object the program reaches through SKIN_Initialize. Skin and program
// include this one header, so both read the records with the same layout.
//
// Every getter returns a borrowed pointer into the skin's tables (or null
// for an id the table does not hold); the skin owns every record and all
// it points to. Records are plain data: the program reads their members.
#pragma once

#include <QColor>
#include <QString>
#include <QtGlobal>

class QCursor;
class QFont;
class QIcon;
class QMovie;
class QPixmap;
class CDizezarUda;

namespace GUI_SKIN {

// Five colours in the button state order normal, pressed, hover, disabled,
// fifth (selected). Invalid until a colour set is made from a table row.
struct BUTTONCOLOR {
    QColor normal;
    QColor pressed;
    QColor hover;
    QColor disabled;
    QColor fifth;
};

// Flag-word bits the skin itself reads; 1, 2 and 4 only travel with a record.
enum : quint32 {
    SKIN_FLAG_FIFTH_IMAGE = 8,
    SKIN_FLAG_COLOR_SET = 32,
};

// Button image: up to five state pictures and, with flag 32, a colour set.
struct BUTTONIMG {
    QPixmap *normal = nullptr;
    QPixmap *pressed = nullptr;
    QPixmap *hover = nullptr;
    QPixmap *disabled = nullptr;
    QPixmap *fifth = nullptr;  // only with flag 8
    BUTTONCOLOR *colors = nullptr;  // only with flag 32
    QString *group = nullptr;
    QString *description = nullptr;
    quint32 flags = 0;
};

// Icon with one picture per icon mode; the size is the Normal picture's.
struct ICONIMG {
    QIcon *icon = nullptr;
    qint32 width = -1;
    qint32 height = -1;
    QString *group = nullptr;
    QString *description = nullptr;
    quint32 number = 0;  // not 0: required by the table check
};

// One picture.
struct PIXIMG {
    QPixmap *pixmap = nullptr;
    QString *group = nullptr;
    QString *description = nullptr;
    quint32 number = 0;
};

// Animation.
struct GIFIMG {
    QMovie *movie = nullptr;
    QString *group = nullptr;
    QString *description = nullptr;
    quint32 number = 0;
};

// Static background: three pictures and two texts.
struct _STATICIMG {
    QPixmap *first = nullptr;
    QPixmap *second = nullptr;
    QPixmap *third = nullptr;
    QString *firstText = nullptr;
    QString *secondText = nullptr;
    quint32 number = 0;
};

// Look of a text button: three colour sets and a size.
struct TEXT_BUTTON {
    BUTTONCOLOR *buttonColors = nullptr;
    BUTTONCOLOR *textColors = nullptr;
    BUTTONCOLOR *lineColors = nullptr;
    qint32 width = -1;
    qint32 height = -1;
    QString *group = nullptr;
    QString *description = nullptr;
    quint32 flags = 0;  // the widgets use the colour sets when it has 32
};

// Line style.
struct LINEINFO {
    QColor color;
    qint32 width = 0;
};

// Five loose pictures.
struct IMAGEINFO {
    QPixmap *images[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};

// The skin object as the program sees it. The slot order of the operations
// is part of the interface. A holder never deletes the object: unloadGui
// ends it.
class CSkinEntry
{
public:
    enum THEME_COLOR : int { THEME_COLOR_0 = 0, THEME_COLOR_1 = 1 };
    enum THEME_FONT : int { THEME_FONT_0 = 0, THEME_FONT_1 = 1 };

    virtual bool loadGui(THEME_COLOR themeColor, THEME_FONT themeFont) = 0;
    virtual bool isLoad() = 0;
    virtual void unloadGui() = 0;
    virtual float ratio() = 0;
    virtual quint64 get_skin_style() = 0;
    virtual int get_skin_language_id() = 0;
    virtual int get_coordinate_size(quint16 id) = 0;
    virtual QFont *get_font(quint16 id) = 0;
    virtual QColor *get_skin_color(quint16 id) = 0;
    virtual QColor *get_skin_text_color(quint16 id) = 0;
    virtual QColor *get_define_color(quint16 id) = 0;
    virtual _STATICIMG *get_static_image(quint16 id) = 0;
    virtual BUTTONIMG *get_button_image(quint32 id) = 0;
    virtual TEXT_BUTTON *get_text_button_info(quint32 id) = 0;
    virtual LINEINFO *get_skin_line_info(quint16 id) = 0;
    virtual ICONIMG *get_icon_image(quint16 id) = 0;
    virtual PIXIMG *get_pixmap_image(quint32 id) = 0;
    virtual GIFIMG *get_gif_image(quint32 id) = 0;
    virtual QString get_wav_path(quint32 id) = 0;
    virtual bool load_display_lib_images(CDizezarUda *surface) = 0;

protected:
    CSkinEntry() = default;
    CSkinEntry(const CSkinEntry &) = default;
    CSkinEntry &operator=(const CSkinEntry &) = default;
    ~CSkinEntry() = default;

    quint32 m_entryHeader = 0;
    quint16 m_entryWords[4] = {0, 0, 0, 0};
};

} // namespace GUI_SKIN

// The skin library's one export: a new, not yet loaded skin object, or
// null when it cannot be made.
#define SKIN_INITIALIZE_NAME "SKIN_Initialize"
using SKIN_InitializeFn = GUI_SKIN::CSkinEntry *(*)();
extern "C" __attribute__((visibility("default"))) GUI_SKIN::CSkinEntry *SKIN_Initialize();
