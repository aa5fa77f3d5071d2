/*
 * Builds two pages of the preference dialog: one for the status-check interval and the live
 * stream, the other for the on-screen display options, the mic and audio buttons and the alert
 * dwell time. Each constructor lays out its groups, connects the widgets to slots, fills the lists
 * and then sets the widgets from the preference block in QGlobalConfig. The slots write only to
 * the page and its widgets, so an edit stays there until QPreferenceDialog::collect() reads the
 * page's members. Tables of seconds translate between a list position and the stored number.
 */
#include "preferencegroups.h"

#include <skin/skinids.h>
#include "preferencepages.h"

#include <config/globalconfig.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/vklabel.h>

#include <QBoxLayout>
#include <QSpacerItem>

namespace UI {

using namespace prefgroups;

namespace {
// Entry n is the value behind text n of the status list, so table and texts must keep the same
// order and length. The text "1 min" is at index 3 and means 60.
constexpr std::initializer_list<int> kStatusSeconds = {10, 20, 30, 60, 120, 300};
// Paired in the same way with the dwell-time texts: a stored 5 is found at index 1, which shows "5
// sec".
constexpr std::initializer_list<int> kAlertSeconds = {3, 5, 10};
} // namespace

QPreferenceDevice::QPreferenceDevice(QWidget *parent) : PixmapWidget(parent, QString())
{
    QVBoxLayout *page = pageLayout(this);

    auto *statusInner = new QVBoxLayout;
    QWidget *statusGroup = valueGroup(this, tr("Status check"), statusInner);
    statusInner->addWidget(m_statusList = comboBox(statusGroup, 255, 34));
    statusInner->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    statusGroup->setFixedSize(424, 108);
    page->addWidget(statusGroup);
    addSeparator(page);

    QWidget *streamGroup =
        listGroup(this, tr("Multi stream setup"), tr("Live"), 63, 255, &m_liveList);
    auto *secondRow = new QHBoxLayout;
    secondRow->setContentsMargins(12, 0, 12, 0);
    addHSpacer(secondRow);
    // listGroup() hands back only the group widget, so its layout is fetched to add a second row.
    // The cast is valid because valueGroup() installed a QVBoxLayout on the group.
    static_cast<QBoxLayout *>(streamGroup->layout())->addLayout(secondRow);
    streamGroup->setFixedSize(424, 108);
    page->addWidget(streamGroup);

    auto *filler = new QWidget(this);
    auto *fillerLayout = new QVBoxLayout(filler);
    fillerLayout->setContentsMargins(0, 10, 0, 21);
    fillerLayout->setSpacing(0);
    // A blank block of fixed size. With the two groups of 108 pixels each it brings the page's
    // content to 618 pixels, not counting the separator.
    filler->setFixedSize(424, 402);
    page->addWidget(filler);

    // Connected before the lists are filled and positioned, so a change they signal during those
    // steps already reaches statusCheck and liveStream.
    connectEach(this, &QIvoraCombobox::itemChange,
                {{m_statusList, &QPreferenceDevice::slotSelchangeStatusCheck},
                 {m_liveList, &QPreferenceDevice::slotSelchangeLiveStream}});

    fill(m_statusList, {tr("10 sec"), tr("20 sec"), tr("30 sec"), tr("1 min"), tr("2 min"),
                        tr("5 min")});
    fill(m_liveList, {tr("Auto stream"), tr("1st stream"), tr("2st stream")});

    const PREFERENCE_STRUCT &block = QGlobalConfig::instance()->m_preference;
    // An interval that is not in the table selects position 0: a stored 45 is shown as "10 sec".
    m_statusList->setCurrentIndex(positionOf(kStatusSeconds, block.status_check));
    // Here the block holds the list position itself, so no table is needed: 0 is "Auto stream".
    m_liveList->setCurrentIndex(block.live_stream);
}

void QPreferenceDevice::slotSelchangeStatusCheck()
{
    // Position 4 gives 120; a position outside the table, such as -1, gives 10.
    statusCheck = valueAt(kStatusSeconds, m_statusList->currentIndex(), 10);
}

void QPreferenceDevice::slotSelchangeLiveStream()
{
    liveStream = m_liveList->currentIndex();
}

QPreferenceDisplay::QPreferenceDisplay(QWidget *parent) : PixmapWidget(parent, QString())
{
    QVBoxLayout *page = pageLayout(this);

    QVBoxLayout *osd = nullptr;
    QWidget *osdGroup = optionGroup(this, 21, &osd);
    osd->addLayout(titleRow(groupTitle(tr("OSD display"), osdGroup)));
    QHBoxLayout *enableRow = optionRow();
    enableRow->addWidget(m_enable = checkBox(tr("Enable")));
    enableRow->addSpacerItem(new QSpacerItem(8, 1, QSizePolicy::Fixed, QSizePolicy::Fixed));
    enableRow->addSpacerItem(new QSpacerItem(16, 1, QSizePolicy::Fixed, QSizePolicy::Fixed));
    osd->addLayout(enableRow);
    // A left margin of 52 instead of the default 32 sets the row 20 pixels further in, which marks
    // its boxes as sub-options of Enable.
    QHBoxLayout *subRow = optionRow(52);
    subRow->addWidget(m_recordState = checkBox(tr("Record status")));
    subRow->addWidget(m_datetime = checkBox(tr("Date and time")));
    osd->addLayout(subRow);
    QHBoxLayout *subRow2 = optionRow(52);
    subRow2->addWidget(m_cameraName = checkBox(tr("Camera name")));
    osd->addLayout(subRow2);
    osdGroup->setFixedSize(424, 160);
    osdGroup->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    page->addWidget(osdGroup);
    addSeparator(page);

    QVBoxLayout *buttons = nullptr;
    QWidget *buttonGroup = optionGroup(this, 21, &buttons);
    buttons->addLayout(titleRow(groupTitle(tr("Display Button"), buttonGroup)));
    QHBoxLayout *buttonRow = optionRow();
    buttonRow->addWidget(m_mic = checkBox(tr("Mic")));
    buttonRow->addWidget(m_audio = checkBox(tr("Audio")));
    buttons->addLayout(buttonRow);
    buttonGroup->setFixedSize(424, 100);
    buttonGroup->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    page->addWidget(buttonGroup);
    addSeparator(page);

    QWidget *alertGroup =
        listGroup(this, tr("Event alert"), tr("Dwell Time"), 63, 255, &m_alertList);
    // skinFont() may return null, in which case the list keeps the font it was created with.
    if (QFont *font = skinFont(GUI_SKIN::kFontSmall))
        m_alertList->setFont(*font);
    addFiller(static_cast<QBoxLayout *>(alertGroup->layout()), alertGroup);
    page->addWidget(alertGroup);

    // One call can serve these rows because they share one sender type and one signal. The alert
    // list is a combo box with a different signal and is connected separately.
    connectEach(this, &QIvoraCheckBox::sigSelectChange,
                {{m_enable, &QPreferenceDisplay::slotClickedOSDEnable},
                 {m_recordState, &QPreferenceDisplay::slotClickedRecordState},
                 {m_cameraName, &QPreferenceDisplay::slotClickedCameraName},
                 {m_datetime, &QPreferenceDisplay::slotClickedDatetime},
                 {m_mic, &QPreferenceDisplay::sltClickedMic},
                 {m_audio, &QPreferenceDisplay::sltClickedAudio}});
    connect(m_alertList, &QIvoraCombobox::itemChange, this,
            &QPreferenceDisplay::slotSelchangeEventAlert);

    fill(m_alertList, {tr("3 sec"), tr("5 sec"), tr("10 sec")});

    const PREFERENCE_STRUCT &block = QGlobalConfig::instance()->m_preference;
    m_enable->setChecked(block.osd_enable);
    m_recordState->setChecked(block.osd_record_status);
    m_cameraName->setChecked(block.osd_camera_name);
    m_datetime->setChecked(block.osd_datetime);
    m_mic->setChecked(block.osd_enable_mic);
    m_audio->setChecked(block.osd_enable_audio);
    m_alertList->setCurrentIndex(positionOf(kAlertSeconds, block.osd_event_alert));
    // Applies the rule of slotClickedOSDEnable() to the loaded state, so the sub-options start out
    // matching the main switch.
    for (QIvoraCheckBox *sub : {m_recordState, m_cameraName, m_datetime})
        sub->setEnabled(block.osd_enable);
    // Copied directly, so these members match the block whether or not setChecked() signals a
    // change.
    osdEnable = block.osd_enable;
    osdRecordStatus = block.osd_record_status;
    osdCameraName = block.osd_camera_name;
    osdDatetime = block.osd_datetime;
    micButton = block.osd_enable_mic;
    audioButton = block.osd_enable_audio;
}

void QPreferenceDisplay::slotClickedOSDEnable(bool on)
{
    osdEnable = on;
    // Disabled sub-options keep their ticks and are stored as they are.
    for (QIvoraCheckBox *sub : {m_recordState, m_cameraName, m_datetime})
        sub->setEnabled(on);
}

void QPreferenceDisplay::slotClickedRecordState(bool on) { osdRecordStatus = on; }
void QPreferenceDisplay::slotClickedCameraName(bool on) { osdCameraName = on; }
void QPreferenceDisplay::slotClickedDatetime(bool on) { osdDatetime = on; }
void QPreferenceDisplay::sltClickedMic(bool on) { micButton = on; }
void QPreferenceDisplay::sltClickedAudio(bool on) { audioButton = on; }

void QPreferenceDisplay::slotSelchangeEventAlert()
{
    eventAlert = valueAt(kAlertSeconds, m_alertList->currentIndex(), 3);
}

} // namespace UI
