/*
 * Colours reach the combo box along two routes: the palette serves the box itself, and
 * ComboBoxDelegate sets the same text roles again for each list row. The constructor prepares
 * skin, scroll bar, flat style and delegate in that order, and stops early when there is no arrow
 * picture. Painting records where the add-more button lies, and the press handler tests against
 * that rectangle. For long lists QComboBox opens the popup first, which is then resized and moved
 * back onto the screen.
 */
#include "colorcombobox.h"

#include "flatstyle.h"
#include "kitstates.h"
#include "skinlook.h"
#include "vkscrollbar.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QAbstractItemView>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionComboBox>

namespace UI {

namespace {

constexpr int kMaxVisible = 7;
constexpr int kAddMoreFromRight = 27;
constexpr int kRowHeight = 34;

// Solid brushes: active, then inactive and disabled.
void setByGroup(QPalette &pal, QPalette::ColorRole role, const QColor &active,
                const QColor &other)
{
    pal.setBrush(QPalette::Active, role, QBrush(active));
    pal.setBrush(QPalette::Inactive, role, QBrush(other));
    pal.setBrush(QPalette::Disabled, role, QBrush(other));
}

} // namespace

QColorComboBox::QColorComboBox(QWidget *parent, CSkinHolder *holder)
    : KitLeftClick(parent), m_borderPen(QColor(0, 0, 0), 1), m_holder(holder)
{
    setEditable(false);
    m_skin = currentSkin();
    // Made before the early return below, so scrollBar() has a bar to give even without a skin.
    m_scrollBar = new QVkScrollBar(Qt::Vertical, this);
    initScrollBar();
    GUI_SKIN::BUTTONIMG *arrow =
        m_skin ? m_skin->get_button_image(GUI_SKIN::kButtonDropArrow) : nullptr;
    // Without the arrow the box keeps its previous style and its default delegate. m_delegate then
    // stays null, which is why the colour setters test it.
    if (!arrow)
        return;
    auto *flat = new QFlatStyle(QFlatStyle::baseFor(style()));
    flat->setParent(this);
    flat->setArrowPixmaps(arrow->normal, arrow->hover, arrow->disabled);
    view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view()->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view takes ownership of the bar here and deletes the one it had.
    view()->setVerticalScrollBar(m_scrollBar);
    setStyle(flat);
    setMaxVisibleItems(kMaxVisible);
    m_delegate = new ComboBoxDelegate(this, flat);
    setItemDelegate(m_delegate);
}

QColorComboBox::~QColorComboBox() = default;

void QColorComboBox::setColors(const QColor &c0, const QColor &c1, const QColor &c2,
                               const QColor &c3, const QColor &c4, const QColor &c5)
{
    // Keeps c0 to c4 only; c5 goes straight to the delegate, so without a delegate it is dropped.
    storeFive(m_boxColors, c0, c1, c2, c3, c4);
    QPalette pal = palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        pal.setBrush(QPalette::All, role, QBrush(c0));
    pal.setBrush(QPalette::All, QPalette::Light, QBrush(c1));
    pal.setBrush(QPalette::All, QPalette::Dark, QBrush(c4));
    pal.setBrush(QPalette::All, QPalette::Highlight, QBrush(c3));
    setPalette(pal);
    if (m_delegate)
        m_delegate->setBackgroundColor(c5);
}

void QColorComboBox::setListColors(const QColor &c0, const QColor &c1, const QColor &c2,
                                   const QColor &c3, const QColor &c4)
{
    storeFive(m_listColors, c0, c1, c2, c3, c4);
    QPalette pal = palette();
    setByGroup(pal, QPalette::WindowText, c0, c4);
    setByGroup(pal, QPalette::Text, c0, c4);
    setByGroup(pal, QPalette::HighlightedText, c3, c4);
    setPalette(pal);
    if (m_delegate)
        m_delegate->setColors(c0, c1, c2, c3, c4);
}




void QColorComboBox::initScrollBar()
{
    if (!m_skin)
        return;
    dressScrollBar(m_scrollBar, m_skin);
}

void QColorComboBox::showPopup()
{
    QComboBox::showPopup();
    // A list that fits keeps the popup just as QComboBox placed it.
    if (count() <= maxVisibleItems())
        return;
    // QComboBox's popup container is a QFrame child of the box, and it exists once the base call
    // above has run.
    QFrame *popup = findChild<QFrame *>();
    if (!popup)
        return;
    popup->hide();
    // One box height per visible row: a box 30 high with 7 rows gives a popup 210 high, starting
    // at the box's own top edge.
    popup->setGeometry(0, 0, width(), height() * maxVisibleItems());
    popup->move(mapToGlobal(QPoint(0, 0)));
    const QScreen *where = screen();
    const QRect screenRect = where ? where->geometry() : QRect();
    QRect box = popup->geometry();
    // The part cut off by the screen edge is the distance to move back. On a screen 1080 high, a
    // popup 210 high at y = 950 shows 130 pixels, so dy is 80 and it moves up to 870, ending
    // exactly at the edge.
    if (where && !screenRect.contains(box)) {
        const QRect inside = box & screenRect;
        const int dx = box.width() - inside.width();
        const int dy = box.height() - inside.height();
        QPoint at = box.topLeft();
        if (!screenRect.contains(box.topLeft()))
            at.rx() = box.left() + dx;
        if (!screenRect.contains(box.topRight()))
            at.rx() = box.left() - dx;
        if (!screenRect.contains(box.bottomLeft()) || !screenRect.contains(box.bottomRight()))
            at.ry() = box.top() - dy;
        popup->move(at);
    }
    popup->show();
}

void QColorComboBox::mousePressEvent(QMouseEvent *event)
{
    // Emitted before any test, so refused right clicks and presses on the add-more button report
    // it too.
    emit signalComboClicked();
    if (UI::refuseRightClick(event))
        return;
    // The rectangle comes from the last paint. Before the first one it is null and contains no
    // point, so the press goes on to the combo box.
    if (m_addMoreButton && m_addMoreRect.contains(event->pos())) {
        emit signalClickedAddMoreBtn(this);
        // Leaving before the base call keeps the list from opening.
        return;
    }
    QComboBox::mousePressEvent(event);
}

void QColorComboBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (m_selected)
        option.state |= QStyle::State_Selected;
    if (m_borderVisible) {
        painter.save();
        painter.setPen(m_borderPen);
        // drawRect() with a one-pixel pen covers one pixel more than the rectangle's size, hence
        // the -1: in a box 100 wide the right line lands on x = 99. The option then shrinks by one
        // pixel per side so the style paints inside the frame.
        painter.drawRect(option.rect.adjusted(0, 0, -1, -1));
        option.rect.adjust(1, 1, -1, -1);
        painter.restore();
    }
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
    style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, this);
    if (!m_addMoreButton || !m_skin)
        return;
    GUI_SKIN::PIXIMG *more = m_skin->get_pixmap_image(GUI_SKIN::kPixmapListMore);
    if (!more || !more->pixmap || more->pixmap->isNull())
        return;
    const int pw = more->pixmap->width();
    // With a picture 20 wide in a box 200 wide, x is 200 - 20 - 27 = 153. The rectangle takes the
    // full height, so presses above or below the picture count as well.
    m_addMoreRect = QRect(width() - pw - kAddMoreFromRight, 0, pw, height());
    style()->drawItemPixmap(&painter, m_addMoreRect, Qt::AlignVCenter, *more->pixmap);
}

ComboBoxDelegate::ComboBoxDelegate(QComboBox *combo, QStyle *style)
    : QItemDelegate(combo), m_combo(combo), m_style(style)
{
}

ComboBoxDelegate::~ComboBoxDelegate() = default;

void ComboBoxDelegate::setColors(const QColor &c0, const QColor &c1, const QColor &c2,
                                 const QColor &c3, const QColor &c4)
{
    storeFive(m_colors, c0, c1, c2, c3, c4);
}

void ComboBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    // The text is looked up in the combo box by row number, so the index must belong to the combo
    // box's own list.
    item.text = m_combo->itemText(index.row());
    setByGroup(item.palette, QPalette::WindowText, m_colors[0], m_colors[4]);
    setByGroup(item.palette, QPalette::Text, m_colors[0], m_colors[4]);
    setByGroup(item.palette, QPalette::HighlightedText, m_colors[3], m_colors[4]);
    item.palette.setBrush(QPalette::All, QPalette::Window, QBrush(m_backgroundColor));
    // A delegate made without a style paints with the combo box's current one.
    QStyle *style = m_style ? m_style : m_combo->style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, m_combo);
}

QSize ComboBoxDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(1, kRowHeight);
}

} // namespace UI
