// The control strip of a display panel; the class comment is in the header.
#include "controlstrip.h"
#include "disppanel.h"
#include "volumepopups.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/pixmapwidget.h>
#include <widgets/widgetfactory.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QSignalMapper>
#include <QSpacerItem>

namespace ORVALITEV2 {

namespace {

// One row per button. The tooltip is the source text, which build() sends through text() for
// translation when it makes the button.
struct StripButton {
    quint32 image;
    int id;
    const char *tooltip;
};
// QT_TRANSLATE_NOOP only marks a string for extraction under the LivePanel context. The lookup
// uses m_context, and translate() gives back the source text when that context has no entry.
const StripButton kLeftButtons[] = {
    {GUI_SKIN::kButtonMic, ControlStripController::kMicVolume, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Mic Volume")},
    {GUI_SKIN::kButtonSpeaker, ControlStripController::kSpeakerVolume,
     QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Audio Volume")},
    {GUI_SKIN::kButtonSnapshot, ControlStripController::kSnapshot, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Snapshot")},
    {GUI_SKIN::kButtonEventSpot, ControlStripController::kEventSpot, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Event Spot")},
};
const StripButton kRightButtons[] = {
    {GUI_SKIN::kButtonLayout, ControlStripController::kLayout, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Layout")},
    {GUI_SKIN::kButtonFullScreen, ControlStripController::kFullscreen, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Fullscreen")},
    {GUI_SKIN::kButtonDisconnectAll, ControlStripController::kDisconnectAll, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Disconnect All")},
};

QHBoxLayout *group()
{
    auto *layout = new QHBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

ControlStripController::ControlStripController(DispPanel *panel, ControlStripHost *host, const char *context)
    : m_panel(panel), m_host(host), m_context(context)
{
}

ControlStripController::~ControlStripController()
{
    delete m_micPopup;
    delete m_speakerPopup;
}

QString ControlStripController::text(const char *source) const
{
    return QCoreApplication::translate(m_context, source);
}

int ControlStripController::currentPage() const
{
    return m_pageNavi ? m_pageNavi->currentPage() : 0;
}

void ControlStripController::setCurrentPage(int page)
{
    if (m_pageNavi)
        m_pageNavi->setCurrentPage(page);
}

// Ids outside 0 to 6 give null, so the navigator ids 7 and 9 never index the array. A button that
// build() has not made yet is null as well, which callers have to check.
QIvoraButton *ControlStripController::button(int id) const
{
    return id >= 0 && id < kButtonCount ? m_buttons[size_t(id)] : nullptr;
}

// Every button reports through one mapper, which turns its plain click into clicked(id). Nothing
// is carried out here: wireStripAndRequests() passes that signal through the panel and back to
// slotClickMenuButtons().
bool ControlStripController::build(UI::PixmapWidget *strip)
{
    m_strip = strip;
    auto *mapper = new QSignalMapper(m_panel);
    connect(mapper, SIGNAL(mapped(int)), this, SIGNAL(clicked(int)));
    // Taking the table by const auto & keeps its array type, so one loop serves the four left rows
    // and the three right ones. A pointer parameter would lose the length.
    auto makeGroup = [&](const auto &buttons, QHBoxLayout *into) {
        for (const StripButton &b : buttons) {
            QIvoraButton *button =
                createButton(0, kButtonWidth, kButtonHeight, QString(), b.image, kImageButton, strip);
            if (!button)
                return false;
            button->setToolTip(text(b.tooltip), kTooltipMs);
            // The property records the image last asked for; setButtonImage() keeps it up to date.
            button->setProperty("skinImage", b.image);
            connect(button, SIGNAL(clicked()), mapper, SLOT(map()));
            mapper->setMapping(button, b.id);
            m_buttons[size_t(b.id)] = button;
            into->addWidget(button);
        }
        return true;
    };
    QHBoxLayout *left = group();
    QHBoxLayout *right = group();
    // Passing strip installs this layout on it at once, but the groups join it only after both
    // sets of buttons have been made.
    auto *layout = new QHBoxLayout(strip);
    if (!makeGroup(kLeftButtons, left))
        return false;

    QHBoxLayout *middle = group();
    m_pageNavi = new QIvoraPageNavi(strip);
    // A navigator button that is missing or of another class simply goes without a tooltip.
    if (auto *prev = qobject_cast<QIvoraButton *>(m_pageNavi->prevButton()))
        prev->setToolTip(text(QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Prev Page")), kTooltipMs);
    if (auto *next = qobject_cast<QIvoraButton *>(m_pageNavi->nextButton()))
        next->setToolTip(text(QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Next Page")), kTooltipMs);
    // The two click signals tell the host that the page was turned, while the page update signal
    // hands the new page number to the surface.
    connect(m_pageNavi, &QIvoraPageNavi::sigClickedPrevBtn, this, &ControlStripController::slotPageTurned);
    connect(m_pageNavi, &QIvoraPageNavi::sigClickedNextBtn, this, &ControlStripController::slotPageTurned);
    connect(m_pageNavi, &QIvoraPageNavi::sigCurPageUpdate, this, &ControlStripController::slotUpdateCurrentPage);
    middle->addWidget(m_pageNavi);

    if (!makeGroup(kRightButtons, right))
        return false;

    layout->addLayout(left);
    // The expanding spacer takes all the spare width, which keeps the left group at the left edge
    // and pushes the navigator and the right group to the other side, 18 pixels apart.
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(middle);
    layout->addItem(new QSpacerItem(18, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
    layout->addLayout(right);
    layout->setSpacing(0);
    // Fixed, whatever the skin's strip margin says.
    layout->setContentsMargins(kStripMarginH, 0, kStripMarginH, 0);
    return true;
}

void ControlStripController::setButtonImage(int id, quint32 image)
{
    QIvoraButton *b = button(id);
    if (!b)
        return;
    // The geometry is taken before the pixmaps change and put back afterwards, so a picture of
    // another size cannot leave the button moved or resized.
    const QRect geometry = b->geometry();
    GUI_SKIN::CSkinEntry *skin = m_panel->skin();
    // Without a skin or a record for the image the old pixmaps stay, yet the property below still
    // takes the new id.
    if (const GUI_SKIN::BUTTONIMG *record = skin ? skin->get_button_image(image) : nullptr)
        b->setStatePixmaps(record->normal, record->hover, record->pressed, record->fifth, record->disabled);
    b->setProperty("skinImage", image);
    b->setGeometry(geometry);
    b->update();
}

// A child hidden by its own call stays hidden when only its parent is shown again, so hiding and
// showing both have to visit every widget. The null checks let this run before build().
void ControlStripController::setHidden(bool hidden)
{
    if (m_strip)
        m_strip->setHidden(hidden);
    if (m_pageNavi)
        m_pageNavi->setHidden(hidden);
    for (QIvoraButton *b : m_buttons) {
        if (b)
            b->setHidden(hidden);
    }
}

// Carries out a button id, whether it comes from a click or from an Escape handler below. The
// surface is asked for on each call because the host may have none at that moment.
void ControlStripController::slotClickMenuButtons(int id)
{
    CDizezarUda *surface = m_host->stripSurface();
    switch (id) {
    case kMicVolume:
        volumepopup::toggle(m_micPopup, AudioSettings::Microphone, m_panel->viewArea(), this,
                            &ControlStripController::slotChangeMicValue,
                            &ControlStripController::slotMicClickedMute, &ControlStripController::slotMicEscPress);
        break;
    case kSpeakerVolume:
        volumepopup::toggle(m_speakerPopup, AudioSettings::Speaker, m_panel->viewArea(), this,
                            &ControlStripController::slotChangeSpeakerValue,
                            &ControlStripController::slotSpeakerClickedMute,
                            &ControlStripController::slotSpeakerEscPress);
        break;
    // Needs both a hub and a logged-in user holding the snapshot right; otherwise the click does
    // nothing.
    case kSnapshot:
        // The whole video area's picture: every view's camera on it.
        if (m_panel->hub() && m_panel->hub()->loginUserHolds(Rights::kSnapshot))
            m_host->stripSnapshot();
        break;
    case kEventSpot:
        if (surface) {
            // Flips the event spot of the selected view only: the surface's present state is read
            // and its opposite is set.
            const int view = surface->GetSelect();
            m_panel->eventSpots()->setEventSpot(view, !surface->IsEnableEventChannel(view));
        }
        break;
    case kLayout:
        m_panel->showLayoutSelector();
        break;
    case kFullscreen:
        m_host->stripFullScreen();
        break;
    case kDisconnectAll:
        m_host->stripDisconnectAll();
        m_panel->layoutSequence()->stop();
        break;
    // These ids turn the page from code and tell the host right here, whereas the navigator's own
    // buttons reach it through slotPageTurned().
    case kPrevPage:
    case kNextPage:
        if (!m_pageNavi)
            break;
        if (id == kPrevPage)
            m_pageNavi->previousPage();
        else
            m_pageNavi->nextPage();
        m_host->stripPageTurned();
        break;
    default:
        break;
    }
}

void ControlStripController::slotChangeMicValue(int volume)
{
    AudioSettings::setVolume(AudioSettings::Microphone, volume, m_host->stripSurface());
}

void ControlStripController::slotChangeSpeakerValue(int volume)
{
    AudioSettings::setVolume(AudioSettings::Speaker, volume, m_host->stripSurface());
}

// The toggle comes first because its result, the new mute state, picks the picture for the button.
void ControlStripController::slotMicClickedMute()
{
    const bool muted = AudioSettings::toggleMuted(AudioSettings::Microphone, m_host->stripSurface());
    // A panel outside every main panel misses the broadcast.
    setButtonImage(kMicVolume, AudioSettings::buttonImage(AudioSettings::Microphone, muted));
}

void ControlStripController::slotSpeakerClickedMute()
{
    const bool muted = AudioSettings::toggleMuted(AudioSettings::Speaker, m_host->stripSurface());
    setButtonImage(kSpeakerVolume, AudioSettings::buttonImage(AudioSettings::Speaker, muted));
}

// Escape replays the button's id, so it goes through the same toggle call as a press on the
// microphone button.
void ControlStripController::slotMicEscPress()
{
    slotClickMenuButtons(kMicVolume);
}

void ControlStripController::slotSpeakerEscPress()
{
    slotClickMenuButtons(kSpeakerVolume);
}

// Sets a given state where slotMicClickedMute() flips the present one. Before build() only the
// setting changes, since setButtonImage() finds no button to update.
void ControlStripController::setMicMute(bool mute)
{
    AudioSettings::setMuted(AudioSettings::Microphone, mute, m_host->stripSurface());
    setButtonImage(kMicVolume, mute ? GUI_SKIN::kButtonMicMuted : GUI_SKIN::kButtonMic);
}

void ControlStripController::setAudioMute(bool mute)
{
    AudioSettings::setMuted(AudioSettings::Speaker, mute, m_host->stripSurface());
    setButtonImage(kSpeakerVolume, mute ? GUI_SKIN::kButtonSpeakerMuted : GUI_SKIN::kButtonSpeaker);
}

void ControlStripController::slotPageTurned()
{
    m_host->stripPageTurned();
}

// The surface is given a number one higher than the navigator's: page 0 there becomes
// SetCurPage(1).
void ControlStripController::slotUpdateCurrentPage()
{
    if (CDizezarUda *surface = m_host->stripSurface(); surface && m_pageNavi)
        surface->SetCurPage(m_pageNavi->currentPage() + 1);
}

} // namespace ORVALITEV2
