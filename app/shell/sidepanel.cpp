/*
 * Builds the side column and wires its search bar to the views below it. The panel's constructor
 * calls build(), which takes the skin from the container, creates the search bar, tool box and
 * bottom strip, and has buildSections() fill the tool box through addSection() and
 * addTreeSection(). Search text and the edit button's state then travel by signal from the search
 * bar to the five trees and the event list. Login changes arrive from QGlobalConfig and either set
 * the visibility of the discovery button or close the open sections. A missing skin or button is
 * tolerated along the way.
 */
#include "sidepanel.h"

#include "mainpanel.h"

#include <config/globalconfig.h>
#include <panels/vkeventlistview.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <trees/vkdectreeview.h>
#include <trees/vkdevicetreeview.h>
#include <trees/vkfavoritetreeview.h>
#include <trees/vkgrouptreeview.h>
#include <trees/vkmaptreeview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivorasearch.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>
#include <widgets/vklabel.h>
#include <widgets/vktoolbox.h>
#include <widgets/vktoolboxheader.h>
#include <widgets/widgetfactory.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace UI {

namespace {
constexpr int kToolTipMs = 3000;
// Qt's own upper limit for a widget dimension, (1 << 24) - 1; set as a maximum width it means no
// limit.
constexpr int kMaximumSize = 16777215;

// Frame n of a button image: normal, pressed, hover, disabled, fifth.
QPixmap *frame(GUI_SKIN::BUTTONIMG *image, int n)
{
    // A null image yields a null pixmap, so callers can pass on the result of a failed skin lookup
    // without testing it first.
    if (!image)
        return nullptr;
    switch (n) {
    case 0: return image->normal;
    case 1: return image->pressed;
    case 2: return image->hover;
    case 3: return image->disabled;
    // Index 4 lands here, as does a number outside 0 to 3.
    default: return image->fifth;
    }
}

// The object name is a fixed literal while the tool tip is translated, so code that looks the
// button up by name does not depend on the language. Returns null if no button could be created;
// addSection() then adds none to the header.
QIvoraButton *headerButton(quint32 image, const QString &name, const QString &toolTip,
                           QWidget *parent)
{
    QIvoraButton *button = createButton(8, 22, 22, QString(), image, kImageButton, parent);
    if (!button)
        return nullptr;
    button->setObjectName(name);
    button->setToolTip(toolTip, kToolTipMs);
    return button;
}
} // namespace

QVkSidePanelSearch::QVkSidePanelSearch(QWidget *parent, OvContainer *container)
    : PixmapWidget(parent, QString()), m_windowContainer(container)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without a container m_skinObject stays null, and the colour and size helpers below are
    // called with that null.
    if (!m_skinObject && m_windowContainer)
        m_skinObject = m_windowContainer->skin();
    const QColor normal = defineColor(m_skinObject, GUI_SKIN::kColorGround);
    setBackgroundColors(normal, normal, defineColor(m_skinObject, GUI_SKIN::kColorPanel), normal,
                        normal);
    setBorderColors(QColor(), QColor(), QColor(), QColor(), QColor());
    setBorderWidth(1);

    m_searchLayout = new QHBoxLayout(this);
    m_searchLayout->setSpacing(0);
    m_searchLayout->setContentsMargins(0, 0, 0, 0);
    m_searchWidget = createSearchWidget(0, tr("Search"), this);

    m_editArea = new QWidget(this);
    // The fixed policy holds the edit area at its size hint, which leaves the spare width of the
    // row to the search field.
    m_editArea->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_editLayout = new QHBoxLayout(m_editArea);
    m_editLayout->setSpacing(0);
    m_editLayout->setContentsMargins(0, 0, 0, 0);
    m_editLayout->addWidget(createVLine(defineColor(m_skinObject, GUI_SKIN::kColorDeep), 1));
    m_editButton = createButton(5, 30, 42, QString(), GUI_SKIN::kButtonEdit, kImageButton, this);
    if (m_editButton) {
        m_editButton->setToolTip(tr("Edit"), kToolTipMs);
        m_editLayout->addWidget(m_editButton);
    }

    if (m_searchWidget)
        m_searchLayout->addWidget(m_searchWidget);
    m_searchLayout->addWidget(m_editArea);

    if (m_searchWidget) {
        // Signal-to-signal connections pass the event on to whoever listens to this bar, so the
        // views need not know the inner search widget. Direct connections run in the order they
        // were made: the views hear of a new text before the bar restyles its own button.
        connect(m_searchWidget, &QIvoraSearch::sigTextChanged, this,
                &QVkSidePanelSearch::signalSearchTextChanged);
        connect(m_searchWidget, &QIvoraSearch::sigTextChanged, this,
                &QVkSidePanelSearch::slotTextChanged);
        connect(m_searchWidget, &QIvoraSearch::sigBtnClicked, this,
                &QVkSidePanelSearch::signalBtnSearchClicked);
    }
    if (m_editButton)
        connect(m_editButton, &QIvoraButton::signalSelectChange, this,
                &QVkSidePanelSearch::signalEditBtnSelChange);

    // Equal minimum and maximum fix the height to the skin's value, while the width may grow
    // freely.
    const int height = skinSize(m_skinObject, GUI_SKIN::kSizeSearchHeight);
    setMinimumHeight(height);
    setMaximumHeight(height);
    setMaximumWidth(kMaximumSize);
}

QVkSidePanelSearch::~QVkSidePanelSearch() = default;

// Swaps the first of the five state pixmaps according to the text and passes the other four
// unchanged. An empty text puts image->pressed (frame 1) in that place; a text such as "cam" puts
// image->normal (frame 0) there. The fifth frame serves two of the states.
void QVkSidePanelSearch::slotTextChanged(const QString &text)
{
    if (!m_skinObject || !m_searchWidget)
        return;
    // The cast gives null if the search widget has no button or one of another class; the check
    // below then leaves the look as it was.
    auto *button = qobject_cast<QIvoraButton *>(m_searchWidget->button());
    GUI_SKIN::BUTTONIMG *image = m_skinObject->get_button_image(GUI_SKIN::kButtonSideSearch);
    if (!button || !image)
        return;
    button->setStatePixmaps(frame(image, text.isEmpty() ? 1 : 0), frame(image, 2),
                            frame(image, 4), frame(image, 4), frame(image, 3));
    button->update();
}

QVkSidePanel::QVkSidePanel(QWidget *parent, OvContainer *container, const QString &name,
                           ORVALITEV2::MainPanel *owner)
    : PixmapWidget(parent, name), m_windowContainer(container), m_ownerPanel(owner)
{
    setObjectName(name);
    setAttribute(Qt::WA_TranslucentBackground);
    // Must come before the width is set: build() fetches m_skinObject, from which skinSize() takes
    // the minimum width.
    build();
    setMinimumWidth(skinSize(m_skinObject, GUI_SKIN::kSizeSidePanelWidth));
    setMaximumWidth(kMaximumSize);
}

QVkSidePanel::~QVkSidePanel() = default;

// Creates the child widgets first, then the sections, and last the layouts' contents, so that the
// members used by buildSections() exist when it runs.
void QVkSidePanel::build()
{
    if (!m_skinObject && m_windowContainer)
        m_skinObject = m_windowContainer->skin();
    setBackgroundColor(defineColor(m_skinObject, GUI_SKIN::kColorGround));
    // The top pixel row stays clear; no border is drawn.
    setImageMargins(0, 1, 0, 0);

    // Both layouts start without a parent; the setLayout() calls further down hand them to
    // m_contentWidget and to the panel, which then own them.
    m_mainLayout = new QHBoxLayout;
    m_contentLayout = new QVBoxLayout;
    m_contentWidget = new QWidget(this);
    m_toolBox = new QVkToolBox(this);
    m_bottomStrip = new QWidget(this);
    m_bottomStrip->setFixedHeight(skinSize(m_skinObject, GUI_SKIN::kSizeSideBottom));
    m_bottomStrip->setMinimumWidth(skinSize(m_skinObject, GUI_SKIN::kSizeSidePanelWidth));
    m_searchBar = new QVkSidePanelSearch(this, m_windowContainer);

    setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);

    m_searchBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Of the three widgets given a policy here, the tool box is the one that expands vertically,
    // so it takes the height left over by the search bar and the bottom strip.
    m_toolBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_bottomStrip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Needs m_toolBox and m_searchBar: the sections are added to the first and their views
    // connected to the second.
    buildSections();

    m_contentLayout->addWidget(m_searchBar);
    // The line is created without a parent; it becomes a child of m_contentWidget once the layout
    // is installed there.
    m_contentLayout->addWidget(createHLine(defineColor(m_skinObject, GUI_SKIN::kColorDeep), 1));
    m_contentLayout->addWidget(m_toolBox);
    m_contentLayout->addWidget(m_bottomStrip);
    m_contentWidget->setLayout(m_contentLayout);

    m_mainLayout->addWidget(m_contentWidget);
    m_mainLayout->addWidget(createVLine(defineColor(m_skinObject, GUI_SKIN::kColorLine), 1));
    setLayout(m_mainLayout);

    // With the panel as receiver, Qt drops the connection when the panel is destroyed, although
    // the hub may live on.
    connect(QGlobalConfig::instance(), &QGlobalConfig::ChangeLogginStatus, this,
            &QVkSidePanel::slotChangeLoginStatus);
}

// Fills the header with icon, count, title and an optional button, in that order, then joins it
// with its view in a new tool box item. The header must not be null; the button may be.
QVkToolBoxItem *QVkSidePanel::addSection(QVkToolBoxHeader *header, QWidget *view,
                                         quint32 iconImage, const QString &title, int count,
                                         QWidget *button)
{
    GUI_SKIN::BUTTONIMG *icon = m_skinObject ? m_skinObject->get_button_image(iconImage) : nullptr;
    header->setIcon(frame(icon, 0), frame(icon, 4));

    // A count of 0 gives an empty label instead of "0", whereas 12 gives "12". The label is added
    // in both cases, so the title stays the second one.
    auto *countLabel = new QVkLabel(count == 0 ? QString() : QString::number(count));
    countLabel->setLabelName(QStringLiteral("volumeLabel"));
    // Mouse events pass through both labels to the header beneath, so a press on the text counts
    // as a press on the header.
    countLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    countLabel->setTextColor(textColor(m_skinObject, GUI_SKIN::kTextSectionCount));
    // Without a skin or this font the label keeps its default font.
    if (QFont *font = m_skinObject ? m_skinObject->get_font(GUI_SKIN::kFontSmall) : nullptr)
        countLabel->setFont(*font);
    header->addLabel(countLabel);

    auto *titleLabel = new QVkLabel(title);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleLabel->setTextColor(textColor(m_skinObject, GUI_SKIN::kTextSection));
    titleLabel->setHoverTextColor(textColor(m_skinObject, GUI_SKIN::kTextSectionHover));
    titleLabel->setSelectedTextColor(textColor(m_skinObject, GUI_SKIN::kTextSectionSelected));
    if (QFont *font = m_skinObject ? m_skinObject->get_font(GUI_SKIN::kFontBody) : nullptr)
        titleLabel->setFont(*font);
    header->addLabel(titleLabel);
    if (button)
        header->addButton(button);

    auto *item = new QVkToolBoxItem(header, view, m_toolBox);
    // Sections start closed; slotChangeLoginStatus() relies on the same state to tell which ones
    // need closing at logout.
    item->setContentsVisible(false);
    m_toolBox->addItem(item);
    return item;
}

// Wraps addSection() for views that can report an item count. The count is read once, at the time
// of the call, and gives the label its initial text.
QVkToolBoxItem *QVkSidePanel::addTreeSection(QVkToolBoxHeader *header, VkSectionTreeView *tree,
                                             quint32 iconImage, const QString &title,
                                             QWidget *button, bool headerClicks)
{
    QVkToolBoxItem *item = addSection(header, tree, iconImage, title, tree->itemCount(), button);
    // clicked is overloaded in the header; qOverload picks the variant that carries a string,
    // which is what the tree's slot receives.
    if (headerClicks)
        connect(header, qOverload<QString>(&QVkToolBoxHeader::clicked), tree,
                &VkSectionTreeView::slotHeaderButtonClicked);
    tree->setOpacity(m_look.opacity);
    return item;
}

// Creates a header and a view for each of the six sections and adds them in the order devices,
// group, map, favourite, event, decoder. The search bar is connected at the end, when the views
// exist.
void QVkSidePanel::buildSections()
{
    // True for the panel whose owner has UID 0; a panel without an owner counts as not first.
    const bool firstPanel = m_ownerPanel && m_ownerPanel->getUID() == 0;
    const double opacity = m_look.opacity;
    QGlobalConfig *hub = QGlobalConfig::instance();

    // Devices: the tree gets its header only once the header holds the
    // "Smart Discovery" button, which the tree looks up when it receives it.
    m_deviceHeader = new QVkToolBoxHeader(this, m_windowContainer, false);
    m_deviceTreeView = new VkDeviceTreeView(this, m_windowContainer, firstPanel, hub, hub, hub);
    m_deviceItem = addTreeSection(m_deviceHeader, m_deviceTreeView, GUI_SKIN::kIconSectionDevice,
                                  tr("Devices"),
                                  headerButton(GUI_SKIN::kButtonDiscovery,
                                               QStringLiteral("Smart Discovery"),
                                               tr("Smart Discovery"), m_deviceHeader),
                                  true);
    m_deviceTreeView->setToolBoxHeader(m_deviceHeader);

    m_groupHeader = new QVkToolBoxHeader(this, m_windowContainer, false);
    m_groupTreeView = new VkGroupTreeView(this, m_windowContainer, hub, hub, hub);
    m_groupTreeView->setToolBoxHeader(m_groupHeader);
    m_groupItem = addTreeSection(m_groupHeader, m_groupTreeView, GUI_SKIN::kIconSectionGroup,
                                 tr("Group"), nullptr, true);

    m_mapHeader = new QVkToolBoxHeader(this, m_windowContainer, false);
    m_mapTreeView = new VkMapTreeView(this, m_windowContainer, hub, hub, hub);
    m_mapTreeView->setToolBoxHeader(m_mapHeader);
    // The map and favourite buttons share the object name "Add", so a lookup by name has to start
    // from the section's own header.
    m_mapItem = addTreeSection(m_mapHeader, m_mapTreeView, GUI_SKIN::kIconSectionMap, tr("Map"),
                               headerButton(GUI_SKIN::kButtonAdd, QStringLiteral("Add"), tr("Add"),
                                            m_mapHeader),
                               true);

    m_favoriteHeader = new QVkToolBoxHeader(this, m_windowContainer, false);
    m_favoriteTreeView = new VkFavoriteTreeView(this, m_windowContainer, hub, hub, hub);
    m_favoriteTreeView->setToolBoxHeader(m_favoriteHeader);
    m_favoriteItem = addTreeSection(m_favoriteHeader, m_favoriteTreeView,
                                    GUI_SKIN::kIconSectionFavorite, tr("Favorite"),
                                    headerButton(GUI_SKIN::kButtonAdd, QStringLiteral("Add"),
                                                 tr("Add Favorite"), m_favoriteHeader),
                                    true);

    // The event list only keeps its header: it shows no count.
    m_eventHeader = new QVkToolBoxHeader(this, m_windowContainer, false);
    m_eventListView = new VkEventListView(this, m_windowContainer, true, 1, {hub, hub, hub, hub});
    m_eventListView->setToolBoxHeader(m_eventHeader);
    // Goes through addSection() directly because the event view is a table and not a section tree.
    // Passing 0 leaves the count label empty, and the opacity that addTreeSection() would have set
    // is applied by hand below.
    m_eventItem = addSection(m_eventHeader, m_eventListView, GUI_SKIN::kIconSectionEvent,
                             tr("Event"), 0, nullptr);
    m_eventListView->setOpacity(opacity);

    m_decoderHeader = new QVkToolBoxHeader(this, m_windowContainer, false);
    m_decoderTreeView = new VkDECTreeView(this, m_windowContainer, hub, hub, hub);
    m_decoderTreeView->setToolBoxHeader(m_decoderHeader);
    // The last argument is false: clicks from this header are not connected to the tree, and the
    // header gets no button either.
    m_decoderItem = addTreeSection(m_decoderHeader, m_decoderTreeView,
                                   GUI_SKIN::kIconSectionDecoder, tr("Decoder"), nullptr, false);

    // The casts give the braced list a single element type, without which the loop would not
    // compile. Every tree gets the same search text and edit state, whether its section is open or
    // closed.
    for (QVkTreeView *view : {static_cast<QVkTreeView *>(m_deviceTreeView),
                              static_cast<QVkTreeView *>(m_groupTreeView),
                              static_cast<QVkTreeView *>(m_mapTreeView),
                              static_cast<QVkTreeView *>(m_favoriteTreeView),
                              static_cast<QVkTreeView *>(m_decoderTreeView)}) {
        connect(m_searchBar, &QVkSidePanelSearch::signalSearchTextChanged, view,
                &QVkTreeView::slotKeyboardSearch);
        connect(m_searchBar, &QVkSidePanelSearch::signalEditBtnSelChange, view,
                &QVkTreeView::slotlEditBtnSelChange);
    }
    // The table's filter slot is private: reached by name.
    connect(m_searchBar, SIGNAL(signalSearchTextChanged(QString)), m_eventListView,
            SLOT(slotKeyboardSearch(QString)));
    connect(m_searchBar, &QVkSidePanelSearch::signalEditBtnSelChange, m_eventListView,
            &QVkTableView::slotlEditBtnSelChange);
}

// Login sets the visibility of the discovery button and returns without touching the sections;
// logout leaves that button alone and closes what is open.
void QVkSidePanel::slotChangeLoginStatus(bool bLogin)
{
    if (bLogin) {
        QGlobalConfig *hub = QGlobalConfig::instance();
        const TySpUserInfo user = hub->loginUser();
        QWidget *discovery =
            m_deviceHeader ? m_deviceHeader->findItem(QStringLiteral("Smart Discovery")) : nullptr;
        // Without a record for the login the button stays hidden: only an
        // administrator may start a discovery.
        if (discovery)
            discovery->setVisible(user && user->permission_level == 0);
        return;
    }
    const QList<QPair<QVkToolBoxItem *, QVkToolBoxHeader *>> sections = {
        {m_deviceItem, m_deviceHeader}, {m_groupItem, m_groupHeader},
        {m_favoriteItem, m_favoriteHeader}, {m_eventItem, m_eventHeader},
        {m_mapItem, m_mapHeader}, {m_decoderItem, m_decoderHeader}};
    for (const auto &section : sections) {
        // Closed sections must be skipped, because a press toggles a section and would open them.
        if (!section.first || !section.second || !section.first->isContentsVisible())
            continue;
        // The same press a click gives, so the header and its section
        // change exactly as they would for the user.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        // sendEvent() delivers synchronously and does not take ownership, so the event can live on
        // the stack; each section has handled its press before the next one is looked at.
        QCoreApplication::sendEvent(section.second, &press);
    }
}

} // namespace UI
