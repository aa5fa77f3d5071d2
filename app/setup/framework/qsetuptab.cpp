/*
 * Draws the setup window's tabs from skin values instead of leaving them to the style. The
 * constructor of QSetupTab runs initTabBar, which installs the bar and the hidden corner;
 * afterwards addTab hands the bar its icon size and setOpacity its opacity. The bar measures a tab
 * in tabSizeHint and draws it in paintEvent, and both have to work with the same font. Without a
 * container or a skin, QTabWidget keeps its standard bar and m_bar stays null.
 */
#include "qsetuptab.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ovcontainer.h>

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionTab>

QSetupTabBar::QSetupTabBar(QWidget *parent, OvContainer *container, int margin)
    : QTabBar(parent), m_container(container), m_tabMargin(margin)
{
    if (GUI_SKIN::CSkinEntry *skin = container ? container->skin() : nullptr) {
        if (QFont *font = skin->get_font(GUI_SKIN::kFontSetupTab))
            m_font = *font;
        const int ids[4] = {15, 16, 17, 15};
        // A colour or font that the skin lacks leaves its member at the default. The fourth slot
        // repeats the first id, as setFontAndTextColors also does with its first colour.
        for (int i = 0; i < 4; ++i)
            if (QColor *color = skin->get_skin_text_color(ids[i]))
                m_textColors[i] = *color;
    }
    // Equal minimum and maximum fix the bar at 40 pixels, whatever height tabSizeHint asks for.
    setMinimumHeight(40);
    setMaximumHeight(40);
    if (!container)
        return;
    setAcceptDrops(true);
    setDocumentMode(true);
    setTabsClosable(false);
    setUsesScrollButtons(true);
    // The program's style sends a tab bar no hover events by itself: without
    // them no tab ever takes the hover fill.
    setAttribute(Qt::WA_Hover);
    // The bar filters its own events, so eventFilter sees a hover leave before the normal
    // handling, which still follows.
    installEventFilter(this);
    QPalette pal = palette();
    pal.setBrush(QPalette::All, backgroundRole(), QBrush(Qt::NoBrush));
    setPalette(pal);
    setGeometry(rect());
}

void QSetupTabBar::setFontAndTextColors(const QFont &font, const QColor &first,
                                        const QColor &second, const QColor &third)
{
    m_font = font;
    m_textColors[0] = first;
    m_textColors[1] = second;
    m_textColors[2] = third;
    m_textColors[3] = first;
    // The base class measures tabs with the widget's font while paintEvent draws with m_font.
    // Without this call the tabs would be sized for a different font.
    setFont(font);
}

void QSetupTabBar::setTabColors(const QColor &normal, const QColor &hover, const QColor &current,
                                const QColor &inactive)
{
    m_tabColors[0] = normal;
    m_tabColors[1] = hover;
    m_tabColors[2] = current;
    m_tabColors[3] = inactive;
}

void QSetupTabBar::setIconSize(int width, int height)
{
    // One size serves the whole bar, so a later call also changes how earlier tabs are drawn. At
    // the initial 0 by 0 no icon shows.
    m_iconWidth = width;
    m_iconHeight = height;
}

void QSetupTabBar::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

bool QSetupTabBar::eventFilter(QObject *watched, QEvent *event)
{
    // Nothing else clears the hover fill once the mouse has left the bar.
    if (watched == this && event->type() == QEvent::HoverLeave)
        update();
    return QTabBar::eventFilter(watched, event);
}

QSize QSetupTabBar::tabSizeHint(int index) const
{
    const QSize size = QTabBar::tabSizeHint(index);
    // With a margin of 20, a base size of 80 by 24 becomes 120 by 33. paintEvent shares out the
    // extra width on both sides of the icon and text.
    return QSize(size.width() + 2 * m_tabMargin, size.height() + 9);
}

void QSetupTabBar::tabInserted(int index)
{
    m_lastIndex = index;
    QTabBar::tabInserted(index);
}

void QSetupTabBar::tabRemoved(int index)
{
    m_lastIndex = index;
    QTabBar::tabRemoved(index);
}

void QSetupTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    const bool active = window()->isActiveWindow();
    const QFontMetrics metrics(m_font);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        const bool current = i == currentIndex();
        const bool hover = (option.state & QStyle::State_MouseOver) && !current;
        // The order decides: the mouse wins over an inactive window, and the current tab keeps its
        // colour in both cases, since hover excludes it. Only the remaining tabs change with the
        // window's activation.
        QColor fill = hover ? m_tabColors[1] : current ? m_tabColors[2] : active ? m_tabColors[0] : m_tabColors[3];
        QRect r = option.rect;
        painter.fillRect(r, fill);
        painter.setFont(m_font);
        painter.setPen(current || hover ? m_textColors[2] : m_textColors[0]);

        const int textWidth = metrics.horizontalAdvance(option.text);
        // Centres icon, gap and text as one block. For a tab from 0 to 119 with a 16 pixel icon
        // and a 60 pixel text the margin is (119 - 16 - 60 - 9) / 2 = 17, so the block runs from
        // 17 to 102.
        const int margin = (r.right() - r.left() - m_iconWidth - textWidth - 9) / 2;
        r.setLeft(r.left() + margin);
        r.setRight(r.right() - margin);
        if (!option.icon.isNull()) {
            const QPixmap pixmap = option.icon.pixmap(QSize(m_iconWidth, m_iconHeight), QIcon::Normal, QIcon::Off);
            const QRect iconRect(QPoint(r.left(), r.top()), QPoint(r.left() + m_iconWidth - 1, r.bottom()));
            style()->drawItemPixmap(&painter, iconRect, Qt::AlignLeft | Qt::AlignVCenter, pixmap);
        }
        QRect textRect = r;
        // The icon's width is left free even for a tab without an icon. In the example the icon
        // covers 17 to 32 and the right-aligned text 43 to 102.
        textRect.setLeft(r.left() + m_iconWidth);
        painter.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, option.text);
    }
}

QSetupCorner::QSetupCorner(QWidget *parent, int size, int mode)
    : QPushButton(QString(), parent), m_size(size), m_mode(mode)
{
    setMouseTracking(true);
    setAcceptDrops(false);
}

void QSetupCorner::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void QSetupCorner::enterEvent(QEvent *event)
{
    QPushButton::enterEvent(event);
    update();
}

void QSetupCorner::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    update();
}

// The base paint is not called, so neither a button frame nor a text appears, just a plain fill at
// the kept opacity.
void QSetupCorner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.fillRect(rect(), Qt::red);
}

QSetupTab::QSetupTab(QWidget *parent, OvContainer *container)
    : QTabWidget(parent), m_container(container)
{
    // Must be set before initTabBar, which gives up without a skin. The result of that call is not
    // needed here, since later methods test m_bar.
    m_skin = container ? container->skin() : nullptr;
    initTabBar();
}

void QSetupTab::loadSkinColors()
{
    // Can be called again for new colours; a missing one keeps its old value. No repaint is asked
    // for, so the change shows at the next paint.
    if (!m_skin)
        return;
    if (QColor *color = m_skin->get_define_color(GUI_SKIN::kColorDeep))
        m_activeColor = *color;
    if (QColor *color = m_skin->get_define_color(GUI_SKIN::kColorGround))
        m_inactiveColor = *color;
}

bool QSetupTab::initTabBar()
{
    if (!m_container || !m_skin)
        return false;
    loadSkinColors();
    setAcceptDrops(false);
    m_bar = new QSetupTabBar(this, m_container, 20);
    // QTabWidget wants its bar replaced before tabs are added, which holds here because the
    // constructor makes this call.
    setTabBar(m_bar);
    m_bar->setMovable(false);
    QFont *font = m_skin->get_font(GUI_SKIN::kFontSetupTab);
    auto color = [this](int id) {
        QColor *c = m_skin->get_skin_text_color(id);
        return c ? *c : QColor();
    };
    m_bar->setFontAndTextColors(font ? *font : QFont(), color(15), color(16), color(17));

    GUI_SKIN::BUTTONIMG *image = m_skin->get_button_image(GUI_SKIN::kButtonSetupTab);
    // From here on a false result still leaves the new bar installed with its font and text
    // colours, but without tab colours and corner. A missing font or colour does not count as
    // failure; a default stands in for it.
    if (!image)
        return false;
    if ((image->flags & GUI_SKIN::SKIN_FLAG_COLOR_SET) && image->colors) {
        QColor *inactive = m_skin->get_define_color(GUI_SKIN::kColorGround);
        // The bar takes normal, under the mouse, current: the image's pressed colour thus fills
        // the tab under the mouse and its hover colour the current tab.
        m_bar->setTabColors(image->colors->normal, image->colors->pressed, image->colors->hover,
                            inactive ? *inactive : QColor());
    }
    m_corner = new QSetupCorner(this, 20, 1);
    setCornerWidget(m_corner, Qt::TopLeftCorner);
    const int size = m_skin->get_coordinate_size(GUI_SKIN::kSizeSetupTab);
    m_corner->setSizeValues(size, size);
    m_corner->hide();
    return true;
}

int QSetupTab::addTab(QWidget *page, const QIcon &icon, int iconWidth, int iconHeight,
                      const QString &text)
{
    if (m_bar)
        m_bar->setIconSize(iconWidth, iconHeight);
    return QTabWidget::addTab(page, icon, text);
}

void QSetupTab::setOpacity(double opacity)
{
    m_opacity = opacity;
    if (m_bar)
        m_bar->setOpacity(opacity);
    if (auto *corner = qobject_cast<QSetupCorner *>(cornerWidget(Qt::TopRightCorner)))
        corner->setOpacity(opacity);
    update();
}

void QSetupTab::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    // Activation is that of the whole window, the same test the bar uses, so background and tabs
    // change together.
    painter.fillRect(rect(), window()->isActiveWindow() ? m_activeColor : m_inactiveColor);
}
