/*
 * Builds a page with a live event list and, above it, a snap list that stays hidden until its
 * check box is ticked. Ticking shows the list and clicks the refresh button, whose slot copies the
 * live list's rows across. The full-screen button and the lists' own close signals lead to the
 * base panel's full-screen slots, while the hidden-controls state is handed down to both lists.
 * The widgets exist only after a build with a skin.
 */
#include "eventpanel.h"
#include "mainframecallback.h"
#include "vkeventlistview.h"

#include <config/globalconfig.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ovcontainer.h>
#include <widgets/pixmapwidget.h>
#include <widgets/psbutton.h>
#include <widgets/separatorwidget.h>
#include <widgets/skinholder.h>
#include <widgets/skinlook.h>
#include <widgets/widgetfactory.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ORVALITEV2 {

namespace {
constexpr int kFullScreenFrames = 5;
constexpr int kToolTipMs = 3000;
// All columns of the event list.
constexpr int kAllColumns = 0;
} // namespace

EventPanel::EventPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
                       MainFrame_callback *frameCallback, int tabIndex)
    : DispPanel(hub, parent, skinContext, frameCallback, tabIndex)
{
    setObjectName(QStringLiteral("EventPanel"));
    // During construction this call resolves to this class's own initUI, so the page is complete
    // when the constructor returns.
    initUI();
    // Queued, so the slot runs from the event loop after the hub's emit has returned, not inside
    // it.
    if (hub)
        connect(hub, &QGlobalConfig::signalPreferenceChange, this,
                &EventPanel::slotPreferenceChange, Qt::QueuedConnection);
}

EventPanel::~EventPanel() = default;

void EventPanel::initUI()
{
    QVBoxLayout *layout = nullptr;
    GUI_SKIN::CSkinEntry *skin = beginBuild(&layout);
    // Leaving here keeps the list and button pointers null, which setControlsHidden and
    // slotRefreshSnapList test before use. The build functions below use the skin without a test,
    // so they must come after this check.
    if (!skin)
        return;
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(buildEventArea());
    layout->addWidget(createHLine(UI::defineColor(skin, GUI_SKIN::kColorLine), 1));
    layout->addWidget(buildBottomBar());
}

// Stacks, from top to bottom, the header row, the snap container and the live list. The separator
// above the snap list lies inside its container, so it disappears together with the list.
QWidget *EventPanel::buildEventArea()
{
    GUI_SKIN::CSkinEntry *skin = this->skin();
    const QColor panelColor = UI::defineColor(skin, GUI_SKIN::kColorPanel);
    auto rule = [&](QWidget *parent) {
        auto *separator = new SeparatorWidget(parent, UI::defineColor(skin, GUI_SKIN::kColorDeep),
                                              UI::defineColor(skin, GUI_SKIN::kColorRaisedVeil40));
        separator->setFixedHeight(2);
        return separator;
    };

    auto *area = new UI::PixmapWidget(this);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    area->setBackgroundColor(panelColor);
    auto *areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(16, 16, 16, 0);
    areaLayout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_snapCheck = createCheckBox(1, tr("Snap List"), GUI_SKIN::kColorBright, area);
    header->addWidget(m_snapCheck);
    header->addStretch();
    auto *right = new QHBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setAlignment(Qt::AlignRight);
    m_refreshButton =
        createButton(0, 22, 22, QString(), GUI_SKIN::kButtonRefresh, kImageButton, area);
    right->addWidget(m_refreshButton);
    header->addLayout(right);
    areaLayout->addLayout(header);

    // The cast gives null when the skin holder is not an OvContainer, and both lists receive the
    // pointer as it is.
    auto *container = dynamic_cast<OvContainer *>(skinContext());
    m_snapContainer = new UI::PixmapWidget(area);
    m_snapContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_snapContainer->setBackgroundColor(panelColor);
    auto *snapLayout = new QVBoxLayout(m_snapContainer);
    snapLayout->setContentsMargins(0, 0, 0, 0);
    snapLayout->setSpacing(0);
    snapLayout->addSpacing(8);
    snapLayout->addWidget(rule(m_snapContainer));
    snapLayout->addSpacing(8);
    const UI::EventListHub lists{hub(), hub(), hub(), hub()};
    m_snapList = new UI::VkEventListView(m_snapContainer, container, false, kAllColumns, lists);
    snapLayout->addWidget(m_snapList);

    areaLayout->addWidget(m_snapContainer);
    areaLayout->addSpacing(8);
    areaLayout->addWidget(rule(area));
    areaLayout->addSpacing(8);
    m_liveList = new UI::VkEventListView(area, container, true, kAllColumns, lists);
    areaLayout->addWidget(m_liveList);

    connect(m_liveList, &UI::VkEventListView::signalCloseFullScreen, this,
            &EventPanel::slotCloseFullScreen);
    connect(m_snapList, &UI::VkEventListView::signalCloseFullScreen, this,
            &EventPanel::slotCloseFullScreen);
    connect(m_refreshButton, &QPushButton::clicked, this, &EventPanel::slotRefreshSnapList);
    connect(m_snapCheck, &QIvoraCheckBox::sigSelectChange, this, &EventPanel::slotSnapListChecked);
    // Both start hidden and are switched together by slotSnapListChecked; a refresh button without
    // its list would have no visible effect.
    m_snapContainer->hide();
    m_refreshButton->hide();
    return area;
}

// The left and centre layouts stay empty; the two stretches push the full-screen button to the
// right edge, 20 pixels in.
QWidget *EventPanel::buildBottomBar()
{
    GUI_SKIN::CSkinEntry *skin = this->skin();
    auto *bar = new UI::PixmapWidget(this);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->setBackgroundColor(UI::defineColor(skin, GUI_SKIN::kColorPanel));
    bar->setFixedHeight(skin->get_coordinate_size(GUI_SKIN::kSizeBottomBar));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignCenter);
    auto *left = new QHBoxLayout;
    left->setContentsMargins(20, 0, 0, 0);
    auto *centre = new QHBoxLayout;
    auto *right = new QHBoxLayout;
    right->setContentsMargins(0, 0, 20, 0);
    right->setAlignment(Qt::AlignRight);
    m_fullScreenButton = new UI::PsButton(bar, 0, QStringLiteral("Main Close Button"));
    // A skin without this image leaves the button without state pictures, but its tooltip and
    // click connection are still set.
    if (const GUI_SKIN::BUTTONIMG *image = skin->get_button_image(GUI_SKIN::kButtonFullScreen))
        m_fullScreenButton->setStatePixmaps(image->normal, image->hover, image->pressed,
                                            image->fifth, image->disabled, kFullScreenFrames);
    m_fullScreenButton->setToolTip(tr("Fullscreen"), kToolTipMs);
    right->addWidget(m_fullScreenButton);
    layout->addLayout(left);
    layout->addStretch();
    layout->addLayout(centre);
    layout->addStretch();
    layout->addLayout(right);
    connect(m_fullScreenButton, &QPushButton::clicked, this, &EventPanel::slotFullScreen);
    return bar;
}

void EventPanel::slotRefreshSnapList()
{
    if (m_snapList && m_liveList)
        m_snapList->copyRowsFrom(m_liveList->itemModel());
}

// Reached only through the check box, which is built along with the container and the button, so
// neither pointer is tested. Unticking merely hides them: the old rows stay in the snap list until
// the next ticking replaces them through the refresh click.
void EventPanel::slotSnapListChecked(bool checked)
{
    m_snapContainer->setVisible(checked);
    m_refreshButton->setVisible(checked);
    // Each showing starts from the live list's current rows.
    if (checked)
        m_refreshButton->click();
}

// The base keeps a private flag of its own under the same name, so both are set; otherwise
// areControlsHidden() would report an old value. The pointer tests let this be called on a page
// that was never built.
void EventPanel::setControlsHidden(bool hidden)
{
    DispPanel::setControlsHidden(hidden);
    m_controlsHidden = hidden;
    if (m_liveList)
        m_liveList->m_bFullScreen = hidden;
    if (m_snapList)
        m_snapList->m_bFullScreen = hidden;
    if (m_fullScreenButton)
        m_fullScreenButton->setVisible(!hidden);
}



} // namespace ORVALITEV2
