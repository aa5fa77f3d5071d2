/*
 * Builds and paints the common frame of the setup pop-ups and supplies the pieces a dialog is
 * assembled from. The constructor takes colours and pens from the skin and makes the title bar;
 * bodyLayout() later puts that bar at the top of the column to which the dialog adds its rows and
 * button bar. Clicks of numbered buttons are gathered in one signal mapper and come out as
 * clicked(id). Painting depends on m_framed, which the constructor sets as its last step.
 */
#include "setupdialogframe.h"

#include "setupcontext.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ovcontainer.h>
#include <widgets/topcolumn.h>
#include <widgets/titlebar.h>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QPainter>
#include <QSignalMapper>
#include <QSpacerItem>

SetupDialogFrame::SetupDialogFrame(QWidget *parent, Qt::WindowFlags flags, const QString &title)
    : QDialog(parent, flags)
{
    m_context = SetupContext::instance();
    m_skin = m_context->skin;
    // Returning here leaves the window flags as the caller gave them, and no title bar is made.
    if (!m_skin)
        return;

    // The window type stays a dialog; only the system frame goes.
    setWindowFlags(windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    if (const QColor *c = m_skin->get_define_color(GUI_SKIN::kColorPanel))
        m_backgroundColor = *c;
    const GUI_SKIN::LINEINFO *border = m_skin->get_skin_line_info(GUI_SKIN::kLineBorder);
    const GUI_SKIN::LINEINFO *separator = m_skin->get_skin_line_info(GUI_SKIN::kLineSeparator);
    if (!border || !separator)
        return;
    m_borderPen = QPen(border->color, border->width);
    m_separatorPen = QPen(separator->color, separator->width);

    m_titleBar = new UI::Titlebar(this, m_context->owner, UI::Titlebar::CloseOnly | UI::Titlebar::TitleLabel);
    m_titleBar->setFixedHeight(m_skin->get_coordinate_size(GUI_SKIN::kSizeDialogTitleBar));
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontDialogTitle))
        m_titleBar->setTitleFont(*font);
    m_titleBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_titleBar->setContentsMargins(10, 0, 5, 0);
    m_titleBar->setTitle(title);
    connect(m_titleBar, &UI::Titlebar::movePosition, this, &SetupDialogFrame::moveWindow);
    // Set last, so paintEvent() draws only when the background, both pens and the title bar have
    // been dealt with.
    m_framed = true;
}

SetupDialogFrame::~SetupDialogFrame() = default;

void SetupDialogFrame::moveWindow(QPoint offset)
{
    move(pos() + offset);
}

void SetupDialogFrame::closeWindow()
{
    close();
}

void SetupDialogFrame::slotClickedMenuButton(int) {}

// Later calls return the same layout, so the title bar is added once. The margins equal the
// border's width and keep child widgets off the painted border.
QVBoxLayout *SetupDialogFrame::bodyLayout()
{
    if (m_body)
        return m_body;
    const int border = m_borderPen.width();
    m_body = UI::topColumn(this, border, border, border, border);
    if (m_titleBar)
        m_body->addWidget(m_titleBar);
    m_body->addSpacing(8);
    return m_body;
}

QHBoxLayout *SetupDialogFrame::formRow(QWidget *label, QWidget *field)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 20, 0);
    row->setAlignment(Qt::AlignLeft);
    row->setSpacing(0);
    row->addWidget(label);
    row->addSpacing(16);
    row->addWidget(field);
    // The expanding spacer takes the spare width, which keeps label and field together at the
    // left.
    row->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return row;
}

QHBoxLayout *SetupDialogFrame::formMessageRow(QWidget *message)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(0);
    row->setAlignment(Qt::AlignLeft);
    row->addSpacerItem(new QSpacerItem(69, 34, QSizePolicy::Fixed, QSizePolicy::Fixed));
    row->addWidget(message);
    return row;
}

QWidget *SetupDialogFrame::buttonBar(QHBoxLayout **layout)
{
    auto *bar = new QWidget(this);
    bar->setFixedHeight(kButtonBarHeight);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout(bar);
    // Of the bar's 50 pixels, 8 above and 8 below leave 34 for the buttons.
    row->setContentsMargins(20, 8, 20, 8);
    row->setSpacing(0);
    row->addSpacerItem(new QSpacerItem(10, kButtonBarHeight, QSizePolicy::Expanding, QSizePolicy::Fixed));
    if (layout)
        *layout = row;
    return bar;
}

// A click runs from the button through map() to mappedInt(id), then clicked(id), then the virtual
// slotClickedMenuButton(id). Number each button once: a second call would connect it again, and
// one click would arrive twice.
void SetupDialogFrame::numberButton(QAbstractButton *button, int id)
{
    if (!button)
        return;
    // Mapper and onward connections are made with the first button only; repeating them for each
    // button would deliver every click several times.
    if (!m_mapper) {
        m_mapper = new QSignalMapper(this);
        connect(m_mapper, &QSignalMapper::mappedInt, this, &SetupDialogFrame::clicked);
        connect(this, &SetupDialogFrame::clicked, this, &SetupDialogFrame::slotClickedMenuButton);
    }
    connect(button, &QAbstractButton::clicked, m_mapper, qOverload<>(&QSignalMapper::map));
    m_mapper->setMapping(button, id);
}

QList<int> SetupDialogFrame::separatorRows() const
{
    return {height() - kButtonBarHeight};
}

void SetupDialogFrame::paintEvent(QPaintEvent *)
{
    if (!m_framed)
        return;
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, m_backgroundColor);
    painter.setPen(m_separatorPen);
    for (int y : separatorRows())
        painter.drawLine(r.left(), y, r.right(), y);
    painter.setPen(m_borderPen);
    // The border is drawn last, over the separators' ends. drawRect() reaches one pixel past the
    // given width and height, so a 400-pixel-wide dialog passes 399 and its right edge falls on
    // column 399.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
}
