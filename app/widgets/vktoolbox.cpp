/*
 * Stacks sections in a splitter and shares the free height among the open ones. A header click
 * toggles its section's contents, the section then signals, and the tool box recomputes all sizes,
 * handle states and size policies in slotItemContentsVisibleChanged. While a handle is dragged,
 * slotSplitterMoved keeps closed sections at their own height. The section list and the splitter
 * must hold the sections in the same order, since indexes of one are used on the other.
 */
#include "vktoolbox.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QSplitterHandle>
#include <QVBoxLayout>

namespace UI {

QVkToolBoxSplitter::QVkToolBoxSplitter(QWidget *parent) : QSplitter(parent) {}

QVkToolBoxSplitter::QVkToolBoxSplitter(Qt::Orientation orientation, QWidget *parent)
    : QSplitter(orientation, parent)
{
}

QVkToolBoxItem::QVkToolBoxItem(QWidget *header, QWidget *contents, QWidget *parent)
    : PartsEchoWidget(parent, QString()), m_header(header), m_contents(contents)
{
    setContentsMargins(0, 0, 0, 0);
    m_layout = new QVBoxLayout;
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (m_contents) {
        m_contents->setContentsMargins(0, 0, 0, 0);
        m_contents->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    if (m_header) {
        m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_layout->addWidget(m_header);
    }
    if (m_contents)
        m_layout->addWidget(m_contents);
    setLayout(m_layout);
    adjustSize();
    // Connected by name, because the header is passed as a plain QWidget and its clicked() is
    // looked up at run time.
    if (m_header)
        connect(m_header, SIGNAL(clicked()), this, SLOT(slotHeaderClicked()));
}

bool QVkToolBoxItem::isContentsVisible() const
{
    // isHidden reads the contents' own flag, so an open section still counts as open while its
    // window is not shown. A section without contents counts as closed.
    return m_contents && !m_contents->isHidden();
}

void QVkToolBoxItem::setContentsVisible(bool visible)
{
    if (m_contents)
        m_contents->setVisible(visible);
}

void QVkToolBoxItem::setDirection(QBoxLayout::Direction direction)
{
    m_layout->setDirection(direction);
}

// With a layout set, QWidget's hint is the layout's, which leaves out hidden widgets. A closed
// section therefore reports little more than its header, and the tool box relies on that for its
// sizes.
QSize QVkToolBoxItem::sizeHint() const { return QWidget::sizeHint(); }

void QVkToolBoxItem::slotHeaderClicked()
{
    // Toggles before emitting, because the tool box reads the new visibility in the connected
    // slot.
    setContentsVisible(!isContentsVisible());
    emit signalToggleContents();
}

void QVkToolBoxItem::mousePressEvent(QMouseEvent *event) { PixmapWidget::mousePressEvent(event); }

void QVkToolBoxItem::echo(QEvent *event)
{
    for (QWidget *w : {m_header, m_contents}) {
        if (w)
            deliverCopy(event, [w](QEvent *copy) { QCoreApplication::sendEvent(w, copy); });
    }
}

QVkToolBox::QVkToolBox(QWidget *parent) : QWidget(parent)
{
    m_mainLayout = new QVBoxLayout;
    m_innerLayout = new QVBoxLayout;
    m_container = new QWidget(this);
    m_filler = new QWidget(this);
    m_splitter = new QVkToolBoxSplitter(Qt::Vertical, m_container);
    m_splitter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setOpaqueResize(true);
    m_splitter->setContentsMargins(0, 0, 0, 0);
    m_splitter->setHandleWidth(1);

    // Must follow the creation of splitter, container and filler, which it reads. With no sections
    // yet it only sets the size policies, letting the filler expand.
    slotItemContentsVisibleChanged();

    m_mainLayout->addWidget(m_container);
    m_mainLayout->addWidget(m_filler);
    m_innerLayout->addWidget(m_splitter);
    setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_innerLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);
    m_innerLayout->setSpacing(0);
    m_container->setLayout(m_innerLayout);
    setLayout(m_mainLayout);
    if (parentWidget())
        m_splitter->setMinimumHeight(parentWidget()->sizeHint().height());
    connect(m_splitter, SIGNAL(splitterMoved(int, int)), this, SLOT(slotSplitterMoved(int, int)));
}

QVkToolBox::~QVkToolBox() = default;

void QVkToolBox::addItem(QVkToolBoxItem *item)
{
    if (!item)
        return;
    m_items.append(item);
    m_splitter->addWidget(item);
    m_splitter->setCollapsible(m_splitter->indexOf(item), false);
    connect(item, SIGNAL(signalToggleContents()), this, SLOT(slotItemContentsVisibleChanged()));
}

void QVkToolBox::removeItem(QWidget *widget)
{
    auto *item = qobject_cast<QVkToolBoxItem *>(widget);
    if (!item || !m_items.contains(item))
        return;
    m_items.removeAll(item);
    // Taking away the parent also takes the section out of the splitter. It is not deleted, and
    // the remaining sections are not resized here.
    item->setParent(nullptr);
}

// The handle at an index lies above the section of that index. A section's lower handle works only
// while it is open, and the handle above a tail of closed sections is disabled. With open, closed,
// closed, section 0 enables handle 1, then section 1 disables it again, so sections must be
// handled from top to bottom.
void QVkToolBox::updateHandles(int index, const QList<bool> &open)
{
    const int last = m_splitter->count() - 1;
    if (index != last) {
        if (QSplitterHandle *below = m_splitter->handle(index + 1))
            below->setEnabled(open.value(index));
    }
    bool restClosed = true;
    for (int i = index; i < open.size(); ++i)
        restClosed = restClosed && !open.at(i);
    if (restClosed) {
        if (QSplitterHandle *above = m_splitter->handle(index))
            above->setEnabled(false);
    }
}

void QVkToolBox::slotItemContentsVisibleChanged()
{
    QList<bool> open;
    int openCount = 0;
    for (QVkToolBoxItem *item : qAsConst(m_items)) {
        open << item->isContentsVisible();
        openCount += open.last() ? 1 : 0;
    }
    // The splitter's size hint leaves out its handles, which take their
    // pixels before the sections do.
    int handles = 0;
    for (int i = 1; i < m_splitter->count(); ++i) {
        if (!m_splitter->widget(i)->isHidden())
            handles += m_splitter->handleWidth();
    }
    // For example, 300 pixels less a hint of 198 and one 1-pixel handle leave 101; two open
    // sections get 50 each and the last one the odd pixel.
    const int extra = m_container->height() + m_filler->height()
                      - m_splitter->sizeHint().height() - handles;
    int share = 0;
    int rest = 0;
    if (openCount > 0 && extra > 0) {
        share = extra / openCount;
        rest = extra % openCount;
    }

    QList<int> sizes = m_splitter->sizes();
    int seenOpen = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        QVkToolBoxItem *item = m_items.at(i);
        const int index = m_splitter->indexOf(item);
        if (index < 0 || index >= sizes.size())
            continue;
        // Every section starts from its hint; closed ones stay at it.
        sizes[index] = item->sizeHint().height();
        updateHandles(index, open);
        if (open.at(i)) {
            sizes[index] += share;
            if (++seenOpen == openCount)
                sizes[index] += rest;
        }
    }
    m_splitter->setSizes(sizes);

    // Whichever of container and filler expands takes the spare height, so with everything closed
    // the headers stay packed at the top.
    if (openCount > 0) {
        m_container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        m_filler->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    } else {
        m_container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        m_filler->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
}

void QVkToolBox::slotSplitterMoved(int pos, int index)
{
    // The last section has no handle below it to move.
    if (index < 0 || index >= m_splitter->count() - 1)
        return;
    auto *item = qobject_cast<QVkToolBoxItem *>(m_splitter->widget(index));
    if (!item || item->isContentsVisible())
        return;
    // Puts the lower handle one section height below the dragged one: dragged to 120 over a closed
    // section 24 high, it goes to 144. QSplitter's moveSplitter emits splitterMoved again, so a
    // run of closed sections is moved along one by one.
    m_splitter->moveSplitter(pos + item->sizeHint().height(), index + 1);
}

} // namespace UI
