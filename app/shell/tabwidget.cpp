/*
 * Manages display panels as tabs: it creates them within program-wide limits, closes them, moves
 * them and hands them over to other windows. A kind number is looked up in one table that gives
 * the limit, class and name, and addDispPanel then turns the new panel into a tab with its own
 * close button. Close clicks travel through a signal mapper that identifies the button, whereas
 * drags arrive from the tab bar as queued index requests. After a tab is added, moved or taken
 * away, renumber brings the panels' stored indexes back in line with their positions. m_mutex
 * guards the main panel pointer.
 */
#include "tabwidget.h"

#include "mainpanel.h"
#include "ovviewer.h"
#include "tabbar.h"

#include <config/globalconfig.h>
#include <panels/panelkinds.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colormessagebox.h>
#include <widgets/flatstyle.h>
#include <widgets/ovcontainer.h>
#include <widgets/psbutton.h>
#include <widgets/tipaction.h>
#include <widgets/vkmenu.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSignalMapper>
#include <shell/shelllog.h>

namespace {

using ORVALITEV2::DispPanel;

// Matches the five state pictures that makeCloseButton passes on.
constexpr int kCloseButtonFrames = 5;
constexpr int kCloseToolTipMs = 3000;

using PanelMaker = DispPanel *(*)(QGlobalConfig *, QWidget *, UI::CSkinHolder *,
                                  MainFrame_callback *, int);
// Gives each panel constructor the same function signature, so that the table below can hold a
// pointer to it.
template <class Panel>
DispPanel *makePanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skin,
                     MainFrame_callback *frame, int tabIndex)
{
    return new Panel(hub, parent, skin, frame, tabIndex);
}

// One row per kind group: the kinds it stores, the request for its first
// free kind (or its only kind), how many may be open in the whole program,
// its limit message, its class and its tab name.
struct KindGroup {
    int first;
    int last;
    int request;
    int limit;
    const char *message;
    PanelMaker make;
    const char *name;
    int nameOffset;  // added to the kind for the number in the name; -1: no number
    bool spaced;     // "%1" inside the name text rather than appended
};

// The texts are only marked for translation here and translated on use. Requests such as 4, 9 and
// 16 lie outside the stored ranges and mean "the first free kind of this group"; in the rows for
// 7, 8 and 15 the request is the kind itself.
const KindGroup kKindGroups[] = {
    {0, 3, -2, 4, QT_TRANSLATE_NOOP("TabWidget", "No More Live Display can be added"),
     &makePanel<ORVALITEV2::LivePanel>, QT_TRANSLATE_NOOP("TabWidget", "Live %1"), 1, true},
    {5, 6, 4, 2, QT_TRANSLATE_NOOP("TabWidget", "No More Playback Display can be added"),
     &makePanel<ORVALITEV2::PlaybackPanel>, QT_TRANSLATE_NOOP("TabWidget", "Playback"), -4, false},
    {7, 7, 7, 1, QT_TRANSLATE_NOOP("TabWidget", "No More Status Display can be added"),
     &makePanel<ORVALITEV2::StatusPanel>, QT_TRANSLATE_NOOP("TabWidget", "Status"), 0, false},
    {8, 8, 8, 1, QT_TRANSLATE_NOOP("TabWidget", "No More Log Display can be added"),
     &makePanel<ORVALITEV2::LogPanel>, QT_TRANSLATE_NOOP("TabWidget", "Log"), 0, false},
    {10, 14, 9, 5, QT_TRANSLATE_NOOP("TabWidget", "No More Map Display can be added"),
     &makePanel<ORVALITEV2::MapPanel>, QT_TRANSLATE_NOOP("TabWidget", "Map"), -9, false},
    {15, 15, 15, 1, QT_TRANSLATE_NOOP("TabWidget", "No More Event Display can be added"),
     &makePanel<ORVALITEV2::EventPanel>, QT_TRANSLATE_NOOP("TabWidget", "Event"), 0, false},
    {17, 17, 16, 1, QT_TRANSLATE_NOOP("TabWidget", "No More Decoder Display can be added"),
     &makePanel<ORVALITEV2::DecoderPanel>, QT_TRANSLATE_NOOP("TabWidget", "DEC"), 0, false},
};

// Accepts a request number as well as a stored kind: 9 and 12 both lead to the map row. Null for a
// number that belongs to no row.
const KindGroup *groupOf(int kind)
{
    for (const KindGroup &g : kKindGroups) {
        if (kind == g.request || (kind >= g.first && kind <= g.last))
            return &g;
    }
    return nullptr;
}

// Builds the tab name: kind 0 gives "Live 1" (0 + 1), kind 6 gives "Playback2" (6 - 4) and kind 12
// gives "Map3" (12 - 9), before translation.
QString tabNameOf(const KindGroup &g, int kind)
{
    const QString text = QCoreApplication::translate("TabWidget", g.name);
    if (g.spaced)
        return text.arg(kind + g.nameOffset);
    // A group with a single kind takes no number, whatever its nameOffset holds.
    if (g.first == g.last)
        return text;
    return text + QString::number(kind + g.nameOffset);
}

// One function shared by all tab widgets, created on first use and empty until setMessageFunction
// fills it.
std::function<void(const QString &)> &messageFunction()
{
    static std::function<void(const QString &)> show;
    return show;
}

} // namespace

TabWidget::TabWidget(QWidget *parent, OvContainer *container, MainFrame_callback *frameCallback,
                     bool embedded)
    : QTabWidget(parent), m_container(container), m_frameCallback(frameCallback),
      m_embedded(embedded)
{
    // Lets a DispList travel as a signal argument through queued connections.
    qRegisterMetaType<DispList>("DispList");
    GUI_SKIN::CSkinEntry *skin = m_container ? m_container->skin() : nullptr;
    if (skin && skin->get_define_color(GUI_SKIN::kColorGround))
        m_background = *skin->get_define_color(GUI_SKIN::kColorGround);
    setAcceptDrops(true);
    m_closeMapper = new QSignalMapper(this);
    connect(m_closeMapper, &QSignalMapper::mappedWidget, this, &TabWidget::slotTabCloseRequested);

    m_tabBar = new TabBar(this, m_container);
    auto *flat = new QFlatStyle(QFlatStyle::baseFor(m_tabBar->style()));
    // setStyle does not take ownership, so the style is parented here to be deleted with the
    // widget.
    flat->setParent(this);
    m_tabBar->setStyle(flat);
    // Qt expects a custom bar to be installed before the first tab is added.
    setTabBar(m_tabBar);
    // Qt's own tab moving stays off because TabBar runs its own drags.
    setMovable(false);
    // An embedded widget keeps its last tab; elsewhere a lone tab can be dragged out.
    m_tabBar->setSingleTabLock(m_embedded);
    if (skin) {
        const QFont *font = skin->get_font(GUI_SKIN::kFontTab);
        const QColor *normal = skin->get_skin_text_color(GUI_SKIN::kTextTab);
        const QColor *highlighted = skin->get_skin_text_color(GUI_SKIN::kTextTabHighlighted);
        m_tabBar->setTabFont(font ? *font : this->font(), normal ? *normal : QColor(),
                             highlighted ? *highlighted : QColor());
        m_tabBar->setTabHeight(skin->get_coordinate_size(GUI_SKIN::kSizeTabHeight));
        const GUI_SKIN::BUTTONIMG *image = skin->get_button_image(GUI_SKIN::kButtonTab);
        if (image && (image->flags & GUI_SKIN::SKIN_FLAG_COLOR_SET) && image->colors) {
            // The colour set's first, third and fifth colours.
            m_tabBar->setTabBackgrounds(image->colors->normal, image->colors->hover,
                                        image->colors->fifth);
        }
        const GUI_SKIN::PIXIMG *free = skin->get_pixmap_image(GUI_SKIN::kPixmapTabMove);
        const GUI_SKIN::PIXIMG *over = skin->get_pixmap_image(GUI_SKIN::kPixmapTabIn);
        m_tabBar->setDragPixmaps(free ? free->pixmap : nullptr, over ? over->pixmap : nullptr);
    }

    connect(this, &QTabWidget::tabCloseRequested, this, &TabWidget::slotTabCloseRequestedidx);
    // Queued, like the move request below, because TabBar emits both inside its mouse release
    // handler. A direct call would remove a tab before the base class has handled that release.
    connect(m_tabBar, &TabBar::tabDetachRequested, this, &TabWidget::slotTabDetachRequested,
            Qt::QueuedConnection);
    connect(this, &QTabWidget::currentChanged, this, &TabWidget::slotCurrentChanged);
    connect(m_tabBar, &TabBar::tabMoveRequested, this, &TabWidget::slotMoveTabPanel,
            Qt::QueuedConnection);

    struct ActionRow {
        const char *text;
        void (TabWidget::*slot)();
    };
    // The order must follow the Act constants, because contextMenuEvent reaches the seven "Add"
    // actions by counting up from ActAddLive.
    const ActionRow rows[ActionCount] = {
        {QT_TR_NOOP("Close Display"), &TabWidget::slotActCloseDisplay},
        {QT_TR_NOOP("Add Live"), &TabWidget::slotActAddDisplay},
        {QT_TR_NOOP("Add Playback"), &TabWidget::slotActAddPalyback},
        {QT_TR_NOOP("Add Status"), &TabWidget::slotActAddStatus},
        {QT_TR_NOOP("Add Log"), &TabWidget::slotActAddLog},
        {QT_TR_NOOP("Add Map"), &TabWidget::slotActAddMap},
        {QT_TR_NOOP("Add Event"), &TabWidget::slotActAddEvent},
        {QT_TR_NOOP("Add DEC"), &TabWidget::slotActAddDecoderControl},
    };
    for (int i = 0; i < ActionCount; ++i)
        m_actions[i] = UI::tipAction(tr(rows[i].text), this, rows[i].slot);
    m_menu = new QVkMenu(this);
    // Overrides the setting made in TabBar's constructor.
    setUsesScrollButtons(false);
}

TabWidget::~TabWidget()
{
    // Must come first, since closing the panels still uses the mapper and the tab bar.
    closeAllDispPanels();
    delete m_closeMapper;
    m_closeMapper = nullptr;
    delete m_menu;
    m_menu = nullptr;
}

void TabWidget::setMessageFunction(std::function<void(const QString &)> show)
{
    messageFunction() = std::move(show);
}

// An installed function replaces the message box entirely.
void TabWidget::showMessage(const QString &text) const
{
    if (messageFunction()) {
        messageFunction()(text);
        return;
    }
    QColorMessageBox::ask(1, text, QColorMessageBox::Done, nullptr,
                          m_container ? m_container->skin() : nullptr);
}

// A request number counts its whole group, a stored kind just itself: KindPlaybackRequest matches
// both playback kinds, while KindPlayback1 matches only KindPlayback1.
bool TabWidget::isCountedKind(int requested, int kind)
{
    switch (requested) {
    case KindLiveRequest:
        return kind >= KindLive1 && kind <= KindLive4;
    case KindPlaybackRequest:
        return kind == KindPlayback1 || kind == KindPlayback2;
    case KindMapRequest:
        return kind >= KindMap1 && kind <= KindMap5;
    case KindDecoderRequest:
        return kind == KindDecoder;
    default:
        return requested >= 0 && requested <= KindDecoder && kind == requested;
    }
}

// A request needs the same right as the kinds it stands for. The playback and map ranges start at
// the request number, which sits directly below the group's kinds.
quint64 TabWidget::rightNeededFor(int kind)
{
    if (kind == KindLiveRequest || (kind >= KindLive1 && kind <= KindLive4))
        return Rights::kLive;
    if (kind >= KindPlaybackRequest && kind <= KindPlayback2)
        return Rights::kPlayback;
    if (kind == KindStatus)
        return Rights::kStatus;
    if (kind == KindLog)
        return Rights::kLog;
    if (kind >= KindMapRequest && kind <= KindMap5)
        return Rights::kMap;
    if (kind == KindDecoderRequest || kind == KindDecoder)
        return Rights::kDecoder;
    return 0;
}

// With local set, looks through this widget's own tabs; otherwise the container answers for the
// whole program. Without a container that count is 0.
int TabWidget::countDispPanels(int kind, bool local) const
{
    if (!local) {
        if (!m_container)
            return 0;
        // The kind travels as a number inside the pointer argument; it is not an address.
        return m_container->containerCallback(0, 2, reinterpret_cast<void *>(qintptr(kind)), 0);
    }
    int n = 0;
    for (int i = 0; i < count(); ++i) {
        if (DispPanel *panel = dispPanelAt(i); panel && isCountedKind(kind, panel->getPanelKind()))
            ++n;
    }
    return n;
}

// Settles on a kind, then builds the panel. The result is a child of this widget but not yet a
// tab, and null means an unknown kind or a reached limit. A playback request with kind 5 open
// gives 6, and with both open it shows the message. Explicit kind 11 is refused when 11 is already
// open or when five maps are.
DispPanel *TabWidget::createDispPanel(int kind)
{
    const KindGroup *g = groupOf(kind);
    if (!g)
        return nullptr;
    const int requestedCount = countDispPanels(kind, false);
    const QString message = tr(g->message);
    if (kind == KindLiveRequest && requestedCount >= g->limit) {
        showMessage(message);
        return nullptr;
    }
    int chosen = kind;
    if (kind == g->request && g->first != g->last) {
        chosen = -1;
        // Takes the lowest free number, so closing "Map2" while "Map3" stays open makes the next
        // map "Map2" again.
        for (int k = g->first; k <= g->last && chosen < 0; ++k) {
            if (countDispPanels(k, false) == 0)
                chosen = k;
        }
        if (chosen < 0) {
            if (kind != KindLiveRequest)
                showMessage(message);
            return nullptr;
        }
    } else {
        if (kind == g->request)
            chosen = g->first;
        // An explicit kind is refused while a panel of that kind is open
        // anywhere, and while its group is full.
        const int own = kind == g->request ? countDispPanels(chosen, false) : requestedCount;
        if (own != 0 || countDispPanels(g->request, false) >= g->limit) {
            showMessage(message);
            return nullptr;
        }
    }

    // count() is the index the panel gets if it is appended; renumber corrects it later.
    DispPanel *panel = g->make(QGlobalConfig::instance(), this, m_container, m_frameCallback,
                               count());
    panel->setPanelName(tabNameOf(*g, chosen));
    // Sends the panel's drag and drop events through eventFilter first.
    panel->installEventFilter(this);
    panel->setPanelKind(chosen);
    return panel;
}

// Maps the button to itself rather than to an index, because indexes shift when tabs are moved or
// closed. A click runs through the mapper to slotTabCloseRequested, which looks for the tab that
// holds this button.
QWidget *TabWidget::makeCloseButton()
{
    auto *button = new UI::PsButton(this, 0, QStringLiteral("Main min Button"));
    GUI_SKIN::CSkinEntry *skin = m_container ? m_container->skin() : nullptr;
    if (const GUI_SKIN::BUTTONIMG *image =
            skin ? skin->get_button_image(GUI_SKIN::kButtonTabClose) : nullptr)
        button->setStatePixmaps(image->normal, image->hover, image->pressed, image->fifth,
                                image->disabled, kCloseButtonFrames);
    button->setToolTip(tr("tab close"), kCloseToolTipMs);
    connect(button, SIGNAL(clicked()), m_closeMapper, SLOT(map()));
    m_closeMapper->setMapping(button, button);
    return button;
}

// Creates a panel and appends it as the current tab; returns null when createDispPanel refuses.
DispPanel *TabWidget::addDispPanel(int kind)
{
    DispPanel *panel = createDispPanel(kind);
    if (!panel)
        return nullptr;
    {
        QMutexLocker locker(&m_mutex);
        panel->setMainPanel(m_mainPanel);
    }
    // Not every panel class needs to have this signal, so the class is asked at run time before
    // the connection is made by name.
    if (panel->metaObject()->indexOfSignal("signalChangeLiveClose()") >= 0)
        connect(panel, SIGNAL(signalChangeLiveClose()), this, SLOT(slotClosedDisplay()));
    const int index = addTab(panel, panel->getPanelName());
    QWidget *button = makeCloseButton();
    m_tabBar->setTabButton(index, QTabBar::RightSide, button);
    // Runs after setTabButton, so that the new button shows and those of the other tabs are
    // hidden.
    m_tabBar->updateTabButtons();
    panel->setCloseButton(button);
    setCurrentIndex(index);
    renumber();
    // The bar may have been hidden while a single tab was left.
    if (count() > 1)
        m_tabBar->show();
    return panel;
}

// Takes in a panel that already exists, from this widget or another one, and makes it the current
// tab. It goes in at the tab under the cursor, or at the end when the cursor is over none.
DispPanel *TabWidget::insertDispPanel(DispPanel *panel)
{
    if (!panel)
        return nullptr;
    {
        QMutexLocker locker(&m_mutex);
        // Leaving the old stack removes the old tab; its close button goes with it.
        if (QWidget *oldButton = panel->closeButton())
            m_closeMapper->removeMappings(oldButton);
        // The new parent is temporary; insertTab or addTab moves the panel into this widget's
        // stack.
        panel->setParent(m_mainPanel ? static_cast<QWidget *>(m_mainPanel) : this);
    }
    // Looked up after the old tab has gone, so the index fits the bar as it now stands. When A of
    // A, B, C is moved, the bar holds B, C; a cursor over C gives 1 and the order becomes B, A, C.
    const int at = m_tabBar->tabAtCursor();
    const int index = at >= 0 ? insertTab(at, panel, panel->getPanelName())
                              : addTab(panel, panel->getPanelName());
    {
        QMutexLocker locker(&m_mutex);
        panel->setFrameCallback(m_frameCallback);
        panel->setMainPanel(m_mainPanel);
    }
    // The old button belonged to the removed tab, so the panel needs a new one.
    QWidget *button = makeCloseButton();
    for (int i = index + 1; i < count(); ++i) {
        if (QWidget *same = m_tabBar->tabButton(i, QTabBar::RightSide))
            m_tabBar->setTabButton(i, QTabBar::RightSide, same);
    }
    m_tabBar->setTabButton(index, QTabBar::RightSide, button);
    m_tabBar->updateTabButtons();
    panel->setCloseButton(button);
    setCurrentIndex(index);
    renumber();
    return panel;
}

// Takes the first tab until none is left. removeTab only detaches the page, so the page is deleted
// separately.
void TabWidget::closeAllDispPanels()
{
    while (count() > 0) {
        QWidget *page = widget(0);
        if (QWidget *button = m_tabBar->tabButton(0, QTabBar::RightSide))
            m_closeMapper->removeMappings(button);
        removeTab(0);
        delete page;
        qCDebug(lcShell) << "closeAllDispPanels: remaining" << count();
    }
    clear();
}

DispPanel *TabWidget::currentDispPanel() const
{
    return qobject_cast<DispPanel *>(currentWidget());
}

// Null for an empty widget, an index out of range or a page that is not a DispPanel; callers rely
// on this instead of checking the index.
DispPanel *TabWidget::dispPanelAt(int index) const
{
    if (count() == 0)
        return nullptr;
    return qobject_cast<DispPanel *>(widget(index));
}

DispList TabWidget::getDispPanelList() const
{
    DispList list;
    for (int i = 0; i < count(); ++i) {
        if (DispPanel *panel = dispPanelAt(i))
            list << panel;
    }
    return list;
}

// Looks for the exact stored kind, so a request number finds no tab.
int TabWidget::indexOfKind(int kind) const
{
    for (int i = 0; i < count(); ++i) {
        if (DispPanel *panel = dispPanelAt(i); panel && panel->getPanelKind() == kind)
            return i;
    }
    return -1;
}

void TabWidget::setMainPanel(ORVALITEV2::MainPanel *panel)
{
    QMutexLocker locker(&m_mutex);
    m_mainPanel = panel;
}

ORVALITEV2::MainPanel *TabWidget::getMainPanel() const
{
    QMutexLocker locker(&m_mutex);
    return m_mainPanel;
}

void TabWidget::setFullScreenMode(bool on)
{
    if (DispPanel *panel = currentDispPanel())
        panel->setControlsHidden(on);
    // When full screen ends, the bar returns only if there are several tabs or the widget is
    // embedded.
    m_tabBar->setVisible(!on && (count() > 1 || m_embedded));
}

void TabWidget::setTabBarHidden(bool hidden)
{
    m_tabBar->setHidden(hidden);
}

void TabWidget::renumber()
{
    for (int i = 0; i < count(); ++i) {
        if (DispPanel *panel = dispPanelAt(i))
            panel->setTabIndex(i);
    }
}

// Removes the tab and deletes its panel. Callers check the index and run afterCloseLeavesOne
// themselves.
void TabWidget::removeTabAt(int index)
{
    // Fetched before the removal, after which the index belongs to the next tab.
    DispPanel *panel = dispPanelAt(index);
    if (QWidget *button = m_tabBar->tabButton(index, QTabBar::RightSide))
        m_closeMapper->removeMappings(button);
    removeTab(index);
    // Closing tab 2 makes tab 1 current. For tab 0 the argument is -1, which Qt ignores, so the
    // current tab stays as removeTab left it.
    setCurrentIndex(index - 1);
    if (panel) {
        panel->hide();
        delete panel;
    }
}

// Follows a close. With one tab left, the bar is hidden unless this widget belongs to the viewer's
// first main panel; without a viewer, m_embedded decides instead. The remaining tab's name is then
// sent out.
void TabWidget::afterCloseLeavesOne()
{
    renumber();
    if (count() != 1)
        return;
    {
        QMutexLocker locker(&m_mutex);
        ORVALITEV2::MainPanel *first = nullptr;
        if (Ovviewer::hasInstance()) {
            const QList<ORVALITEV2::MainPanel *> panels = Ovviewer::instance()->getMainPanels();
            first = panels.isEmpty() ? nullptr : panels.first();
        }
        const bool mainWindowPanel = Ovviewer::hasInstance() ? m_mainPanel == first : m_embedded;
        if (!mainWindowPanel)
            m_tabBar->hide();
    }
    if (DispPanel *remaining = dispPanelAt(0))
        emit signalFirstTabName(remaining->getPanelName());
}

void TabWidget::slotTabCloseRequestedidx(int index)
{
    // The last tab cannot be closed this way, and an index of -1 from a click beside the tabs is
    // dropped here.
    if (count() <= 1 || index < 0 || index >= count())
        return;
    if (!m_tabBar->tabButton(index, QTabBar::RightSide))
        return;
    removeTabAt(index);
    afterCloseLeavesOne();
}

void TabWidget::slotTabCloseRequested(QWidget *button)
{
    if (count() <= 1 || !button)
        return;
    // After a removal i stays put, because the next tab has moved into that position. The count is
    // checked on each pass so that one tab remains.
    for (int i = 0; i < count() && count() > 1;) {
        if (m_tabBar->tabButton(i, QTabBar::RightSide) == button)
            removeTabAt(i);
        else
            ++i;
    }
    afterCloseLeavesOne();
}

void TabWidget::slotCurrentChanged(int)
{
    m_tabBar->updateTabButtons();
}

// Takes the panel out of this widget without deleting it and passes it on through
// tabAttachRequested.
void TabWidget::slotTabDetachRequested(int index)
{
    qCDebug(lcShell, "slotTabDetachRequested : %d", index);
    // The request was queued, so the tabs may have changed since the mouse was released.
    if (index < 0 || index >= count())
        return;
    if (QWidget *button = m_tabBar->tabButton(index, QTabBar::RightSide))
        m_closeMapper->removeMappings(button);
    DispPanel *panel = dispPanelAt(index);
    removeTab(index);
    renumber();
    // Read before the signal goes out, because its receivers may rewire the layout buttons. A
    // panel that was being edited gets the buttons back in its new place.
    const bool wasEditing =
        panel && m_tabBar->layoutButtonsConnected() && m_tabBar->layoutPanel() == panel;
    if (!panel)
        return;
    emit tabAttachRequested(index, panel);
    if (wasEditing && Ovviewer::hasInstance())
        Ovviewer::setLayoutButtonsOwner(panel);
}

void TabWidget::slotTabDetachAllRequested()
{
    qCDebug(lcShell, "slotTabDetachAllRequested");
    // Collected before the loop, since the removals empty the widget and the signal needs all the
    // panels in tab order.
    const DispList list = getDispPanelList();
    while (count() > 0 && dispPanelAt(0)) {
        if (QWidget *button = m_tabBar->tabButton(0, QTabBar::RightSide))
            m_closeMapper->removeMappings(button);
        removeTab(0);
    }
    DispPanel *editing = m_tabBar->layoutButtonsConnected() ? m_tabBar->layoutPanel() : nullptr;
    renumber();
    emit tabAttachAllRequested(list);
    if (editing && Ovviewer::hasInstance())
        Ovviewer::setLayoutButtonsOwner(editing);
}

// Handles a drop inside the bar by taking the panel out and inserting it again at the cursor.
void TabWidget::slotMoveTabPanel(int idx)
{
    if (DispPanel *panel = dispPanelAt(idx); panel && idx < count())
        insertDispPanel(panel);
}

// Runs when a panel emits signalChangeLiveClose, and acts only if the bar holds at most one tab.
// The first right in the list that the user holds picks the display: with just the playback and
// map rights, playback is added. With none of them nothing is added.
void TabWidget::slotClosedDisplay()
{
    if (m_tabBar->count() > 1)
        return;
    QGlobalConfig *hub = QGlobalConfig::instance();
    // A user with live rights gets a status display here, on purpose.
    const struct {
        quint64 right;
        int kind;
    } rules[] = {{Rights::kLive, KindStatus},    {Rights::kPlayback, KindPlaybackRequest},
                 {Rights::kStatus, KindStatus}, {Rights::kLog, KindLog},
                 {Rights::kMap, KindMapRequest}};
    for (const auto &rule : rules) {
        if (hub->loginUserHolds(rule.right)) {
            addDispPanel(rule.kind);
            return;
        }
    }
}

// Rebuilds the menu for each click from the user's rights. With tabs present it opens over the bar
// only; an empty widget offers it anywhere.
void TabWidget::contextMenuEvent(QContextMenuEvent *event)
{
    m_menu->clear();
    const QRect barRect = m_tabBar->geometry();
    if (!barRect.contains(event->pos()) && m_tabBar->count() >= 1)
        return;
    // The event position is relative to this widget, while tabAt expects coordinates of the bar.
    const int tab = m_tabBar->tabAt(m_tabBar->mapFrom(this, event->pos()));
    if (tab >= 0 && tab < m_tabBar->count()) {
        m_menu->addAction(m_actions[ActCloseDisplay]);
        m_menu->addSeparator();
    }
    // Same order as the "Add" actions: entry i here guards action ActAddLive + i.
    const quint64 bits[] = {Rights::kLive, Rights::kPlayback, Rights::kStatus, Rights::kLog,
                            Rights::kMap,  Rights::kEvent,    Rights::kDecoder};
    QGlobalConfig *hub = QGlobalConfig::instance();
    for (int i = 0; i < 7; ++i) {
        if (hub->loginUserHolds(bits[i]))
            m_menu->addAction(m_actions[ActAddLive + i]);
    }
    m_menu->move(event->globalPos());
    // Kept for slotActCloseDisplay, which runs later and has to find the tab that was clicked, not
    // the current one.
    m_menu->setProperty("mouseRightClickPos", event->pos());
    m_menu->show();
}

void TabWidget::slotActCloseDisplay()
{
    const QPoint pos = m_menu->property("mouseRightClickPos").toPoint();
    // Goes through the same signal as Qt's own close request, so slotTabCloseRequestedidx applies
    // its checks.
    emit tabCloseRequested(m_tabBar->tabAt(m_tabBar->mapFrom(this, pos)));
}

// These slots ignore the result, as createDispPanel deals with a reached limit itself.
void TabWidget::slotActAddDisplay() { addDispPanel(KindLiveRequest); }
void TabWidget::slotActAddPalyback() { addDispPanel(KindPlaybackRequest); }
void TabWidget::slotActAddStatus() { addDispPanel(KindStatus); }
void TabWidget::slotActAddLog() { addDispPanel(KindLog); }
void TabWidget::slotActAddMap() { addDispPanel(KindMapRequest); }
void TabWidget::slotActAddEvent() { addDispPanel(KindEvent); }
void TabWidget::slotActAddDecoderControl() { addDispPanel(KindDecoderRequest); }

// Accepts drags entering a panel on the panel's behalf. A drop without a source comes from another
// program and is refused before the panel sees it; other drops go on to the panel.
bool TabWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (qobject_cast<DispPanel *>(watched)) {
        if (event->type() == QEvent::DragEnter) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::Drop && !static_cast<QDropEvent *>(event)->source()) {
            static_cast<QDropEvent *>(event)->ignore();
            return true;
        }
    }
    return QTabWidget::eventFilter(watched, event);
}

void TabWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        for (int i = 0; i < count(); ++i) {
            for (QLabel *label : widget(i)->findChildren<QLabel *>()) {
                // The label's present text serves as the lookup key. translate() returns a text
                // without a translation unchanged, so labels with other content keep it.
                if (!label->text().isEmpty())
                    label->setText(QCoreApplication::translate("TabWidget",
                                                               label->text().toUtf8().constData()));
            }
        }
    }
    QTabWidget::changeEvent(event);
}

// Fills the whole area with the skin's ground colour and leaves out the base class painting.
void TabWidget::paintEvent(QPaintEvent *)
{
    m_paintRect = rect();
    QPainter painter(this);
    painter.fillRect(m_paintRect, m_background);
}
