/*
 * Builds a strip of buttons and turns a click into an index for the callback. A button's clicked()
 * goes to the signal mapper, which supplies the button's id; the strip emits that id as
 * clicked(int), and its own slot finds the entry, marks the button and calls back. Colours, font
 * and size are kept here and read by addButton, so they have to be set first. Pages are borrowed
 * pointers that the strip neither shows nor deletes.
 */
#include "qmenuwidget.h"

#include <widgets/textcolorbutton.h>

#include <QBoxLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QSignalMapper>

#include <new>

QMenuWidget::QMenuWidget(QWidget *parent, Callback *callback)
    : QWidget(parent), m_callback(callback), m_layout(new QHBoxLayout), m_mapper(new QSignalMapper(this))
{
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setLayout(m_layout);
    connect(m_mapper, SIGNAL(mapped(int)), this, SIGNAL(clicked(int)));
    // Connected in the constructor, so this slot runs before direct connections made later to the
    // same signal, and their receivers find currentIndex() already updated.
    connect(this, SIGNAL(clicked(int)), this, SLOT(slotClickedMenuButton(int)));
}

QMenuWidget::~QMenuWidget()
{
    // The records alone are deleted here; the buttons are children of the strip, and QWidget's
    // destructor takes them.
    for (Entry *entry : m_entries)
        delete entry;
}

int QMenuWidget::addButton(const QString &text)
{
    auto *entry = new (std::nothrow) Entry;
    if (!entry)
        return -1;
    auto *button = new (std::nothrow) UI::QTextColorButton(this, 17, QString());
    if (!button) {
        delete entry;
        return -1;
    }
    // The tables run normal, pressed, hover, disabled, selected; the calls below pick 0, 2, 1, 4,
    // 3, which is normal, hover, pressed, selected, disabled.
    const QColor *f = m_fillColors;
    const QColor *t = m_textColors;
    // The kit's setters are crossed: the face, then the frame, then the text.
    button->setTextColors(f[0], f[2], f[1], f[4], f[3]);
    button->setBackgroundColors(t[0], t[2], t[1], t[4], t[3]);
    button->setFrameColors(t[0], t[2], t[1], t[4], t[3]);
    button->setFramePen(m_borderPen.width(), m_borderPen.color());
    button->setFont(m_font);
    button->setText(text);
    button->setToolTipText(text, 1000);

    // A text 60 pixels wide gives a button of 92. The result replaces the width from
    // setButtonSize, so a button with empty text takes the width of the one added before it. The
    // height still comes from setButtonSize.
    if (!text.isEmpty())
        m_buttonWidth = QFontMetrics(m_font).horizontalAdvance(text) + 32;
    button->setFixedSize(m_buttonWidth, m_buttonHeight);
    button->setButtonSize(m_buttonWidth, m_buttonHeight);

    connect(button, SIGNAL(clicked()), m_mapper, SLOT(map()));
    m_mapper->setMapping(button, m_nextId);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_layout->addWidget(button);

    entry->button = button;
    entry->id = m_nextId;
    m_entries.push_back(entry);
    ++m_nextId;
    update();
    return count() - 1;
}

int QMenuWidget::setCurrentIndex(int index)
{
    // An index outside the strip leaves the current one unchanged. Just the number moves here: no
    // button is marked and the callback is not run.
    if (index >= 0 && index < count() && index != m_currentIndex)
        m_currentIndex = index;
    return index;
}

void QMenuWidget::setButtonPage(int index, QWidget *page)
{
    if (index >= 0 && index < count())
        m_entries[index]->page = page;
}

QWidget *QMenuWidget::getButtonPage(int index) const
{
    return index >= 0 && index < count() ? m_entries[index]->page : nullptr;
}

int QMenuWidget::indexOfPage(QWidget *page) const
{
    for (int i = 0; i < count(); ++i)
        if (m_entries[i]->page == page)
            return i;
    return -1;
}

void QMenuWidget::hideButton(int id)
{
    for (Entry *entry : m_entries) {
        // The match is by id, not by index. The entry stays in the list, so the indexes of the
        // other buttons do not shift.
        if (entry->id == id && entry->button) {
            entry->button->hide();
            return;
        }
    }
}

int QMenuWidget::removeButton(int index)
{
    if (index < 0 || index >= count())
        return index;
    delete m_entries[index];
    // Later entries move down one index but keep their ids: with ids 1, 2, 3, removing index 0
    // leaves ids 2 and 3 at indexes 0 and 1.
    m_entries.erase(m_entries.begin() + index);
    update();
    return index;
}

void QMenuWidget::clear()
{
    for (Entry *entry : m_entries) {
        delete entry->button;
        delete entry;
    }
    // The id counter is not set back, so after ids 1 to 3 the next button gets 4.
    m_entries.clear();
    update();
}

UI::QTextColorButton *QMenuWidget::button(int index) const
{
    return index >= 0 && index < count() ? m_entries[index]->button : nullptr;
}

int QMenuWidget::buttonId(int index) const
{
    return index >= 0 && index < count() ? m_entries[index]->id : 0;
}

void QMenuWidget::slotClickedMenuButton(int id)
{
    int chosen = -1;
    for (int i = 0; i < count(); ++i) {
        Entry *entry = m_entries[i];
        if (!entry->button)
            continue;
        if (entry->id == id) {
            entry->button->select();
            chosen = i;
        } else {
            entry->button->unselect();
        }
    }
    // With ids 1, 2, 3 a click on id 2 selects index 1 and unselects the others. An unknown id
    // leaves chosen at -1, which setCurrentIndex ignores, so the callback then gets the previous
    // index. A repeated click on the current button calls back again.
    setCurrentIndex(chosen);
    if (m_callback)
        m_callback->onMenuClicked(this, m_currentIndex);
}

void QMenuWidget::setFillColors(const QColor &normal, const QColor &pressed, const QColor &hover,
                                const QColor &disabled, const QColor &selected)
{
    m_fillColors[0] = normal;
    m_fillColors[1] = pressed;
    m_fillColors[2] = hover;
    m_fillColors[3] = disabled;
    m_fillColors[4] = selected;
}

void QMenuWidget::setBorderPen(int width, const QColor &color)
{
    m_borderPen.setWidth(width);
    m_borderPen.setColor(color);
}

void QMenuWidget::setTextFontAndColors(const QFont &font, const QColor &normal, const QColor &pressed,
                                       const QColor &hover, const QColor &disabled,
                                       const QColor &selected)
{
    m_font = font;
    setFont(font);
    m_textColors[0] = normal;
    m_textColors[1] = pressed;
    m_textColors[2] = hover;
    m_textColors[3] = disabled;
    m_textColors[4] = selected;
}

void QMenuWidget::setButtonSize(int width, int height)
{
    m_buttonWidth = width;
    m_buttonHeight = height;
}

void QMenuWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
}
