/*
 * Lays out a title and a row of buttons in a thin bar and joins the buttons' clicks into one
 * signal. Each button is held by name in a map, and its clicked() goes through a signal mapper
 * that sends the name on as clicked(QString). The map, the mapper and the button row must stay in
 * step, so addButton and removeButton change them together.
 */
#include "vkviewheader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalMapper>
#include <QSpacerItem>

namespace UI {

namespace {

constexpr int kBarHeight = 25;

} // namespace

QVkViewHeader::QVkViewHeader(QWidget *parent)
    : QWidget(parent),
      m_mainLayout(new QHBoxLayout),
      m_buttonLayout(new QHBoxLayout),
      m_title(new QLabel),
      m_spacer(new QSpacerItem(10, 10, QSizePolicy::Fixed, QSizePolicy::Expanding)),
      m_mapper(new QSignalMapper(this))
{
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_buttonLayout->setContentsMargins(5, 5, 5, 5);
    m_mainLayout->addSpacing(5);
    m_mainLayout->addWidget(m_title);
    m_mainLayout->addItem(m_spacer);
    m_mainLayout->addLayout(m_buttonLayout);
    // Makes the bar the parent of the title, which was created without one; the spacer and the
    // button row already belong to the main layout.
    setLayout(m_mainLayout);
    connect(m_mapper, SIGNAL(mappedString(QString)), this, SIGNAL(clicked(QString)));
}

QVkViewHeader::~QVkViewHeader() = default;

bool QVkViewHeader::addButton(const QString &name, QWidget *button)
{
    // A null button is refused in the same way as a name already in use.
    if (!button || m_buttons.contains(name))
        return false;
    m_buttons.insert(name, button);
    connect(button, SIGNAL(clicked()), m_mapper, SLOT(map()));
    m_mapper->setMapping(button, name);
    m_buttonLayout->addWidget(button);
    return true;
}

bool QVkViewHeader::removeButton(const QString &name)
{
    QWidget *button = m_buttons.value(name);
    if (!button)
        return false;
    m_buttonLayout->removeWidget(button);
    m_mapper->removeMappings(button);
    disconnect(button, SIGNAL(clicked()), m_mapper, SLOT(map()));
    m_buttons.remove(name);
    return true;
}

void QVkViewHeader::setTitle(const QString &title) { m_title->setText(title); }

void QVkViewHeader::setBackgroundPixmap(QPixmap *pixmap) { m_backgroundPixmap = pixmap; }

void QVkViewHeader::setOpacity(double opacity)
{
    m_opacity = opacity;
    setWindowOpacity(opacity);
    update();
}

QSize QVkViewHeader::sizeHint() const { return QSize(width(), kBarHeight); }

void QVkViewHeader::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setBackgroundMode(Qt::TransparentMode);
    // Applies to the picture alone; the title and the buttons are child widgets and paint
    // themselves.
    painter.setOpacity(m_opacity);
    if (m_backgroundPixmap && !m_backgroundPixmap->isNull())
        painter.drawPixmap(event->rect(), *m_backgroundPixmap);
}

} // namespace UI
