/*
 * Draws a row of flat tabs and turns mouse input on them into requests, which the owning tab
 * widget carries out. A press records the tab and position, a left-button move past the start-drag
 * distance opens a floating ghost, and the release emits a move request inside the bar or a detach
 * request outside it. The custom-layout buttons take a second path: a click is re-emitted as a
 * signal of the bar, which connectLayoutButtons joins to the editor of one panel. m_selectedIndex,
 * the tab whose close button shows, is kept apart from Qt's current index.
 */
#include "tabbar.h"

#include "dragwidget.h"
#include "mainpanel.h"
#include "tabwidget.h"

#include <panels/disppanel.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ovcontainer.h>
#include <widgets/widgetfactory.h>

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTab>

namespace {
// Skin button images of "Merge", "Unmerge", "Save Layout", "Cancel".
constexpr quint32 kLayoutButtonImages[TabBar::LayoutButtonCount] = {
    GUI_SKIN::kButtonLayoutMerge, GUI_SKIN::kButtonLayoutUnmerge, GUI_SKIN::kButtonLayoutSave,
    GUI_SKIN::kButtonLayoutCancel};
constexpr int kLayoutButtonHeight = 18;
// Added after each button, so the last one also keeps this distance from the right margin.
constexpr int kLayoutButtonSpacing = 10;
// Pixels that must stay free beyond the tabs and buttons before the buttons may show.
constexpr int kLayoutButtonsSpare = 10;
} // namespace

// Without a container the setup stops at once: no drops, no hover look and no layout buttons,
// whose pointers then stay null. Code that uses the buttons has to allow for that.
TabBar::TabBar(QWidget *parent, OvContainer *container) : QTabBar(parent), m_container(container)
{
    if (!m_container)
        return;
    setAcceptDrops(true);
    setDocumentMode(true);
    setTabsClosable(false);
    setExpanding(false);
    // The hovered tab has a look of its own.
    setAttribute(Qt::WA_Hover);
    setUsesScrollButtons(true);
    QPalette pal = palette();
    // The bar brings no background brush of its own; paintEvent fills just the tab rectangles.
    pal.setBrush(backgroundRole(), Qt::NoBrush);
    setPalette(pal);
    buildLayoutButtons();
}

TabBar::~TabBar()
{
    // The ghost is created without a parent, so Qt does not delete it along with the bar.
    closeGhost();
}

// Builds the buttons hidden; updateLayoutButtons decides later when they appear. Without a skin
// nothing is built and all four pointers stay null.
void TabBar::buildLayoutButtons()
{
    GUI_SKIN::CSkinEntry *skin = m_container->skin();
    if (!skin)
        return;
    m_buttonLayout = new QHBoxLayout;
    // The expanding spacer comes first and takes the free width, which pushes the buttons to the
    // right end.
    m_buttonLayout->addSpacerItem(
        new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    const QString texts[LayoutButtonCount] = {tr("Merge"), tr("Unmerge"), tr("Save Layout"),
                                              tr("Cancel")};
    const QFont *font = skin->get_font(GUI_SKIN::kFontCell);
    const QFontMetrics metrics(font ? *font : this->font());
    for (int i = 0; i < LayoutButtonCount; ++i) {
        // Text width plus 20 pixels of padding: a text 60 pixels wide gives a button of 80.
        const int width = metrics.horizontalAdvance(texts[i]) + 20;
        QIvoraButton *button = createButton(4, width, kLayoutButtonHeight, texts[i],
                                            kLayoutButtonImages[i], kImageButton, this, 0);
        m_layoutButtons[i] = button;
        m_buttonLayout->addWidget(button);
        m_buttonLayout->addSpacing(kLayoutButtonSpacing);
        button->hide();
    }
    m_buttonLayout->setContentsMargins(0, 14, 10, 14);
    m_buttonLayout->setSpacing(0);
    setLayout(m_buttonLayout);
    connect(m_layoutButtons[Merge], SIGNAL(clicked()), this, SLOT(slotClickedMerge()));
    connect(m_layoutButtons[Unmerge], SIGNAL(clicked()), this, SLOT(slotClickedUnmerge()));
    connect(m_layoutButtons[SaveLayout], SIGNAL(clicked()), this, SLOT(slotClickedSaveLayout()));
    connect(m_layoutButtons[CancelLayout], SIGNAL(clicked()), this,
            SLOT(slotClickedCancelLayout()));
}

QWidget *TabBar::layoutButton(int which) const
{
    return which >= 0 && which < LayoutButtonCount ? m_layoutButtons[which] : nullptr;
}

// Keeps at most one panel wired. The same flag with the same panel returns early, since connecting
// twice would run each editor slot twice per click. Going from panel A to panel B first cuts the
// links to A's editor, then joins B's. m_layoutPanel is a QPointer, so it reads as null once the
// panel is destroyed.
void TabBar::connectLayoutButtons(bool connectFlag, ORVALITEV2::DispPanel *panel)
{
    if (connectFlag == m_layoutButtonsConnected && panel == m_layoutPanel)
        return;
    using ORVALITEV2::DispPanel;
    // A panel that takes the buttons over from another leaves that one unwired.
    if (m_layoutPanel && m_layoutButtonsConnected && (!connectFlag || panel != m_layoutPanel))
        disconnect(this, nullptr, static_cast<DispPanel *>(m_layoutPanel)->customLayouts(), nullptr);
    if (connectFlag && panel) {
        using ORVALITEV2::CustomLayoutEditor;
        CustomLayoutEditor *editor = panel->customLayouts();
        connect(this, &TabBar::signalClickedMerge, editor, &CustomLayoutEditor::slotActMerge);
        connect(this, &TabBar::signalClickedUnmerge, editor, &CustomLayoutEditor::slotActUnmerge);
        connect(this, &TabBar::signalClickedSaveLayout, editor, &CustomLayoutEditor::slotActSaveLayout);
        connect(this, &TabBar::signalClickedCancelLayout, editor, &CustomLayoutEditor::slotActCancelLayout);
    }
    m_layoutButtonsConnected = connectFlag;
    m_layoutPanel = panel;
}

// Records the wish first; showing still depends on the checks in updateLayoutButtons, while hiding
// takes effect at once.
void TabBar::setLayoutButtonsVisible(bool visible)
{
    m_layoutButtonsVisible = visible;
    if (visible) {
        updateLayoutButtons();
        return;
    }
    for (QWidget *button : m_layoutButtons) {
        if (button)
            button->hide();
    }
}

void TabBar::updateLayoutButtons()
{
    // Unwired or unwanted buttons are left as they are; setLayoutButtonsVisible(false) is the call
    // that hides them. The first pointer stands for all four, as they are built together.
    if (!m_layoutButtonsConnected || !m_layoutButtonsVisible || !m_layoutButtons[0])
        return;
    ORVALITEV2::DispPanel *panel = m_layoutPanel;
    ORVALITEV2::MainPanel *owner = panel ? panel->getMainPanel() : nullptr;
    TabWidget *tabs = owner ? owner->tabWidget() : nullptr;
    // The panel may have been destroyed, or may sit in a tab widget where another tab is current.
    // Either way the buttons would act on something the user does not see, so they go.
    if (!panel || !tabs || tabs->currentDispPanel() != panel) {
        for (QWidget *button : m_layoutButtons)
            button->hide();
        return;
    }
    int needed = 0;
    for (int i = 0; i < count(); ++i)
        needed += tabRect(i).width();
    for (QWidget *button : m_layoutButtons)
        needed += button->width();
    // All four show or none does. Three tabs of 120 pixels and four buttons of 80 need 360 + 320 +
    // 10 = 690 pixels of bar width.
    const bool fits = width() >= needed + kLayoutButtonsSpare;
    for (QWidget *button : m_layoutButtons)
        button->setVisible(fits);
}

// Goes by m_selectedIndex, not currentIndex(), so it has to run again after a change of that index
// or of a tab's button.
void TabBar::updateTabButtons()
{
    for (int i = 0; i < count(); ++i) {
        if (QWidget *button = tabButton(i, QTabBar::RightSide))
            button->setVisible(i == m_selectedIndex);
    }
    updateLayoutButtons();
}

int TabBar::tabAtCursor() const
{
    return tabAt(mapFromGlobal(QCursor::pos()));
}

void TabBar::setTabFont(const QFont &font, const QColor &normal, const QColor &highlighted)
{
    m_tabFont = font;
    // The base class measures tabs with the widget font, while paintEvent draws with m_tabFont, so
    // both are set.
    setFont(font);
    m_textColors[Normal] = normal;
    m_textColors[Hovered] = highlighted;
    m_textColors[Current] = highlighted;
}

void TabBar::setTabBackgrounds(const QColor &normal, const QColor &hovered, const QColor &current)
{
    m_backgrounds[Normal] = normal;
    m_backgrounds[Hovered] = hovered;
    m_backgrounds[Current] = current;
}

// Keeps the pointers without copying or owning the pictures, so they must outlive their use by the
// ghost. A valid free picture stays stored even when the other one is refused.
bool TabBar::setDragPixmaps(QPixmap *freePixmap, QPixmap *overPixmap)
{
    if (!freePixmap || freePixmap->isNull())
        return false;
    m_freePixmap = freePixmap;
    if (!overPixmap || overPixmap->isNull())
        return false;
    m_overPixmap = overPixmap;
    return true;
}

// Ignoring the original lets it reach the parent widget, whatever the base class did with its
// copy.
void TabBar::forwardToBase(QMouseEvent *event)
{
    QMouseEvent copy(event->type(), event->localPos(), event->windowPos(), event->screenPos(),
                     event->button(), event->buttons(), event->modifiers());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        QTabBar::mousePressEvent(&copy);
        break;
    case QEvent::MouseMove:
        QTabBar::mouseMoveEvent(&copy);
        break;
    case QEvent::MouseButtonRelease:
        QTabBar::mouseReleaseEvent(&copy);
        break;
    default:
        break;
    }
    event->ignore();
}

void TabBar::mousePressEvent(QMouseEvent *event)
{
    const int t = tabAt(event->pos());
    if (t >= 0) {
        m_selectedIndex = t;
        if (event->button() == Qt::LeftButton) {
            // Start point for the drag distance, and later the place that tells which tab is being
            // dragged.
            m_pressPos = event->pos();
            updateTabButtons();
        }
        // Clears a drag left unfinished, so that a plain click emits no request on release.
        m_dragIndex = -1;
    }
    forwardToBase(event);
}

void TabBar::mouseMoveEvent(QMouseEvent *event)
{
    // With the lock on, a lone tab cannot be dragged out and leave its widget empty.
    if (count() <= 1 && m_singleTabLock) {
        forwardToBase(event);
        return;
    }
    if (m_dragging && m_ghost) {
        auto *tabs = qobject_cast<TabWidget *>(parentWidget());
        ORVALITEV2::MainPanel *owner = tabs ? tabs->getMainPanel() : nullptr;
        if (!owner)
            return;
        // A nonzero answer from the container means the cursor is over a place that takes the tab,
        // and the ghost changes its picture to match.
        const bool over = m_container && m_container->containerCallback(1, 0, owner, 0) != 0;
        m_ghost->setMode(over ? DragWidget::OverDropArea : DragWidget::Free);
        m_ghost->moveTo(event->globalPos());
    } else if (event->buttons() & Qt::LeftButton) {
        const int t = tabAt(event->pos());
        if (t != -1) {
            m_selectedIndex = t;
            if ((event->pos() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
                showDragGhost(event->globalPos());
                // Taken from the press position, because the cursor may already be over a
                // neighbouring tab.
                m_dragIndex = tabAt(m_pressPos);
                m_dragging = true;
            }
        }
    }
    forwardToBase(event);
}

void TabBar::mouseReleaseEvent(QMouseEvent *event)
{
    closeGhost();
    m_dragging = false;
    if (m_dragIndex >= 0) {
        // Copied and reset before the signal goes out, so a slot that runs at once already finds
        // the drag finished. An index of -1 means no drag took place.
        const int index = m_dragIndex;
        m_dragIndex = -1;
        if (rect().contains(event->pos()))
            emit tabMoveRequested(index);
        else
            emit tabDetachRequested(index);
    }
    forwardToBase(event);
}

void TabBar::closeGhost()
{
    if (!m_ghost)
        return;
    m_ghost->close();
    delete m_ghost;
    m_ghost = nullptr;
}

// Replaces any earlier ghost. Without the skin's line data the ghost exists but is never shown,
// and mouseMoveEvent can still steer it.
void TabBar::showDragGhost(const QPoint &globalPos)
{
    closeGhost();
    m_ghost = new DragWidget;
    GUI_SKIN::CSkinEntry *skin = m_container ? m_container->skin() : nullptr;
    const GUI_SKIN::LINEINFO *line =
        skin ? skin->get_skin_line_info(GUI_SKIN::kLineGhost) : nullptr;
    if (!line)
        return;  // the drag goes on without a picture
    m_ghost->setBorderColor(line->color);
    m_ghost->setBorderInset(line->width);
    m_ghost->setPixmaps(m_freePixmap, m_overPixmap);
    m_ghost->setOpacity(kGhostOpacity);
    m_ghost->moveTo(globalPos);
    m_ghost->show();
}

void TabBar::dragEnterEvent(QDragEnterEvent *event)
{
    // source() is null for a drag from another program, so only drags that began in this one are
    // accepted.
    if (event->source())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TabBar::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TabBar::dropEvent(QDropEvent *) {}

// Paints the tabs without the base class. The current tab keeps its own background even when
// hovered, while hovered and current tabs share the bold font and highlighted text colour.
void TabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        const bool current = i == currentIndex();
        const bool hovered = option.state & QStyle::State_MouseOver;
        const QColor background = hovered && !current ? m_backgrounds[Hovered]
                                  : current             ? m_backgrounds[Current]
                                                        : m_backgrounds[Normal];
        painter.fillRect(option.rect, background);
        QFont font = m_tabFont;
        const bool strong = current || hovered;
        font.setWeight(strong ? QFont::Bold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(strong ? m_textColors[Current] : m_textColors[Normal]);
        painter.drawText(option.rect, Qt::AlignCenter, option.text);
    }
}

void TabBar::resizeEvent(QResizeEvent *event)
{
    QTabBar::resizeEvent(event);
    // The free width has changed, so the buttons may fit now or no longer fit.
    updateLayoutButtons();
}

QSize TabBar::sizeHint() const
{
    QSize size = QTabBar::sizeHint();
    if (parentWidget())
        size.setWidth(qMax(size.width(), parentWidget()->width()));
    return size;
}

QSize TabBar::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    // Room for both sides: with the default 20, a base width of 60 becomes 100.
    size.rwidth() += 2 * m_slopeWidth;
    size.setHeight(m_tabHeight);
    return size;
}

// The new tab becomes the selected one. It has no close button yet; the tab widget sets one and
// then calls updateTabButtons.
void TabBar::tabInserted(int index)
{
    m_selectedIndex = index;
    QTabBar::tabInserted(index);
}

void TabBar::tabRemoved(int index)
{
    // Removing tab 2 selects tab 1. Removing tab 0 leaves the index alone, so a selection of 0
    // passes to the tab that moves into its place.
    if (index != 0)
        m_selectedIndex = index - 1;
    QTabBar::tabRemoved(index);
    updateTabButtons();
}
