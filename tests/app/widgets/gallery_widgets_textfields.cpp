// Draws the kit's text fields, combo box, scroll bar, view label, list
// panel and navigation bar in their states to a PNG for people to look at,
// with the skin's fonts, colours and pictures (styled as the widget factory
// styles its combo boxes and line edits):
//   xvfb-run -a env QT_QPA_PLATFORM=xcb bin/gallery_widgets_textfields [out.png]
// Without an argument it writes gallery_widgets_textfields.png in
// $ORV_TEST_SCRATCH (or the working folder). The open combo box's list is a
// real pop-up window; its picture is drawn where it shows on screen.
#include "gallery.h"
#include "probes.h"

#include <widgets/colorlineedit.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracommonwidget.h>
#include <widgets/ivoradroplist.h>
#include <widgets/ivoralineedit.h>
#include <widgets/listpanel.h>
#include <widgets/navbar.h>
#include <widgets/searchlineedit.h>
#include <widgets/vklabel.h>
#include <widgets/vkscrollbar.h>

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <deque>
#include <functional>
#include <memory>

namespace {

using GUI_SKIN::CSkinEntry;

// Empty and Focused are states of text fields. The scroll bar, combo box and label sections don't
// match these headings, so most of them put their own notes under the pictures.
enum Column { Normal, Hover, Empty, Focused, Disabled, ColumnCount };
const char *const kColumnNames[ColumnCount] = {"normal", "hover", "empty", "focused", "disabled"};

using probes::send;

// Fills one grid from top to bottom with a section per kind of control. The open combo box is kept
// in a member, because its list is a separate window that must be opened after the gallery is
// shown and then painted in by hand.
class Gallery : public QWidget
{
public:
    // Each section starts at the grid's current rowCount(), so the order of these calls is the
    // order in the picture.
    explicit Gallery(CSkinEntry *skin) : m_skin(skin)
    {
        m_grid = gallery::grid(this, define(10));
        for (int c = 0; c < ColumnCount; ++c)
            m_grid->addWidget(caption(QString::fromLatin1(kColumnNames[c])), 0, c + 1);
        addLineEdits();
        addScrollBars();
        addCombos();
        addPanels();
    }

    // The gallery with the open list drawn where it shows.
    QPixmap picture()
    {
        QPixmap shot = grab();
        QPainter painter(&shot);
        // Uses m_openCombo without a test; addCombos() has set it by the time the constructor is
        // done.
        QIvoraDroplist *list = m_openCombo->droplist();
        // grab() leaves out the list because it is a window of its own. Its pos() is in screen
        // coordinates, so the gallery's own screen origin is taken off: with the gallery at (100,
        // 50) and the list at (220, 400), it is drawn at (120, 350). A list that is not open is
        // skipped.
        if (list->isVisible())
            painter.drawPixmap(list->pos() - mapToGlobal(QPoint(0, 0)), list->grab());
        return shot;
    }

    // Has to run before picture(), with events handled in between so the list is on screen. The
    // method is looked up by name, so renaming it is not noticed by the compiler.
    void openTheList() { QMetaObject::invokeMethod(m_openCombo, "openDropList"); }

private:
    QColor define(quint16 id) const
    {
        const QColor *c = m_skin->get_define_color(id);
        return c ? *c : QColor();
    }
    QFont *font(quint16 id) const { return m_skin->get_font(id); }
    // Null if the skin has no image under this id; the picture for the given state may be null
    // too. Callers that dereference the result rely on the skin having it.
    QPixmap *buttonPicture(quint32 id, QPixmap *GUI_SKIN::BUTTONIMG::*member) const
    {
        GUI_SKIN::BUTTONIMG *image = m_skin->get_button_image(id);
        return image ? image->*member : nullptr;
    }

    // The font is optional, and without one the label keeps the default.
    QLabel *caption(const QString &text)
    {
        auto *label = new QLabel(text);
        if (QFont *f = font(35))
            label->setFont(*f);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, define(8));
        label->setPalette(pal);
        return label;
    }

    void row(const QString &name, const std::function<QWidget *(int column)> &make)
    {
        // Read before the caption goes in, since adding it raises the count. The section ends up
        // directly below whatever was added last.
        const int r = m_grid->rowCount();
        m_grid->addWidget(caption(name), r, 0);
        for (int c = 0; c < ColumnCount; ++c)
            if (QWidget *w = make(c))
                m_grid->addWidget(w, r, c + 1, Qt::AlignLeft | Qt::AlignVCenter);
    }

    // Drives a field into a column's state (focus as the field sees it).
    static void drive(QLineEdit *edit, int column)
    {
        // Text is filled in only where there is none, so an address set beforehand survives, and
        // the empty column is left alone to show its placeholder.
        if (column != Empty && edit->text().isEmpty())
            edit->setText(QStringLiteral("Camera 01"));
        if (column == Hover)
            send(edit, QEvent::Enter);
        // The event reaches the field without moving the real keyboard focus, which only one
        // widget could have. The field's hasFocus() does not become true through this.
        if (column == Focused)
            send(edit, QEvent::FocusIn);
        if (column == Disabled)
            edit->setEnabled(false);
    }

    void addLineEdits()
    {
        row(QStringLiteral("QIvoraLineEdit"), [this](int c) -> QWidget * {
            // As the factory's type 0 makes it.
            auto *e = new QIvoraLineEdit(nullptr, 0x7b);
            e->setFixedSize(150, 28);
            e->setTextMargins(12, 0, 12, 0);
            e->setPlaceholderText(QStringLiteral("Search"));
            e->setTextFont(font(37));
            e->setTextColors(define(15), define(8), define(7), define(15), define(16));
            e->setHighlightColor(define(1));
            e->setHighlightedTextColor(define(15));
            e->setBackgroundColors(define(11), define(9), define(11), define(11), define(11));
            // Only the fourth state gets a border colour; the others pass an invalid colour.
            e->setBorderColors(QColor(), QColor(), QColor(), define(0), QColor());
            e->setBorderWidth(1);
            drive(e, c);
            return e;
        });
        row(QStringLiteral("SearchLineEdit"), [this](int c) -> QWidget * {
            auto *e = new UI::SearchLineEdit;
            e->setFixedSize(150, 28);
            e->setTextMargins(10, 0, 10, 0);
            e->setFont(*font(37));
            e->setPlaceholderText(QStringLiteral("Page"));
            // The field is given the address of a pixmap, so the picture is stored in m_pictures,
            // where later additions don't move it.
            e->setBackgroundPixmap(&m_pictures.emplace_back(fieldPicture(define(9), define(17))));
            // The base paints its Base colour over the picture.
            e->setBackgroundColor(Qt::transparent);
            e->setTextColor(define(15));
            e->setEmptyTextColor(define(7));
            drive(e, c);
            // drive() has just put a sample text in. It is taken out again so this column shows a
            // focused field with nothing typed.
            if (c == Focused)
                e->setText(QString());
            return e;
        });
        // Takes the shared base class, so the plain and the address editor get identical colours.
        // The rows capture it by value; it holds only the gallery's this pointer.
        auto colours = [this](QColorEditBase *e) {
            e->setFont(*font(37));
            e->setTextColors(define(15), define(8), define(15), define(16));
            e->setBackgroundColors(define(11), define(9), define(11), define(11));
            e->setBorderColors(define(17), define(0), define(1), define(17));
            e->setBorder(true, 1);
        };
        row(QStringLiteral("QColorLineEdit"), [colours](int c) -> QWidget * {
            auto *e = new QColorLineEdit;
            e->setFixedSize(150, 28);
            colours(e);
            e->setPlaceholderText(QStringLiteral("Device name"));
            drive(e, c);
            return e;
        });
        row(QStringLiteral("QColorIpEdit"), [colours](int c) -> QWidget * {
            auto *e = new QColorIpEdit;
            e->setFixedSize(150, 28);
            colours(e);
            // Set before drive(), which would otherwise fill the field with a camera name that is
            // no address.
            if (c != Empty)
                e->setText(QStringLiteral("192.168.1.10"));
            drive(e, c);
            return e;
        });
    }

    // The size equals the fixed size of the field it is made for, 150 by 28, so change both
    // together. After the half-pixel inset the shape is 27 high, and a radius of 13 rounds the
    // ends almost to half circles.
    QPixmap fieldPicture(const QColor &fill, const QColor &line)
    {
        QPixmap p(150, 28);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(line, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(p.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
        return p;
    }

    // A vertical bar as the factory dresses the combo box's.
    UI::QVkScrollBar *skinnedBar(QWidget *parent)
    {
        auto *bar = new UI::QVkScrollBar(Qt::Vertical, parent);
        // Wraps a Fusion style of its own, so the bar is drawn the same whatever style the desktop
        // uses.
        auto *style = new UI::QVkScrollBarStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // QWidget::setStyle() does not take ownership. Making the bar the parent frees the style
        // together with it.
        style->setParent(bar);
        style->setExtent(m_skin->get_coordinate_size(30));
        bar->setStyle(style);
        using B = GUI_SKIN::BUTTONIMG;
        // One groove picture serves all three states, while the buttons and the slider have one
        // per state.
        QPixmap *groove = buttonPicture(35, &B::normal);
        bar->setGroovePixmaps(groove, groove, groove);
        bar->setAddLinePixmaps(buttonPicture(31, &B::normal), buttonPicture(31, &B::hover),
                               buttonPicture(31, &B::pressed));
        bar->setSubLinePixmaps(buttonPicture(32, &B::normal), buttonPicture(32, &B::hover),
                               buttonPicture(32, &B::pressed));
        bar->setSliderPixmaps(buttonPicture(36, &B::normal), buttonPicture(36, &B::hover),
                              buttonPicture(36, &B::pressed));
        const int c = m_skin->get_coordinate_size(26);
        // The left and right values are equal and opposite, so they add up to nothing.
        bar->setSliderMargins(c, 0, -c, 0);
        return bar;
    }

    // Asks the style where a part of the bar is, using an option filled from the bar's present
    // range, value and steps. The result is only right once the bar has its final geometry and
    // values, so call it after those are set.
    QRect barPart(UI::QVkScrollBar *bar, QStyle::SubControl part)
    {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->value();
        option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        option.subControls = QStyle::SC_All;
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
    }

    void addScrollBars()
    {
        // One entry per grid column. These states differ from the headings at the top of the
        // gallery, so each is written below its picture.
        const char *const states[] = {"normal", "hover", "slider hover", "add-line pressed",
                                      "slider pressed"};
        row(QStringLiteral("QVkScrollBar"), [&](int c) -> QWidget * {
            // The bar needs a real window for pointer positions, so each column builds a small one
            // on the stack. The bar is its child and goes with it; only the grabbed picture is
            // kept.
            QWidget host;
            host.setGeometry(0, 0, 40, 140);
            UI::QVkScrollBar *bar = skinnedBar(&host);
            bar->setGeometry(10, 0, m_skin->get_coordinate_size(30), 130);
            bar->setRange(0, 100);
            bar->setPageStep(25);
            // At 40 of 100 the slider sits away from both ends, which leaves groove above it for
            // the plain hover column.
            bar->setValue(40);
            // Shown and processed before the parts are measured, so that mapToGlobal() and the
            // style work with a window that is in place.
            host.show();
            QApplication::processEvents();
            const QRect slider = barPart(bar, QStyle::SC_ScrollBarSlider);
            const QRect add = barPart(bar, QStyle::SC_ScrollBarAddLine);
            // The real pointer is parked in the screen corner first, so that a column starts the
            // same way wherever the pointer happened to be.
            QCursor::setPos(0, 0);
            if (c >= 1)
                send(bar, QEvent::Enter);
            // Four pixels above the slider: over the bar, but not over the slider itself.
            if (c == 1)
                QCursor::setPos(bar->mapToGlobal(QPoint(slider.center().x(), slider.top() - 4)));
            if (c == 2 || c == 4)
                QCursor::setPos(bar->mapToGlobal(slider.center()));
            // Only used from column 3 on: column 3 presses the add-line button and column 4 the
            // slider. For the earlier columns the value is ignored.
            const QPoint press = c == 3 ? add.center() : slider.center();
            // No release follows, so the part is still held down when the picture is taken.
            if (c >= 3) {
                QMouseEvent e(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
                QApplication::sendEvent(bar, &e);
            }
            auto *shot = new QLabel;
            shot->setPixmap(bar->grab());
            shot->setToolTip(QString::fromLatin1(states[c]));
            // Moves the pointer away again, so it does not hover over controls made after this.
            QCursor::setPos(0, 0);
            return labelled(shot, QString::fromLatin1(states[c]));
        });
    }

    COMBO_STYLE_T faceStyle() const
    {
        // The factory's face type 0.
        COMBO_STYLE_T s;
        // Gives every state the common colours first; the lines after the loop then change single
        // states, so they have to stay below it.
        for (int i = 0; i < 5; ++i) {
            s.textColors[i] = define(15);
            s.borderColors[i] = define(11);
            s.backgroundColors[i] = define(11);
        }
        s.backgroundColors[COMBO_STYLE_T::Pressed] = define(2);
        s.textColors[COMBO_STYLE_T::Disabled] = define(16);
        s.font = font(37);
        return s;
    }
    COMBO_STYLE_T listStyle() const
    {
        // The factory's list subtype 0.
        COMBO_STYLE_T s;
        // As for the face, the defaults come first and the exceptions after. Here hover differs by
        // its border alone and selection by its background alone.
        for (int i = 0; i < 5; ++i) {
            s.textColors[i] = define(15);
            s.borderColors[i] = define(4);
            s.backgroundColors[i] = define(4);
        }
        s.backgroundColors[COMBO_STYLE_T::Pressed] = define(2);
        s.borderColors[COMBO_STYLE_T::Hovered] = define(0);
        s.backgroundColors[COMBO_STYLE_T::Selected] = define(0);
        s.textColors[COMBO_STYLE_T::Disabled] = define(16);
        s.font = font(37);
        return s;
    }
    // Both styles are built anew for each box, so boxes don't share state. The scroll bar is
    // created as a child of the box it is handed to.
    QIvoraCombobox *combo()
    {
        auto *box = new QIvoraCombobox(faceStyle(), listStyle());
        box->setFixedSize(180, 28);
        box->setVerticalScrollBar(skinnedBar(box));
        using B = GUI_SKIN::BUTTONIMG;
        box->setArrowPixmaps(buttonPicture(43, &B::normal), buttonPicture(44, &B::normal));
        return box;
    }
    // The check mark is set whatever the kind, so callers don't have to remember it. Colour, line
    // style and icon depend on the kind and are left for the caller to fill in.
    QIvoraComboboxItem *record(int kind, const QString &text)
    {
        auto *r = new QIvoraComboboxItem(kind);
        r->text = text;
        r->checkMark = buttonPicture(109, &GUI_SKIN::BUTTONIMG::normal);
        return r;
    }

    void addCombos()
    {
        // The whole section takes one tall grid row, so the caption is aligned to the top, level
        // with the closed face of the box.
        const int r = m_grid->rowCount();
        m_grid->addWidget(caption(QStringLiteral("QIvoraCombobox")), r, 0, Qt::AlignTop);

        // Open, with every kind of row and enough of them to scroll.
        m_openCombo = combo();
        QIvoraCombobox *open = m_openCombo;
        // Below, whatever the screen: the picture has room for it there.
        open->setDropDirection(QIvoraCombobox::DropBelow);
        // Returns the record that was just inserted, so that a caller can set the field that
        // belongs to its kind: a colour, a line style or an icon.
        auto add = [open, this](int kind, const QString &text) {
            QIvoraComboboxItem *r = record(kind, text);
            open->insertItemData(r);
            return r;
        };
        // Most strokes are added with no text, so the line itself is the content; Qt::NoPen draws
        // nothing and therefore gets a text.
        auto stroke = [&add](int style, const QString &text) {
            add(QIvoraComboboxItem::LineStyle, text)->lineStyle = style;
        };
        add(QIvoraComboboxItem::Text, QStringLiteral("Main stream"));
        add(QIvoraComboboxItem::Text, QStringLiteral("Sub stream with a very long name"));
        add(QIvoraComboboxItem::Separator, QString());
        QIvoraComboboxItem *front = add(QIvoraComboboxItem::Check, QStringLiteral("Front door"));
        add(QIvoraComboboxItem::Check, QStringLiteral("Garage"));
        add(QIvoraComboboxItem::Separator, QString());
        add(QIvoraComboboxItem::Color, QStringLiteral("Red"))->color = QColor(0xD9, 0x43, 0x1F);
        QIvoraComboboxItem *green = add(QIvoraComboboxItem::Color, QStringLiteral("Green"));
        green->color = QColor(0x19, 0xA9, 0x73);
        QIvoraComboboxItem *icon = add(QIvoraComboboxItem::Icon, QStringLiteral("Users"));
        // Without this icon in the skin the row is kept and shows only its text.
        if (GUI_SKIN::ICONIMG *image = m_skin->get_icon_image(1))
            icon->icon = image->icon->pixmap(16, 16);
        stroke(Qt::SolidLine, QString());
        stroke(Qt::DashLine, QString());
        stroke(Qt::DotLine, QString());
        stroke(Qt::NoPen, QStringLiteral("No line"));
        stroke(Qt::DashDotLine, QString());
        stroke(Qt::DashDotDotLine, QString());
        // Two rows of different kinds are made current one after the other: the colour row first,
        // the check row last.
        open->setCurrentItemData(green);
        open->setCurrentItemData(front);

        // Closed: a check summary, a colour and a line style on the face.
        QIvoraCombobox *checks = combo();
        checks->insertItemData(record(QIvoraComboboxItem::Check, QStringLiteral("Motion")));
        checks->insertItemData(record(QIvoraComboboxItem::Check, QStringLiteral("Video loss")));
        checks->insertItemData(record(QIvoraComboboxItem::Check, QStringLiteral("Alarm in")));
        // Choosing index 0 and then index 2 picks the first and the third of the three check rows
        // and passes over the one between them.
        checks->setCurrentIndex(0);
        checks->setCurrentIndex(2);
        QIvoraCombobox *colour = combo();
        QIvoraComboboxItem *blue = record(QIvoraComboboxItem::Color, QStringLiteral("Blue"));
        blue->color = QColor(0x38, 0x7D, 0xB6);
        colour->insertItemData(blue);
        colour->setCurrentIndex(0);
        QIvoraCombobox *line = combo();
        QIvoraComboboxItem *dash = record(QIvoraComboboxItem::LineStyle, QString());
        dash->lineStyle = Qt::DashLine;
        line->insertItemData(dash);
        line->setCurrentIndex(0);
        QIvoraCombobox *disabled = combo();
        disabled->insertItemData(record(QIvoraComboboxItem::Text, QStringLiteral("Disabled")));
        disabled->setCurrentIndex(0);
        // Disabled last, after its row has been inserted and chosen, so the face has a text to
        // show greyed.
        disabled->setEnabled(false);

        auto *closed = new QWidget;
        auto *column = new QVBoxLayout(closed);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        for (QWidget *w : {static_cast<QWidget *>(checks), static_cast<QWidget *>(colour),
                           static_cast<QWidget *>(line), static_cast<QWidget *>(disabled)})
            column->addWidget(w);
        // The stretch takes up the spare height of the tall row, so the four boxes stay together
        // at the top.
        column->addStretch();
        // The open box takes grid columns 1 and 2 and the closed ones 3 and 4, so the list has
        // nothing beside it to cover.
        m_grid->addWidget(open, r, 1, 1, 2, Qt::AlignLeft | Qt::AlignTop);
        m_grid->addWidget(closed, r, 3, 1, 2, Qt::AlignLeft | Qt::AlignTop);
        // Room under the open box for its list.
        m_grid->setRowMinimumHeight(r, 290);
    }

    void addPanels()
    {
        const int r = m_grid->rowCount();
        m_grid->addWidget(caption(QStringLiteral("QVkLabel")), r, 0);
        // Four states for five columns, named by the notes below them: the selected label, for
        // example, stands under the heading "empty".
        for (int c = 0; c < 4; ++c) {
            auto *label = new UI::QVkLabel(QStringLiteral("Devices 12"));
            label->setFont(*font(37));
            label->setFixedSize(110, 26);
            label->setContentsMargins(8, 0, 0, 0);
            label->setTextColor(define(7));
            label->setHoverTextColor(define(8));
            label->setSelectedTextColor(define(15));
            label->setFillBackground(true);
            label->setBackgroundColors(define(11), define(9), define(2), define(11));
            label->setFrame(true, define(17));
            if (c == 1)
                send(label, QEvent::Enter);
            if (c == 2)
                label->setSelect(true);
            if (c == 3)
                label->setEnabled(false);
            const char *const names[] = {"normal", "hover", "selected", "disabled"};
            m_grid->addWidget(labelled(label, QString::fromLatin1(names[c])), r, c + 1);
        }

        const int p = m_grid->rowCount();
        m_grid->addWidget(caption(QStringLiteral("TListPanel")), p, 0, Qt::AlignTop);
        // Makes one 60 by 40 tile per picture and centres the picture on it: one of 20 by 16
        // starts at ((60 - 20) / 2, (40 - 16) / 2) = (20, 12). Without a picture the tile stays
        // plain, so the list has three entries either way.
        for (quint32 id : {22u, 26u, 27u}) {
            QPixmap *picture = buttonPicture(id, &GUI_SKIN::BUTTONIMG::normal);
            QPixmap tile(60, 40);
            tile.fill(define(11));
            if (picture) {
                QPainter painter(&tile);
                painter.drawPixmap((60 - picture->width()) / 2, (40 - picture->height()) / 2, *picture);
            }
            m_thumbs.append(tile);
        }
        m_listPanel = new UI::TListPanel;
        m_listPanel->setBackgroundBrush(define(10));
        m_listPanel->setFixedSize(300, 82);
        m_listPanel->setFrameShape(QFrame::NoFrame);
        // The panel receives a pointer to the list, so m_thumbs is a member and is filled before
        // this call.
        m_listPanel->setPixmapList(&m_thumbs);
        // Items are built from the list before they are laid out, and both come before the
        // selection, which needs the item at index 1 to exist.
        m_listPanel->buildItems();
        m_listPanel->relayout();
        m_listPanel->frameItems().at(1)->select();
        m_grid->addWidget(labelled(m_listPanel, QStringLiteral("second item selected")), p, 1, 1, 2,
                          Qt::AlignLeft | Qt::AlignTop);

        auto *nav = new NavBar;
        nav->setFixedSize(150, 170);
        NavBarGroup *views = nav->addGroup(QStringLiteral("Views"));
        // The picture is dereferenced here, so the skin must have button image 26. The tiles above
        // make do without theirs.
        NavBarItem *live = nav->addItem(views, *buttonPicture(26, &GUI_SKIN::BUTTONIMG::normal),
                                        QStringLiteral("Live"), 1);
        nav->addItem(views, QStringLiteral("Playback"), 2);
        NavBarGroup *setup = nav->addGroup(QStringLiteral("Setup"));
        nav->addItem(setup, QStringLiteral("Devices"), 3);
        nav->addItem(setup, QStringLiteral("Users"), 4);
        live->select();
        m_grid->addWidget(labelled(nav, QStringLiteral("NavBar: Live selected")), p, 3, 1, 2,
                          Qt::AlignLeft | Qt::AlignTop);
    }

    // The new box becomes the parent of w and of the note, so adding the box to the grid is enough
    // to hand over both.
    QWidget *labelled(QWidget *w, const QString &note)
    {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        layout->addWidget(w, 0, Qt::AlignLeft);
        QLabel *label = caption(note);
        if (QFont *f = font(39))
            label->setFont(*f);
        layout->addWidget(label);
        return box;
    }

    CSkinEntry *m_skin;
    QGridLayout *m_grid;
    // A deque, because the search fields hold addresses of its elements and adding to a vector
    // could move them.
    std::deque<QPixmap> m_pictures;
    QList<QPixmap> m_thumbs;
    // Set in addCombos() and used by openTheList() and picture(), so both depend on the
    // constructor having run that section.
    QIvoraCombobox *m_openCombo = nullptr;
    UI::TListPanel *m_listPanel = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(
        argc, argv, "gallery_widgets_textfields",
        [](CSkinEntry *skin) { return std::make_unique<Gallery>(skin); },
        [](QWidget *shown) {
            // The order matters: the list is opened, the pending events put it on the screen, and
            // only then is the picture taken. Without the event step the list might not be drawn
            // yet.
            auto *g = static_cast<Gallery *>(shown);
            g->openTheList();
            QApplication::processEvents();
            return g->picture();
        });
}
