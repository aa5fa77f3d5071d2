/*
 * Builds the transport and step bars of the playback panel and carries out what their buttons,
 * speed slider and step menu ask for. Buttons are registered with m_buttonMapper under the ids
 * that slotClickMenuButtons switches on, while the slider and the step label are connected
 * straight to their slots. Speed commands go to m_ctrlManager or its engine, and
 * refreshSpeedControls then reads the resulting speed back into the slider, the label and the Play
 * button. m_stepIndex links the step menu, which writes it, to playbackStep, which reads it.
 * m_ctrlStrip and m_buttonMapper must exist before buildTransport runs.
 */
#include "playbackpanel.h"

#include "mainframecallback.h"

#include <config/globalconfig.h>
#include <media/pbmanage.h>
#include <playback/vktcustomslider.h>
#include <playback/vktplaybackctrlmanager.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/pixmapwidget.h>
#include <widgets/skinlook.h>
#include <widgets/vklabel.h>
#include <widgets/vkmenu.h>
#include <widgets/widgetfactory.h>
#include <widgets/panelseams.h>

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalMapper>
#include <QVBoxLayout>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {

const QColor kSpeedText(157, 171, 188);

// One entry of the step menu. A seconds value of 0 marks the single-frame step, which playbackStep
// handles without any time arithmetic.
struct Step {
    const char *text;
    int seconds;
};

// The position in this table is the step index kept in m_stepIndex and in the menu actions' data,
// so reordering rows changes what a stored index means. The texts are only marked for translation
// here; stepText translates them when asked.
constexpr Step kSteps[PlaybackPanel::kStepCount] = {
    {QT_TRANSLATE_NOOP("ORVALITEV2::PlaybackPanel", "1 Frame"), 0},
    {QT_TRANSLATE_NOOP("ORVALITEV2::PlaybackPanel", "5 Second"), 5},
    {QT_TRANSLATE_NOOP("ORVALITEV2::PlaybackPanel", "10 Second"), 10},
    {QT_TRANSLATE_NOOP("ORVALITEV2::PlaybackPanel", "30 Second"), 30},
    {QT_TRANSLATE_NOOP("ORVALITEV2::PlaybackPanel", "1 Minute"), 60},
    {QT_TRANSLATE_NOOP("ORVALITEV2::PlaybackPanel", "5 Minute"), 300},
    {QT_TRANSLATE_NOOP("ORVALITEV2::PlaybackPanel", "10 Minute"), 600},
};

} // namespace

// Gives the label for a signed speed. With kNamedSpeedsBrand the speeds 3 to 5 in both directions
// have names and 0 gives an empty label; what is left falls through to the numeric form, so -4
// reads "VFR" but 2 reads "2x". With another brand, -4 reads "-4x" and 0 reads "0x".
QString PlaybackPanel::speedText(int speed, int brand)
{
    if (brand == kNamedSpeedsBrand) {
        switch (speed) {
        case -5:
            return QStringLiteral("UFR");
        case -4:
            return QStringLiteral("VFR");
        case -3:
            return QStringLiteral("FR");
        case 0:
            return QString();
        case 3:
            return QStringLiteral("FF");
        case 4:
            return QStringLiteral("VFF");
        case 5:
            return QStringLiteral("UFF");
        default:
            break;
        }
    }
    return QStringLiteral("%1x").arg(speed, 0, 10);
}

// An index outside the table gives an empty string, which slotPlaybackStepAct takes as a sign to
// leave the label alone.
QString PlaybackPanel::stepText(int index)
{
    return index >= 0 && index < kStepCount ? tr(kSteps[index].text) : QString();
}

// Returns 0 both for the frame step and for an index outside the table, so a caller has to check
// the range first, as playbackStep does.
int PlaybackPanel::stepSeconds(int index)
{
    return index >= 0 && index < kStepCount ? kSteps[index].seconds : 0;
}

// Lays out two bars on the strip: the transport buttons above the speed slider, then the step
// controls. The signal connections of the slider and the step label come last, once the widgets
// they refer to exist.
void PlaybackPanel::buildTransport(QHBoxLayout *strip)
{
    GUI_SKIN::CSkinEntry *skinEntry = skin();
    auto *bar = new UI::PixmapWidget(m_ctrlStrip);
    bar->setObjectName(QStringLiteral("PB_BTN_CTRL_BG_BAR"));
    bar->setFixedSize(212, 35);
    bar->setBackgroundColor(UI::defineColor(skinEntry, GUI_SKIN::kColorPanel, QColor(12, 23, 34)));
    auto *column = new QVBoxLayout(bar);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addSpacing(25);
    struct Transport {
        int id;
        quint32 image;
        const char *tip;
    };
    // Table order is the left-to-right order on the bar. The tips are marked for translation here
    // and pass through tr() when the button is made.
    static const Transport transport[] = {
        {kMoveFirst, GUI_SKIN::kButtonMoveFirst, QT_TR_NOOP("Move first")},     {kFastRewind, GUI_SKIN::kButtonFastRewind, QT_TR_NOOP("Fast rewind")},
        {kPlay, GUI_SKIN::kButtonPlay, QT_TR_NOOP("play")},                {kFastForward, GUI_SKIN::kButtonFastForward, QT_TR_NOOP("Fast forward")},
        {kMoveLast, GUI_SKIN::kButtonMoveLast, QT_TR_NOOP("Move last")},
    };
    for (const Transport &entry : transport) {
        QIvoraButton *b = createButton(8, -1, -1, QString(), entry.image, kImageButton, bar);
        // A button that could not be created is left out together with its spacing, and its place
        // in m_buttons is not written.
        if (!b)
            continue;
        b->setToolTip(tr(entry.tip), kTooltipMs);
        connect(b, &QPushButton::clicked, m_buttonMapper, qOverload<>(&QSignalMapper::map));
        // The mapper turns a plain click into this id, which must match a case in
        // slotClickMenuButtons for the click to do anything.
        m_buttonMapper->setMapping(b, entry.id);
        m_buttons[size_t(entry.id)] = b;
        buttons->addWidget(b);
        buttons->addSpacing(8);
    }
    buttons->addSpacing(17);
    column->addLayout(buttons);

    // Without a skin or a handle image the slider is still built, with null pointers for its four
    // pixmaps.
    const GUI_SKIN::BUTTONIMG *handle = skinEntry ? skinEntry->get_button_image(GUI_SKIN::kButtonSpeedHandle) : nullptr;
    m_speedSlider = new VKTCustomSlider(handle ? handle->normal : nullptr, handle ? handle->pressed : nullptr,
                                        handle ? handle->hover : nullptr, handle ? handle->disabled : nullptr,
                                        QColor(27, 52, 72, 255), QColor(0, 0, 0, 0), bar);
    m_speedSlider->setOrientation(Qt::Horizontal);
    m_speedSlider->setFixedSize(148, 15);
    m_speedSlider->setContentsMargins(0, 0, 0, 0);
    // The sign is the direction and 0 is the paused position. The ends match the outermost names
    // in speedText, so a wider range would show plain numbers there for the named brand.
    m_speedSlider->setRange(-5, 5);
    m_speedSlider->setPageStep(1);
    m_speedLabel = new QLabel(QStringLiteral("0x"), bar);
    if (QFont *font = UI::skinFont(skinEntry, GUI_SKIN::kFontCell))
        m_speedLabel->setFont(*font);
    QPalette palette = m_speedLabel->palette();
    palette.setColor(QPalette::Base, QColor(12, 23, 34));
    palette.setColor(QPalette::WindowText, kSpeedText);
    m_speedLabel->setPalette(palette);
    m_speedLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *speedRow = new QHBoxLayout;
    speedRow->setSpacing(0);
    speedRow->setContentsMargins(0, 0, 0, 0);
    // The fixed parts of this row take 32 + 148 + 10 = 190 of the bar's 212 pixels, which leaves
    // 22 for the speed label.
    speedRow->addSpacing(32);
    speedRow->addWidget(m_speedSlider);
    speedRow->addSpacing(10);
    speedRow->addWidget(m_speedLabel);
    column->addLayout(speedRow);
    strip->addWidget(bar);
    strip->addSpacing(22);

    m_stepBar = new UI::PixmapWidget(m_ctrlStrip);
    m_stepBar->setObjectName(QStringLiteral("PB_BTN_CTRL_BG_BAR"));
    m_stepBar->setFixedSize(136, 28);
    if (const GUI_SKIN::PIXIMG *image = skinEntry ? skinEntry->get_pixmap_image(GUI_SKIN::kPixmapSpeedBar) : nullptr) {
        if (image->pixmap)
            m_stepBar->setStatePixmap(image->pixmap, 0);
    }
    auto *stepRow = new QHBoxLayout(m_stepBar);
    stepRow->setSpacing(0);
    stepRow->setContentsMargins(0, 0, 0, 0);
    // Creates and registers one step button. It returns null when creation fails, so its results
    // have to be checked before use.
    const auto stepButton = [this](int id, quint32 image, const char *tip) {
        QIvoraButton *b = createButton(8, 28, 28, QString(), image, kImageButton, m_stepBar);
        if (!b)
            return b;
        b->setToolTip(tr(tip), kTooltipMs);
        connect(b, &QPushButton::clicked, m_buttonMapper, qOverload<>(&QSignalMapper::map));
        m_buttonMapper->setMapping(b, id);
        m_buttons[size_t(id)] = b;
        return b;
    };
    QIvoraButton *back = stepButton(kStepBackward, GUI_SKIN::kButtonStepBackward, QT_TR_NOOP("Step Backward"));
    m_stepLabel = new UI::QVkLabel(stepText(m_stepIndex), m_stepBar);
    m_stepLabel->setAlignment(Qt::AlignCenter);
    m_stepLabel->setTextColors(kSpeedText);
    if (QFont *font = UI::skinFont(skinEntry, GUI_SKIN::kFontPlaybackStep))
        m_stepLabel->setFont(*font);
    // The label sits in the same array as the buttons, so an entry of m_buttons is not necessarily
    // a QIvoraButton.
    m_buttons[kStepLabel] = m_stepLabel;
    QIvoraButton *change = stepButton(kStepChange, GUI_SKIN::kButtonStepChange, QT_TR_NOOP("Step change"));
    QIvoraButton *forward = stepButton(kStepForward, GUI_SKIN::kButtonStepForward, QT_TR_NOOP("Step Forward"));
    // This list sets the order on the bar: back, label, change, forward. Null buttons are skipped
    // because a layout cannot take them.
    for (QWidget *w : {static_cast<QWidget *>(back), static_cast<QWidget *>(m_stepLabel),
                       static_cast<QWidget *>(change), static_cast<QWidget *>(forward)}) {
        if (w)
            stepRow->addWidget(w);
    }
    strip->addWidget(m_stepBar);

    // Connected after the range is set, so nothing in the setup above can reach the speed slot.
    connect(m_speedSlider, &QSlider::valueChanged, this, &PlaybackPanel::slotPlaybackSpeedSliderValueChange);
    connect(m_speedSlider, &VKTCustomSlider::SliderThumbMouseRelease, this,
            &PlaybackPanel::slotPlaybackSpeedSliderMouseRelease);
    connect(m_stepLabel, &UI::QVkLabel::clicked, this, &PlaybackPanel::slotTimeJumpSetup);
    // This direct connection is what opens the menu. The button is also mapped to kStepChange, but
    // slotClickMenuButtons has no case for that id and ignores it.
    if (change)
        connect(change, &QPushButton::clicked, this, &PlaybackPanel::slotTimeJumpSetup);
}

// Builds the menu on first use and keeps it; later calls return at once, so the actions and their
// connection are not duplicated.
void PlaybackPanel::createStepMenu()
{
    if (m_stepMenu)
        return;
    m_stepMenu = new QVkMenu(this);
    // The fixed height is what slotTimeJumpSetup uses to place the menu before it has been shown.
    m_stepMenu->setFixedSize(187, 207);
    m_stepGroup = new QActionGroup(m_stepMenu);
    // The group serves to collect the actions into one triggered signal; no action is kept
    // checked.
    m_stepGroup->setExclusive(false);
    for (int i = 0; i < kStepCount; ++i) {
        QAction *action = m_stepMenu->addAction(stepText(i));
        // slotPlaybackStepAct reads this index back, so the choice does not depend on the
        // translated text.
        action->setData(i);
        m_stepGroup->addAction(action);
    }
    connect(m_stepGroup, &QActionGroup::triggered, this, &PlaybackPanel::slotPlaybackStepAct);
}

// Stores the chosen step and shows it on the label. Playback does not move here; the next step
// button press uses the new index.
void PlaybackPanel::slotPlaybackStepAct(QAction *pAct)
{
    if (!pAct)
        return;
    m_stepIndex = pAct->data().toInt();
    qCDebug(lcPanels) << "current playback step" << m_stepIndex;
    const QString text = stepText(m_stepIndex);
    if (m_stepLabel && !text.isEmpty())
        m_stepLabel->setText(text);
}

// Opens the step menu above the control area, aligned with the left edge of the step bar.
void PlaybackPanel::slotTimeJumpSetup()
{
    qCDebug(lcPanels) << "show timejump setup";
    createStepMenu();
    if (!m_ctrlArea || !m_stepBar)
        return;
    const QPoint area = m_ctrlArea->mapToGlobal(QPoint(0, 0));
    // mapTo requires m_ctrlArea to be an ancestor of m_stepBar, so moving the bar to another
    // parent breaks this line.
    const QPoint bar = m_stepBar->mapTo(m_ctrlArea, QPoint(0, 0));
    // The menu ends 4 pixels inside the control area. With the area's top at 900 and a menu height
    // of 207, the menu starts at 900 - 207 + 4 = 697 and reaches down to 904.
    seams::popupMenu(m_stepMenu, QPoint(area.x() + bar.x(), area.y() - m_stepMenu->height() + 4));
}

// Shows the pause image while playback runs and the play image otherwise. If the button or the
// image is missing, the present look stays.
void PlaybackPanel::showPlayImage(bool playing)
{
    auto *play = qobject_cast<QIvoraButton *>(button(kPlay));
    const GUI_SKIN::BUTTONIMG *image = skin() ? skin()->get_button_image(playing ? GUI_SKIN::kButtonPause : GUI_SKIN::kButtonPlay) : nullptr;
    if (!play || !image)
        return;
    play->setStatePixmaps(image->normal, image->hover, image->pressed, image->fifth, image->disabled);
    if (image->description)
        play->setToolTip(*image->description, kTooltipMs);
    play->update();
}

// Brings the slider, label and Play button in line with the speed the manager reports, or with 0
// when there is no manager. Call it after any command that may change the speed.
void PlaybackPanel::refreshSpeedControls()
{
    const int speed = m_ctrlManager ? m_ctrlManager->signedSpeed() : 0;
    // The slider's echo of this move is not a speed the user chose.
    if (m_speedSlider) {
        m_ignoreSpeedChange = true;
        m_speedSlider->setValue(speed);
        // setValue emits valueChanged only if the value differs. Clearing the flag here covers the
        // case without an echo; otherwise the user's next slider move would be swallowed.
        m_ignoreSpeedChange = false;
    }
    const int brand = hub() ? hub()->getClientInfo()->brandNumber() : 0;
    if (m_speedLabel)
        m_speedLabel->setText(speedText(speed, brand));
    showPlayImage(speed != 0);
}

void PlaybackPanel::slotPlaybackSpeedSliderValueChange()
{
    if (m_ignoreSpeedChange) {
        m_ignoreSpeedChange = false;
        return;
    }
    slotPlaybackSpeedChange();
}

// Releasing the thumb makes the same playPause call as the Play button, and the refresh then moves
// the slider to whatever speed the manager reports.
void PlaybackPanel::slotPlaybackSpeedSliderMouseRelease()
{
    if (m_ctrlManager)
        m_ctrlManager->playPause();
    refreshSpeedControls();
}

// Applies the slider's value as a new speed. Playback is paused first, and 0 ends there; otherwise
// the sign picks the starting call and the engine gets the magnitude. So -3 leads to StartPlayback
// and ChangeSpeed(3), and 4 leads to PlayFrom and ChangeSpeed(4).
void PlaybackPanel::slotPlaybackSpeedChange()
{
    if (!m_ctrlManager || !m_speedSlider)
        return;
    const int speed = m_speedSlider->value();
    CPBManage *engine = m_ctrlManager->pbManage();
    m_ctrlManager->pause();
    if (speed == 0) {
        m_ctrlManager->pause();
        refreshSpeedControls();
        return;
    }
    // Each direction starts at the engine's own step, then takes the new one.
    if (speed < 0) {
        engine->StartPlayback(engine->GetSpeed());
        engine->ChangeSpeed(-speed);
    } else {
        engine->PlayFrom(engine->GetSpeed());
        engine->ChangeSpeed(speed);
    }
    refreshSpeedControls();
    qCDebug(lcPanels) << "speed" << speed << "playback speed" << engine->GetSpeed();
}

// Moves by the chosen step, either one frame or a number of seconds, and keeps a timed jump within
// the manager's range.
void PlaybackPanel::playbackStep(bool forward)
{
    if (m_stepIndex < 0 || m_stepIndex >= kStepCount || !m_ctrlManager)
        return;
    CPBManage *engine = m_ctrlManager->pbManage();
    const int seconds = stepSeconds(m_stepIndex);
    if (seconds == 0) {
        if (forward)
            engine->StepNext();
        else
            engine->StepPrevious();
        return;
    }
    QDateTime target = engine->GetPlayTime().addSecs(forward ? seconds : -seconds);
    if (forward) {
        const QDateTime end = m_ctrlManager->rangeEndTime();
        // A target past the end lands one second before it. With the end at 12:00:00, a 5 second
        // step from 11:59:58 gives 12:00:03 and is pulled back to 11:59:59. A target exactly on
        // the end is kept.
        if (end < target)
            target = end.addSecs(-1);
        qCDebug(lcPanels) << "step jumptime" << target;
    } else {
        const QDateTime start = m_ctrlManager->rangeStartTime();
        // The mirror case: with the start at 08:00:00, 5 seconds back from 08:00:03 gives
        // 07:59:58, which becomes 08:00:01.
        if (target < start)
            target = start.addSecs(1);
    }
    engine->SetPlayTime(target);
}

void PlaybackPanel::slotClickMenuButtons(int id)
{
    // Runs one manager command given as a member pointer. The controls are refreshed even without
    // a manager, in which case they show speed 0.
    const auto transport = [this](const char *log, void (VKTPlayBackCtrlManager::*call)()) {
        qCDebug(lcPanels) << log;
        if (m_ctrlManager)
            (m_ctrlManager->*call)();
        refreshSpeedControls();
    };
    switch (id) {
    case kSound:
        toggleSpeakerPopup();
        break;
    case kSnapshot:
        saveSurfacePicture();
        break;
    case kExportStatus:
        emit showExportStatus();
        break;
    case kLayout:
        showLayoutSelector();
        break;
    case kFullscreen:
        if (skinContext()) {
            if (frameCallback())
                frameCallback()->requestFullScreen(true);
            // The button is disabled once full screen has been requested, so another click on it
            // cannot repeat the request.
            if (QWidget *full = button(kFullscreen))
                full->setEnabled(false);
        }
        break;
    case kDisconnectAll:
        qCDebug(lcPanels) << "PLAYBACK_EM_CAMERASTOP";
        closeAllCameras();
        break;
    case kMoveFirst:
        transport("PLAYBACK_EM_MOVE_FIRST", &VKTPlayBackCtrlManager::moveFirst);
        break;
    case kFastRewind:
        transport("PLAYBACK_EM_FAST_REW", &VKTPlayBackCtrlManager::fastRewind);
        break;
    case kPlay:
        qCDebug(lcPanels) << "PLAYBACK_EM_PLAY";
        if (m_ctrlManager)
            m_ctrlManager->playPause();
        refreshSpeedControls();
        break;
    case kFastForward:
        transport("PLAYBACK_EM_FAST_FORWARD", &VKTPlayBackCtrlManager::fastForward);
        break;
    case kMoveLast:
        transport("PLAYBACK_EM_MOVE_LAST", &VKTPlayBackCtrlManager::moveLast);
        break;
    case kStepBackward:
        qCDebug(lcPanels) << "PLAYBACK_EM_STEP_BACKWARD";
        playbackStep(false);
        refreshSpeedControls();
        break;
    case kStepForward:
        qCDebug(lcPanels) << "PLAYBACK_EM_STEP_FORWARD";
        playbackStep(true);
        refreshSpeedControls();
        break;
    default:
        break;
    }
}

} // namespace ORVALITEV2
