// The pictures, font and colours of a video surface.
#include "orvalitev2.h"
#include "skinrows.h"

#include <dizezaruda/dizezaruda.h>

#include <QFont>
#include <QImage>

namespace GUI_SKIN {

namespace {

constexpr bool sameBit(quint32 skin, DizezarUdaBtnState surface) { return skin == quint32(surface); }
static_assert(sameBit(DISPLAY_STATE_NORMAL, DZ_BTN_NORMAL) && sameBit(DISPLAY_STATE_PRESSED, DZ_BTN_PRESSED)
                  && sameBit(DISPLAY_STATE_DISABLED, DZ_BTN_DISABLED)
                  && sameBit(DISPLAY_STATE_HOVER, DZ_BTN_HOVER)
                  && sameBit(DISPLAY_STATE_ON_NORMAL, DZ_BTN_ON_NORMAL)
                  && sameBit(DISPLAY_STATE_ON_PRESSED, DZ_BTN_ON_PRESSED)
                  && sameBit(DISPLAY_STATE_ON_HOVER, DZ_BTN_ON_HOVER),
              "the skin's state bits are the surface's");
static_assert(DBT_LAST == 45, "overlay button kinds 1 to 45");

using ImageSetter = void (CDizezarUda::*)(const QImage &);

struct SetterRow {
    DisplaySetter setter;
    ImageSetter call;
};

const SetterRow kSetters[] = {
    {DisplaySetter::Bg, &CDizezarUda::SetBgImage},
    {DisplaySetter::RotInfoBg, &CDizezarUda::SetRotInfoBgImage},
    {DisplaySetter::PtzBg, &CDizezarUda::SetPtzBgImage},
    {DisplaySetter::FlameObjectTag, &CDizezarUda::SetFlameObjectTagImage},
    {DisplaySetter::PtzCenterArrow, &CDizezarUda::SetPtzCenterArrowImage},
    {DisplaySetter::HandleOver, &CDizezarUda::SetHandleOverImage},
    {DisplaySetter::HandleClick, &CDizezarUda::SetHandleClickImage},
    {DisplaySetter::FingerOver, &CDizezarUda::SetFingerOverImage},
    {DisplaySetter::FingerClick, &CDizezarUda::SetFingerClickImage},
};

ImageSetter setterFor(DisplaySetter setter)
{
    for (const SetterRow &row : kSetters)
        if (row.setter == setter)
            return row.call;
    return nullptr;
}

constexpr quint16 kSurfaceFont = 27;
constexpr quint16 kStrokeColor = 9;       // lines between views
constexpr quint16 kTransparentColor = 10;  // ground of a view without picture

} // namespace

bool OrvaliteV2::load_display_lib_images(CDizezarUda *surface)
{
    // Font 27 and define colours 9 and 10 exist only once loadGui has built
    // them: without them, or without a surface, nothing is handed over.
    QFont *font = get_font(kSurfaceFont);
    const QColor *stroke = get_define_color(kStrokeColor);
    const QColor *transparent = get_define_color(kTransparentColor);
    if (!surface || !font || !stroke || !transparent)
        return false;

    // Pictures exactly as decoded; the surface keeps copies, so these go
    // when the call returns. A name the bundle lacks gives an empty image.
    const QString folder = imageFolder(0) + QLatin1Char('/');
    for (const DisplaySingle &single : kDisplaySingles) {
        QImage image(folder + QString::fromLatin1(single.name) + QStringLiteral(".png"));
        if (const ImageSetter set = setterFor(single.setter))
            (surface->*set)(image);
    }
    for (const DisplayPicture &picture : displayButtonPictures()) {
        QImage image(folder + picture.name + QStringLiteral(".png"));
        surface->SetButtonImage(DisplayButtonType(picture.kind), DizezarUdaBtnState(picture.state), image);
    }
    surface->SetFont(font);
    surface->setStrokeClr(*stroke);
    surface->setTransparentBgClr(*transparent);
    return true;
}

} // namespace GUI_SKIN
