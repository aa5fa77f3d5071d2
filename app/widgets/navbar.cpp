/*
 * Builds a vertical navigation bar from titled, collapsible groups of items and paints the
 * highlight bands behind the items itself. A click or an entering pointer makes an item signal its
 * group, which adds itself to the signal and passes it to the bar. The bar then remembers group
 * and item, restyles the item and repaints. It keeps one such pair for the selection and another
 * for the pointer. Turning an item off sends no signal, so the bar can clear the previous item
 * without setting off its own slots.
 */
#include "navbar.h"

#include "clickablelabel.h"
#include "kitstates.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <widgets/widgetslog.h>

namespace {

constexpr int kIconHeight = 20;
// Sent through menu_click in place of an item id, so an item with the id 999 could not be told
// apart from it.
constexpr uint kDeactivated = 999;
constexpr int kFontBold = 75;

// Subtracts from each channel without limiting it at 0.
QColor darker(const QColor &color, int by)
{
    // by must not exceed the smallest channel, or QColor gets a value below 0 and the colour is
    // invalid. The bar's initial selection colour has 166 in each channel, which leaves 107 after
    // taking off 59.
    return QColor(color.red() - by, color.green() - by, color.blue() - by, 255);
}

QFont pixelFont(int size, int weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

} // namespace

SelectableWidget::SelectableWidget(QWidget *parent) : QWidget(parent) {}

SelectableWidget::~SelectableWidget() = default;

void SelectableWidget::select()
{
    if (!m_selected) {
        // Set before the signals, so a slot that reads the state finds the new one and a nested
        // select() does not signal again.
        m_selected = true;
        emit selected();
        emit selected(this);
    }
    update();
}

void SelectableWidget::select(bool isSelected)
{
    if (m_selected != isSelected) {
        m_selected = isSelected;
        // Only turning on is signalled; select(false) is as silent as unselect().
        if (isSelected) {
            emit selected();
            emit selected(this);
        }
    }
    update();
}

void SelectableWidget::unselect()
{
    if (!m_selected)
        return;
    m_selected = false;
    update();
}

void SelectableWidget::enterEvent(QEvent *event)
{
    QWidget::enterEvent(event);
    // over(true) may have set the flag before the pointer arrived; the test keeps the signal from
    // going out twice.
    if (m_over)
        return;
    m_over = true;
    emit over(this);
    update();
}

// Leaving sends no signal. The bar learns of it by asking isOver() when it paints.
void SelectableWidget::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (!m_over)
        return;
    m_over = false;
    update();
}

void SelectableWidget::over(bool isOvered)
{
    if (m_over != isOvered) {
        m_over = isOvered;
        if (isOvered)
            emit over(this);
    }
    update();
}

void SelectableWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // A click toggles, so of three clicks on an unselected widget the first and third signal and
    // the second turns it off silently.
    m_selected = !m_selected;
    if (m_selected) {
        emit selected();
        emit selected(this);
    }
    update();
}

// The constructors delegate down to the one that creates the labels, so setIcon() already has a
// label to fill.
NavBarItem::NavBarItem(const QPixmap &icon, const QString &text, QWidget *parent, uint id)
    : NavBarItem(text, parent, id)
{
    setIcon(icon);
}

NavBarItem::NavBarItem(const QString &text, QWidget *parent, uint id) : NavBarItem(parent, id)
{
    m_textLabel->setText(text);
}

NavBarItem::NavBarItem(QWidget *parent, uint id)
    : SelectableWidget(parent),
      m_layout(new QHBoxLayout),
      m_iconLabel(new QLabel),
      m_textLabel(new QLabel),
      m_id(id)
{
    m_iconLabel->setFixedWidth(18);
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_textLabel->setFont(pixelFont(10));
    m_layout->addWidget(m_iconLabel);
    m_layout->addWidget(m_textLabel);
    m_layout->setContentsMargins(1, 1, 1, 1);
    // Installing the layout makes this item the parent of both labels, which were created without
    // one.
    setLayout(m_layout);
}

NavBarItem::~NavBarItem() = default;

void NavBarItem::setIcon(const QPixmap &icon)
{
    // Icons are only ever made smaller: one of 32 by 40 becomes 16 by 20, while one 16 high stays
    // as it is. icon() returns this reduced picture.
    m_iconLabel->setPixmap(icon.height() <= kIconHeight
                               ? icon
                               : icon.scaledToHeight(kIconHeight, Qt::SmoothTransformation));
}

QPixmap NavBarItem::icon() const { return m_iconLabel->pixmap(Qt::ReturnByValue); }

void NavBarItem::setText(const QString &text) { m_textLabel->setText(text); }

QString NavBarItem::text() const { return m_textLabel->text(); }

void NavBarItem::setTextColor(const QColor &color)
{
    UI::setRoleBrush(m_textLabel, QPalette::WindowText, QBrush(color));
}

void NavBarItem::addSpacing(int size) { m_layout->addSpacing(size); }

void NavBarItem::addWidget(QWidget *widget, int stretch, Qt::Alignment alignment)
{
    m_layout->addWidget(widget, stretch, alignment);
}

void NavBarItem::insertSpacing(int index, int size) { m_layout->insertSpacing(index, size); }

// index counts layout entries, spacings included. Once a group has put its indent at 0, the icon
// is at 1 and the text at 2.
void NavBarItem::insertWidget(int index, QWidget *widget, int stretch, Qt::Alignment alignment)
{
    m_layout->insertWidget(index, widget, stretch, alignment);
}

NavBarGroup::NavBarGroup(const QString &title, QWidget *parent) : NavBarGroup(parent)
{
    m_title->setText(title);
}

NavBarGroup::NavBarGroup(QWidget *parent)
    : QWidget(parent), m_title(new ClickableLabel), m_layout(new QVBoxLayout)
{
    m_title->setFont(pixelFont(10, kFontBold));
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_layout->setSpacing(1);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_title);
    setLayout(m_layout);
    connect(m_title, SIGNAL(clicked()), this, SLOT(onTitleClicked()));
}

NavBarGroup::~NavBarGroup() = default;

NavBarItem *NavBarGroup::addItem(const QPixmap &icon, const QString &text, uint id)
{
    auto *item = new NavBarItem(icon, text, nullptr, id);
    addItem(item);
    return item;
}

NavBarItem *NavBarGroup::addItem(const QString &text, uint id)
{
    auto *item = new NavBarItem(text, nullptr, id);
    addItem(item);
    return item;
}

void NavBarGroup::addItem(NavBarItem *item)
{
    item->insertSpacing(0, 10);
    // The list keeps the order of the layout, because expand() puts the items back in list order.
    m_items.append(item);
    m_layout->addWidget(item);
    connect(item, SIGNAL(selected(SelectableWidget *)), this, SLOT(onItemSelected(SelectableWidget *)));
    connect(item, SIGNAL(over(SelectableWidget *)), this, SLOT(onItemOvered(SelectableWidget *)));
}

NavBarItem *NavBarGroup::insertItem(const QPixmap &icon, const QString &text, int index, uint id)
{
    auto *item = new NavBarItem(icon, text, nullptr, id);
    insertItem(item, index);
    return item;
}

void NavBarGroup::insertItem(NavBarItem *item, int index)
{
    item->insertSpacing(0, 20);
    // Out-of-range positions are clamped: with three items, 7 becomes 3 and appends, and -1
    // becomes 0.
    index = qBound(0, index, m_items.size());
    m_items.insert(index, item);
    // After the title.
    m_layout->insertWidget(index + 1, item);
    connect(item, SIGNAL(selected(SelectableWidget *)), this, SLOT(onItemSelected(SelectableWidget *)));
}

void NavBarGroup::setTitle(const QString &title) { m_title->setText(title); }

QString NavBarGroup::title() const { return m_title->text(); }

void NavBarGroup::setTitleColor(const QColor &color)
{
    UI::setRoleBrush(m_title, QPalette::WindowText, QBrush(color));
}

void NavBarGroup::expand(bool expand)
{
    if (expand == m_expanded)
        return;
    for (NavBarItem *item : qAsConst(m_items)) {
        if (expand) {
            // The title never leaves the layout, so appending the items one by one restores them
            // below it in their old order.
            m_layout->addWidget(item);
            item->show();
        } else {
            m_layout->removeWidget(item);
            // Removal from the layout alone would leave the item visible at its last position.
            item->hide();
        }
    }
    m_expanded = expand;
    emit expanded(this);
}

void NavBarGroup::onItemSelected(SelectableWidget *item)
{
    // The cast holds because only NavBarItem objects are connected to this slot.
    emit selected(this, static_cast<NavBarItem *>(item));
}

void NavBarGroup::onItemOvered(SelectableWidget *item)
{
    emit over(this, static_cast<NavBarItem *>(item));
}

void NavBarGroup::onTitleClicked() { expand(!m_expanded); }

NavBar::NavBar(QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout), m_backgroundColor(0xDF, 0xE4, 0xEA),
      m_selectionColor(0xA6, 0xA6, 0xA6)
{
    setAttribute(Qt::WA_TranslucentBackground, false);
    setWindowFlags(Qt::FramelessWindowHint);
    // Stays the last layout entry and pushes the groups to the top; addGroup() relies on it when
    // it inserts at count() - 1.
    m_layout->addStretch(2);
    setLayout(m_layout);
}

NavBar::~NavBar() = default;

NavBarGroup *NavBar::addGroup(const QString &title) { return addGroup(new NavBarGroup(title)); }

// The layout makes the bar the group's parent. Add a group only once, since a second call would
// connect it again and send each menu_click twice.
NavBarGroup *NavBar::addGroup(NavBarGroup *group)
{
    group->setTitleColor(QColor(0x65, 0x71, 0x80));
    connect(group, SIGNAL(selected(NavBarGroup *, NavBarItem *)), this,
            SLOT(onItemSelected(NavBarGroup *, NavBarItem *)));
    connect(group, SIGNAL(over(NavBarGroup *, NavBarItem *)), this,
            SLOT(onItemOvered(NavBarGroup *, NavBarItem *)));
    // Before the stretch.
    m_layout->insertWidget(m_layout->count() - 1, group);
    return group;
}

NavBarItem *NavBar::addItem(NavBarGroup *group, const QPixmap &icon, const QString &text, uint id)
{
    return group->addItem(icon, text, id);
}

NavBarItem *NavBar::addItem(NavBarGroup *group, const QString &text, uint id)
{
    return group->addItem(text, id);
}

void NavBar::addItem(NavBarGroup *group, NavBarItem *item) { group->addItem(item); }

bool NavBar::hasGroup(QWidget *widget) const
{
    for (int i = 0; i < m_layout->count(); ++i)
        if (m_layout->itemAt(i)->widget() == widget)
            return true;
    return false;
}

void NavBar::onGroupExpanded(NavBarGroup *) { update(); }

// The pair comes in by reference, so the same steps serve the selected and the hovered pair.
void NavBar::highlight(NavBarGroup *&pairGroup, NavBarItem *&pairItem, NavBarGroup *group,
                       NavBarItem *item)
{
    if (pairItem && pairItem != item) {
        pairItem->setFont(item->font());
        pairItem->setTextColor(Qt::black);
        // With its flag cleared, the previous item signals again at its next click.
        pairItem->unselect();
    }
    pairGroup = group;
    pairItem = item;
    QFont font = item->font();
    font.setPixelSize(9);
    font.setWeight(kFontBold);
    item->setFont(font);
    item->setTextColor(Qt::white);
}

void NavBar::onItemSelected(NavBarGroup *group, NavBarItem *item)
{
    highlight(m_selectedGroup, m_selectedItem, group, item);
    emit menu_click(item->id());
    update();
}

void NavBar::onItemOvered(NavBarGroup *group, NavBarItem *item)
{
    highlight(m_hoveredGroup, m_hoveredItem, group, item);
    update();
}

void NavBar::paintBand(QPainter &painter, const NavBarGroup *group, const NavBarItem *item) const
{
    // The item's position is relative to its group, so the group's own offset is added. A group at
    // 40 with an item at 15, 20 pixels high, gives a line at 54 and a fill from 55 to 74.
    const int y = item->y() + group->y();
    const int h = item->height();
    const int w = width() - 1;
    const QColor &s = m_selectionColor;
    painter.setPen(darker(s, 38));
    painter.drawLine(0, y - 1, w, y - 1);
    QLinearGradient gradient(0, y, 0, y + h);
    gradient.setColorAt(0.0, s);
    gradient.setColorAt(1.0, darker(s, 59));
    painter.fillRect(QRect(QPoint(0, y), QPoint(w, y + h - 1)), gradient);
}

void NavBar::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // A repaint of one item's area would miss the band's line just above it, so the whole bar is
    // asked for. That repaint starts at 0, 0 and does not ask again.
    if (event->rect().left() > 0 || event->rect().top() > 0)
        update();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(event->rect(), m_backgroundColor);
    // The bands' one-pixel lines stay on one pixel row.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The hovered pair is kept after the pointer has left, hence the isOver() test. Items of a
    // collapsed group are hidden but still have a position, so their bands are skipped.
    if (m_hoveredGroup && m_hoveredGroup->isExpanded() && m_hoveredItem && m_hoveredItem->isOver())
        paintBand(painter, m_hoveredGroup, m_hoveredItem);
    // Drawn second, so the selection's band covers the hover band when both fall on one item.
    if (m_selectedGroup && m_selectedGroup->isExpanded() && m_selectedItem)
        paintBand(painter, m_selectedGroup, m_selectedItem);
}

void NavBar::changeEvent(QEvent *event)
{
    // Qt sends this event when the window gains activation as well as when it loses it; only the
    // loss is reported.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        qCDebug(lcWidgets) << "exit popup menu";
        emit menu_click(kDeactivated);
    }
}
