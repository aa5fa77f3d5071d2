// Draws every skinned surface and button of the kit in each of its states
// to a PNG for people to look at, with the skin's fonts and colours (and its
// pictures where the skin has them):
//   xvfb-run -a env QT_QPA_PLATFORM=xcb bin/gallery_widgets_buttons [out.png]
// Without an argument it writes gallery_widgets_buttons.png in
// $ORV_TEST_SCRATCH (or the working folder).
#include "gallery.h"
#include "probes.h"

#include <widgets/animateimage.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoralabel.h>
#include <widgets/pixmapwidget.h>
#include <widgets/psbutton.h>
#include <widgets/skindialog.h>
#include <widgets/textcolorbutton.h>

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include <deque>
#include <functional>
#include <memory>

namespace {

using GUI_SKIN::CSkinEntry;

// States in the columns of the gallery.
enum Column { Normal, Hover, Pressed, Selected, Disabled, Extra, ColumnCount };
// Indexed by Column, so the order has to follow the enum. A column added without a name leaves a
// null entry here, and its caption comes out blank.
const char *const kColumnNames[ColumnCount] = {"normal", "hover", "pressed", "selected / checked",
                                               "disabled", "more"};

// The look of the gallery, from the skin's define colours.
struct Look
{
    // Reads the colours and fonts once, when the gallery is built. Colour pointers are
    // dereferenced without a test, so the skin must define every id listed below. The fonts stay
    // pointers into the skin and may be null: caption() copes with that, but the text button row
    // dereferences font, so 37 has to exist.
    explicit Look(CSkinEntry *skin) : skin(skin)
    {
        // The lambda returns by value, so the arrays hold copies of the colours and don't depend
        // on the skin's own storage.
        auto define = [skin](quint16 id) { return *skin->get_define_color(id); };
        background = define(10);
        // Index 0 is normal, 1 hover, 2 pressed, 3 selected and 4 disabled, for border and text as
        // well. The selected fill, fill[3], is therefore define colour 0. Setters that expect
        // another order must be given the entries rearranged, as some rows do.
        fill = {define(3), define(4), define(2), define(0), define(9)};
        border = {define(7), define(8), define(0), define(15), define(4)};
        text = {define(8), define(15), define(15), define(15), define(7)};
        font = skin->get_font(37);
        title = skin->get_font(35);
        small = skin->get_font(39);
    }
    CSkinEntry *skin;
    QColor background;
    // Normal, hover, pressed, selected, disabled: the buttons' setter order.
    std::array<QColor, 5> fill, border, text;
    QFont *font;
    QFont *title;
    QFont *small;
};

// Pictures the gallery draws where the skin has none (yet).
class Pictures
{
public:
    // Draws a 16 by 16 check box or radio button: the outline in the mark colour over the face
    // colour, then a dot or a tick if checked. The result stays in m_kept, so the pointer is good
    // for as long as this object lives.
    QPixmap *box(bool checked, bool round, const QColor &face, const QColor &mark)
    {
        QPixmap p(16, 16);
        // A new QPixmap has undefined contents, so it is cleared first; the corners outside the
        // shape would otherwise show garbage.
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(mark, 1.2));
        painter.setBrush(face);
        if (round)
            painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        else
            painter.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        // The dot shares its centre with the ring: the ring runs from 1.5 to 14.5 and the dot from
        // 5 to 11, both centred on 8. Changing the size of one means moving the other.
        if (checked && round) {
            painter.setBrush(mark);
            painter.drawEllipse(QRectF(5, 5, 6, 6));
        } else if (checked) {
            painter.setPen(QPen(mark, 2));
            painter.drawPolyline(QPolygonF({{4.5, 8.5}, {7, 11}, {11.5, 5}}));
        }
        return keep(p);
    }
    // Makes a stand-alone button face: a rounded panel with a play triangle in the middle, both
    // outlined in the mark colour.
    QPixmap *face(const QSize &size, const QColor &fill, const QColor &mark)
    {
        QPixmap p(size);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(mark, 1));
        painter.setBrush(fill);
        // The half-pixel inset puts the one-pixel pen on pixel centres, so the antialiased border
        // stays sharp and inside the pixmap. A 40 by 30 face gets the rectangle from (0.5, 0.5) to
        // (39.5, 29.5).
        painter.drawRoundedRect(QRectF(p.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        // A play mark.
        painter.setBrush(mark);
        // QRectF gives the exact centre, where QRect would round to whole pixels. For 40 by 30 it
        // is (20, 15), which puts the triangle at (16, 9), (16, 21) and (26, 15).
        const QPointF c = QRectF(p.rect()).center();
        painter.drawPolygon(QPolygonF({c + QPointF(-4, -6), c + QPointF(-4, 6), c + QPointF(6, 0)}));
        return keep(p);
    }
    // Draws a small camera: a body over the left 70 percent and a triangular lens that opens to
    // the right. At 18 by 12 the body is 12.6 wide and spans y 2 to 10, and the lens runs from
    // (12.6, 6) to the right edge.
    QPixmap *icon(const QSize &size, const QColor &fill)
    {
        QPixmap p(size);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(0, 2, size.width() * 0.7, size.height() - 4), 2, 2);
        painter.drawPolygon(QPolygonF({QPointF(size.width() * 0.7, size.height() / 2.0),
                                       QPointF(size.width(), 2), QPointF(size.width(), size.height() - 2)}));
        return keep(p);
    }
    // Stores a copy and returns its address. Callers still have a painter open on p at this point;
    // QPixmap makes a deep copy of a pixmap that is being painted on, so the copy holds what has
    // been drawn so far.
    QPixmap *keep(const QPixmap &p)
    {
        m_kept.push_back(p);
        return &m_kept.back();
    }

private:
    // It has to be a deque: push_back leaves the addresses of existing elements alone, while a
    // vector would move them when it grows and leave earlier pointers dangling. Nothing is removed
    // before the object goes.
    std::deque<QPixmap> m_kept;
};

// The skin's picture when it has one.
QPixmap *skinPicture(CSkinEntry *skin, quint32 id, QPixmap *GUI_SKIN::BUTTONIMG::*member)
{
    // The result is null in three cases: no image under this id, no picture for the wanted state,
    // or a picture that is itself a null pixmap. Callers need a single test before they fall back
    // to a drawn one.
    GUI_SKIN::BUTTONIMG *image = skin->get_button_image(id);
    QPixmap *p = image ? image->*member : nullptr;
    return p && !p->isNull() ? p : nullptr;
}

using probes::send;

// Sends a left press with no release, so the widget is left held down for the picture. Meant for
// widgets that take their pressed look from mouse events; drive() uses setDown() for real buttons.
// The point (4, 4) must lie inside the widget.
void pressOn(QWidget *w)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers before it returns, which is why the event can live on the stack.
    QApplication::sendEvent(w, &press);
}

// Builds its whole content in the constructor, row by row, and has nothing to update later. Column
// 0 holds the row names and row 0 the state names, so a control for column c sits at grid column c
// + 1.
class Gallery : public QWidget
{
public:
    explicit Gallery(CSkinEntry *skin) : m_look(skin)
    {
        m_grid = gallery::grid(this, m_look.background);
        for (int c = 0; c < ColumnCount; ++c)
            m_grid->addWidget(caption(QString::fromLatin1(kColumnNames[c]), m_look.title), 0, c + 1);
        addRows();
    }

private:
    // A null font is allowed and leaves the label with its default one. The text takes the normal
    // text colour, since the default palette may not be readable on the skin's background.
    QLabel *caption(const QString &text, QFont *font)
    {
        auto *label = new QLabel(text);
        if (font)
            label->setFont(*font);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, m_look.text[0]);
        label->setPalette(pal);
        return label;
    }

    // A row: one control per column, made by make and driven into its state.
    void row(const QString &name, const std::function<QWidget *(int column)> &make)
    {
        // Taken once before anything is added: putting the caption at r makes rowCount() grow, so
        // the next call lands one row lower.
        const int r = m_grid->rowCount();
        m_grid->addWidget(caption(name, m_look.title), r, 0);
        // make runs right here, once per column, so its lambda may capture locals of addRows() by
        // reference. Returning null leaves the cell blank, for states a control does not have.
        for (int c = 0; c < ColumnCount; ++c) {
            if (QWidget *w = make(c))
                m_grid->addWidget(w, r, c + 1, Qt::AlignLeft | Qt::AlignVCenter);
        }
    }

    // Drives a button into the state of a column.
    static void drive(QWidget *w, int column, const std::function<void()> &select = {})
    {
        // Extra and Normal fall through to the default and change nothing; a row that uses Extra
        // sets it up itself.
        switch (column) {
        // A synthetic Enter gives the hover look without moving the pointer, so several widgets
        // can show it at once.
        case Hover: send(w, QEvent::Enter); break;
        // The cast is unchecked, so w must be a QAbstractButton whenever this column is driven.
        case Pressed: static_cast<QAbstractButton *>(w)->setDown(true); break;
        // How a button becomes selected differs per class, so the caller supplies it. An empty
        // function leaves the button in its normal look.
        case Selected: if (select) select(); break;
        case Disabled: w->setEnabled(false); break;
        default: break;
        }
    }

    // Adds the rows from top to bottom. Each lambda makes a fresh control per column, sets its
    // look first and its state last, so the state is applied to a fully dressed control.
    void addRows()
    {
        const Look &l = m_look;
        row(QStringLiteral("PixmapWidget"), [&](int c) -> QWidget * {
            auto *w = new UI::PixmapWidget;
            w->setFixedSize(96, 34);
            QPixmap *mark = m_pictures.icon(QSize(18, 12), l.text[1]);
            w->setStatePixmap(mark, 0);
            // State-code order: normal, pressed, hover, disabled, selected.
            w->setBackgroundColors(l.fill[0], l.fill[2], l.fill[1], l.fill[4], l.fill[3]);
            // The borders need the same reordering as the fills: pressed (2) goes before hover
            // (1), and disabled (4) before selected (3).
            w->setBorderColors(l.border[0], l.border[2], l.border[1], l.border[4], l.border[3]);
            // The pressed column also gets the Enter, because a real press happens with the
            // pointer already over the widget.
            if (c == Hover || c == Pressed)
                send(w, QEvent::Enter);
            if (c == Pressed)
                pressOn(w);
            if (c == Selected)
                w->setSelected(true);
            if (c == Disabled)
                w->setEnabled(false);
            if (c == Extra)
                send(w, QEvent::FocusIn);
            return c == Extra ? labelled(w, QStringLiteral("focused")) : w;
        });
        // The dialog is built for one picture only and the cell shows that picture in a label, so
        // no window has to be placed in the grid. The selected column stays blank.
        row(QStringLiteral("QSkinDialog"), [&](int c) -> QWidget * {
            if (c == Selected)
                return nullptr;
            UI::QSkinDialog dialog(nullptr, QStringLiteral("dialog"), Qt::FramelessWindowHint);
            // The dialog is on the stack, so closing it must not delete it.
            dialog.setAttribute(Qt::WA_DeleteOnClose, false);
            dialog.resize(96, 34);
            dialog.setBackgroundColors(l.fill[0], l.fill[2], l.fill[1], l.fill[4], l.fill[3]);
            dialog.setBorderColors(l.border[0], l.border[2], l.border[1], l.border[4], l.border[3]);
            if (c == Hover)
                send(&dialog, QEvent::Enter);
            if (c == Pressed)
                pressOn(&dialog);
            if (c == Disabled)
                dialog.setEnabled(false);
            if (c == Extra)
                send(&dialog, QEvent::FocusIn);
            auto *shot = new QLabel;
            // grab() renders the dialog without showing it. The label holds its own pixmap, so it
            // is unaffected when the dialog is destroyed at the end of the lambda.
            shot->setPixmap(dialog.grab());
            return c == Extra ? labelled(shot, QStringLiteral("focused")) : shot;
        });
        row(QStringLiteral("QIvoraButton"), [&](int c) -> QWidget * {
            const int flags = QIvoraButton::Toggle | QIvoraButton::FillBackground | QIvoraButton::ImageItem
                              | QIvoraButton::TextItem | QIvoraButton::LeftBorder | QIvoraButton::TopBorder
                              | QIvoraButton::RightBorder | QIvoraButton::BottomBorder;
            auto *b = new QIvoraButton(nullptr, flags);
            b->setFixedSize(110, 32);
            b->setText(c == Extra ? QStringLiteral("Layout 4x4") : QStringLiteral("Live"));
            QPixmap *icon = m_pictures.icon(QSize(18, 12), l.text[1]);
            // One icon serves all five states, so differences between the columns come from the
            // colours alone.
            b->setStatePixmaps(icon, icon, icon, icon, icon);
            b->setSpacing(6);
            b->setTextWidthMode(2);
            b->setSpareWidthMode(2);
            b->setTextFont(l.font);
            b->setBackgroundColors(l.fill[0], l.fill[1], l.fill[2], l.fill[3], l.fill[4]);
            b->setBorderColors(l.border[0], l.border[1], l.border[2], l.border[3], l.border[4]);
            b->setTextColors(l.text[0], l.text[1], l.text[2], l.text[3], l.text[4]);
            if (c == Extra) {
                // Setting flags replaces the whole set, so the original ones are passed again
                // along with SubText.
                b->setFlags(flags | QIvoraButton::SubText);
                b->setSubTextFont(l.small);
                b->setSubTextColors(l.text[4], l.text[4], l.text[4], l.text[4], l.text[4]);
                b->setSubText(QStringLiteral("16"));
                // Placed for the fixed 110 pixel width: 92 + 16 = 108 leaves two pixels at the
                // right edge. A different button size needs a different rectangle.
                b->setSubTextRect(QRect(92, 2, 16, 12), Qt::AlignRight | Qt::AlignTop);
            }
            drive(b, c, [b] { b->setSelected(true); });
            return c == Extra ? labelled(b, QStringLiteral("sub-text")) : b;
        });
        row(QStringLiteral("PsButton"), [&](int c) -> QWidget * {
            auto *b = new UI::PsButton(nullptr, UI::PsButton::Selectable | UI::PsButton::IconPixmaps,
                                       QStringLiteral("play"));
            QPixmap *faces[5];
            for (int s = 0; s < 5; ++s)
                faces[s] = m_pictures.face(QSize(40, 30), l.fill[s], l.text[s]);
            // The faces go in Look's own order, normal to disabled, so s indexes fill, text and
            // faces alike.
            b->setStatePixmaps(faces[0], faces[1], faces[2], faces[3], faces[4], 5);
            if (c == Extra) {
                QPixmap *badge = m_pictures.box(true, true, l.fill[3], l.text[1]);
                b->setIconPixmaps(badge, badge, badge, badge, badge, 5);
                b->setIconCorner(2);
                // The animator only lives to the end of this block. The slot is called directly,
                // as button and caller share a thread, and it gets a pixmap by value, so nothing
                // refers to the animator afterwards.
                UI::QAnimateImage animator;
                QPixmap *frame = m_pictures.box(true, false, define(14), l.text[1]);
                animator.setFrames({frame});
                // The slot is found by name at run time. If it is renamed, this still compiles but
                // the call fails and the frame is missing from the picture.
                QMetaObject::invokeMethod(b, "slotAnimatePixmapChanged", Q_ARG(QPixmap, animator.currentPixmap()));
            }
            // A press selects a selectable pixmap button.
            drive(b, c, [b] {
                pressOn(b);
                // Lets go again after the press, so the column shows the selected look and not
                // selected and held down together.
                b->setDown(false);
            });
            return c == Extra ? labelled(b, QStringLiteral("icon, animation frame")) : b;
        });
        // Check boxes and radio buttons differ here only in class, picture ids, text and the shape
        // of the drawn fallback, so one lambda builds both rows.
        auto boxRow = [&](const QString &name, bool round, quint32 onId, quint32 offId) {
            row(name, [&, round, onId, offId](int c) -> QWidget * {
                QIvoraToggleBox *box = round ? static_cast<QIvoraToggleBox *>(new QIvoraRadioBox(nullptr, 1))
                                             : new QIvoraCheckBox(nullptr, 1);
                // Prefers the skin's picture and otherwise draws one in the colours of the given
                // state. If id 80 had no hover picture, pick(80, &B::hover, true, 1) would draw a
                // ticked square with fill[1] and text[1].
                auto pick = [&](quint32 id, QPixmap *GUI_SKIN::BUTTONIMG::*m, bool checked, int state) {
                    QPixmap *p = skinPicture(l.skin, id, m);
                    return p ? p : m_pictures.box(checked, round, l.fill[state], l.text[state]);
                };
                using B = GUI_SKIN::BUTTONIMG;
                // The fourth, selected, slot asks for the skin's normal picture; its state index 3
                // matters only for the colours of the fallback.
                box->setUncheckedPixmaps(pick(offId, &B::normal, false, 0), pick(offId, &B::hover, false, 1),
                                         pick(offId, &B::pressed, false, 2), pick(offId, &B::normal, false, 3),
                                         pick(offId, &B::disabled, false, 4));
                box->setCheckedPixmaps(pick(onId, &B::normal, true, 0), pick(onId, &B::hover, true, 1),
                                       pick(onId, &B::pressed, true, 2), pick(onId, &B::normal, true, 3),
                                       pick(onId, &B::disabled, true, 4));
                box->refresh();
                box->setText(round ? QStringLiteral("Main stream") : QStringLiteral("Auto login"));
                box->setTextFonts(l.font, l.font, l.font, l.font, l.font);
                box->setTextColors(l.text[0], l.text[1], l.text[2], l.text[3], l.text[4]);
                box->setTextMargins(QMargins(6, 0, 0, 0));
                // Hover and press go to the inner button, not to the box around it, while checking
                // and disabling go through the box.
                if (c == Hover)
                    send(box->button(), QEvent::Enter);
                if (c == Pressed)
                    box->button()->setDown(true);
                if (c == Selected || c == Extra)
                    box->setChecked(true);
                if (c == Extra)
                    send(box->button(), QEvent::Enter);
                if (c == Disabled)
                    box->setEnabled(false);
                return c == Extra ? labelled(box, QStringLiteral("checked, hover")) : box;
            });
        };
        // The first id is the checked picture and the second the unchecked one.
        boxRow(QStringLiteral("QIvoraCheckBox"), false, 80, 79);
        boxRow(QStringLiteral("QIvoraRadioBox"), true, 111, 110);
        row(QStringLiteral("QIvoraLabel"), [&](int c) -> QWidget * {
            const int flags = QIvoraLabel::Selectable | QIvoraLabel::BackgroundColors | QIvoraLabel::BottomBorder;
            auto *label = new QIvoraLabel(QStringLiteral("Camera 01"), nullptr, flags);
            label->setFixedSize(96, 28);
            label->setContentsMargins(8, 0, 0, 0);
            label->setAutoFillBackground(false);
            label->setTextFonts(l.font, l.font, l.font, l.font, l.font);
            label->setTextColors(l.text[0], l.text[1], l.text[2], l.text[3], l.text[4]);
            label->setBackgroundColors(l.fill[0], l.fill[1], l.fill[2], l.fill[3], l.fill[4]);
            label->setBorderColors(l.border[0], l.border[1], l.border[2], l.border[3], l.border[4]);
            label->setBorderWidth(2);
            if (c == Extra)
                return nullptr;
            if (c == Hover)
                send(label, QEvent::Enter);
            if (c == Pressed)
                pressOn(label);
            if (c == Selected)
                label->setSelected(true);
            if (c == Disabled)
                label->setEnabled(false);
            return label;
        });
        // One entry makes one row. pixmaps adds icons to the button, and together with mode 4 it
        // also fills the last column with a version that has no text.
        const struct {
            const char *name;
            quint16 mode;
            const char *text;
            bool pixmaps;
        } textButtons[] = {{"QTextColorButton 4", 4, "OK", false},
                           {"QTextColorButton 12", 12, "Cancel", false},
                           {"QTextColorButton 17", 17, "Devices", false},
                           {"QTextColorButton 4 + pictures", 4, "Export", true},
                           {"QTextColorButton 0x41", 0x41, "Front door camera, ground floor", true}};
        for (const auto &t : textButtons) {
            row(QString::fromLatin1(t.name), [&, t](int c) -> QWidget * {
                auto *b = new UI::QTextColorButton(nullptr, t.mode, QStringLiteral("text"));
                b->setFont(*l.font);
                b->setButtonSize(t.mode == 0x41 ? 150 : 96, 30);
                // Only the mode 4 row with pictures loses its text, and only in the last column.
                // Mode 0x41 has pictures too but keeps its text.
                b->setText(c == Extra && t.pixmaps && t.mode == 4 ? QString() : QString::fromLatin1(t.text));
                // Crossed: text colours paint the face, background colours the
                // frame, frame colours the text.
                b->setTextColors(l.fill[0], l.fill[1], l.fill[2], l.fill[3], l.fill[4]);
                b->setBackgroundColors(l.border[0], l.border[1], l.border[2], l.border[3], l.border[0]);
                b->setFrameColors(l.text[0], l.text[1], l.text[2], l.text[3], l.text[4]);
                if (t.mode == 17) {
                    // The button is given a pointer to the pen, so the pen is static: it outlives
                    // the lambda and is shared by the buttons of this row.
                    static QPen underline(Qt::white, 2);
                    b->setUnderlinePen(&underline);
                }
                if (t.pixmaps) {
                    QPixmap *icons[5];
                    for (int s = 0; s < 5; ++s)
                        icons[s] = m_pictures.icon(QSize(16, 11), l.text[s]);
                    // This setter takes disabled before selected, so icons[4] comes ahead of
                    // icons[3], unlike the colour setters above.
                    b->setStatePixmaps(icons[0], icons[1], icons[2], icons[4], icons[3]);
                }
                if (c == Extra && !(t.pixmaps && t.mode == 4))
                    return nullptr;
                // Selected here, then pushed down by drive(), so this one cell shows both states
                // together; its note says so.
                if (c == Pressed && t.mode == 17)
                    b->select();
                drive(b, c == Extra ? Normal : c, [b] { b->select(); });
                if (c == Extra)
                    return labelled(b, QStringLiteral("no text"));
                return c == Pressed && t.mode == 17 ? labelled(b, QStringLiteral("selected, down")) : b;
            });
        }
    }

    // For colours outside Look, such as the 14 used in the animation frame. Like Look, it needs
    // the id to exist.
    QColor define(quint16 id) const { return *m_look.skin->get_define_color(id); }

    // Puts a note under a control. The layout reparents w into the new box, so the box owns both
    // and the caller adds only the box to the grid.
    QWidget *labelled(QWidget *w, const QString &note)
    {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        layout->addWidget(w, 0, Qt::AlignLeft);
        layout->addWidget(caption(note, m_look.small));
        return box;
    }

    Look m_look;
    // A member, so the pixmaps whose addresses were given to controls remain after addRows()
    // returns.
    Pictures m_pictures;
    QGridLayout *m_grid;
};

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_widgets_buttons",
                        [](CSkinEntry *skin) { return std::make_unique<Gallery>(skin); });
}
