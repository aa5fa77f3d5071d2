// Solid-colour pictures and colours per role and state, so that every pixel
// probe names the state it shows ("fill/hover", "frame/pressed", "none"),
// and the events the widget tests send.
#pragma once

#include <QApplication>
#include <QColor>
#include <QFocusEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
#include <string>

namespace probes {

// State codes of the kit's five-state looks.
enum State { Normal = 0, Pressed = 1, Hover = 2, Disabled = 3, Selected = 4 };
inline const char *const kStateNames[5] = {"normal", "pressed", "hover", "disabled", "selected"};

enum Role { Picture = 0, Fill = 1, Frame = 2, Text = 3, Icon = 4, Checked = 5, RoleCount = 6 };
inline const char *const kRoleNames[RoleCount] = {"picture", "fill", "frame", "text", "icon", "checked"};

// Opaque and distinct for every role and state.
inline QColor colour(Role role, int state)
{
    return QColor(10 + 45 * state, 20 + 40 * int(role), 230 - 30 * int(role));
}

// Five colours of role in the argument order of a setter.
inline std::array<QColor, 5> colours(Role role, const std::array<int, 5> &order)
{
    std::array<QColor, 5> out;
    for (int i = 0; i < 5; ++i)
        out[i] = colour(role, order[i]);
    return out;
}

inline QPixmap solid(const QSize &size, const QColor &c)
{
    QPixmap p(size);
    p.fill(c);
    return p;
}

// What a pixel shows: "role/state", "none" when transparent, else its value.
inline std::string name(Role role, int state)
{
    return std::string(kRoleNames[role]) + "/" + kStateNames[state];
}

inline std::string nameOf(QRgb px)
{
    if (qAlpha(px) == 0)
        return "none";
    if (qAlpha(px) == 255) {
        for (int role = 0; role < RoleCount; ++role)
            for (int state = 0; state < 5; ++state)
                if (colour(Role(role), state).rgb() == px)
                    return name(Role(role), state);
    }
    return QColor::fromRgba(px).name(QColor::HexArgb).toStdString();
}

inline std::string probe(const QImage &image, int x, int y)
{
    if (!image.rect().contains(x, y))
        return "outside";
    return nameOf(image.pixel(x, y));
}

// The widget as it paints itself, without any window background under it.
inline QImage shot(QWidget *w)
{
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// True when some pixel in rect has colour c.
inline bool contains(const QImage &image, const QRect &rect, const QColor &c)
{
    const QRect r = rect & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((image.pixel(x, y) | 0xff000000u) == c.rgb() && qAlpha(image.pixel(x, y)) == 255)
                return true;
    return false;
}

// Sends an enter, leave, focus-in or focus-out event straight to w.
inline void send(QWidget *w, QEvent::Type type)
{
    if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
        QFocusEvent e(type);
        QApplication::sendEvent(w, &e);
    } else {
        QEvent e(type);
        QApplication::sendEvent(w, &e);
    }
}

// A parent that counts the presses reaching it.
class PressCounter : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};

} // namespace probes
