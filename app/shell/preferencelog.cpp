/*
 * Builds three pages of the preference dialog: log storage, emergency recording and map event
 * alerts. The log and recording pages connect their widgets, fill the lists, select the stored
 * values and then keep edits in members that the dialog collects on OK. The map page works
 * differently: it stores no copies, and its two accessors read the widgets when asked. Tables of
 * months, rows, streams and minutes link the list positions to the stored numbers, so each table
 * has to stay in step with the texts of its list.
 */
#include "preferencegroups.h"

#include <skin/skinids.h>
#include "preferencepages.h"

#include <config/globalconfig.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoralabel.h>
#include <widgets/ivoralineedit.h>
#include <widgets/vklabel.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QIntValidator>
#include <QSpacerItem>
#include <QStandardPaths>

namespace UI {

using namespace prefgroups;

namespace {
// A stored 5 is at index 2 and shows as "5 months".
constexpr std::initializer_list<int> kLogMonths = {3, 4, 5, 6};
// The steps are uneven, 500 at index 4 being followed by 1000, so the value cannot be worked out
// from the position.
constexpr std::initializer_list<int> kLogRows = {100, 200, 300, 400, 500, 1000};
// Streams count from 1 and positions from 0: index 1 gives stream 2.
constexpr std::initializer_list<int> kRecordStreams = {1, 2};
constexpr std::initializer_list<int> kRecordMinutes = {1, 3, 5, 10};

void fixedSpace(QBoxLayout *row, int width, int height = 1)
{
    row->addSpacerItem(new QSpacerItem(width, height, QSizePolicy::Fixed, QSizePolicy::Fixed));
}
} // namespace

QPreferenceLog::QPreferenceLog(QWidget *parent) : PixmapWidget(parent, QString())
{
    QVBoxLayout *page = pageLayout(this);
    QVBoxLayout *log = nullptr;
    QWidget *group = optionGroup(this, 24, &log);
    log->addLayout(titleRow(groupTitle(tr("Log"), group)));
    // A named list, 16 pixels after its name.
    const auto addListRow = [log, group](const QString &name, QIvoraCombobox **list) {
        // The lambda copies the two pointers log and group. list is the address of a page member,
        // which is set here so that the connecting and filling below can use it.
        QHBoxLayout *row = optionRow();
        row->addWidget(nameLabel(name, group, 133, 34));
        fixedSpace(row, 16);
        row->addWidget(*list = comboBox(group, 175, 34));
        addHSpacer(row);
        log->addLayout(row);
    };
    addListRow(tr("Storage Period"), &m_periodList);
    log->addSpacerItem(new QSpacerItem(1, 8, QSizePolicy::Expanding, QSizePolicy::Fixed));
    addListRow(tr("Output Count"), &m_countList);
    // The group has no fixed size; the filler takes its spare height and keeps the two rows
    // together under the title.
    addFiller(log, group);
    page->addWidget(group);

    connectEach(this, &QIvoraCombobox::itemChange,
                {{m_periodList, &QPreferenceLog::slotSelchangeStoragePeriod},
                 {m_countList, &QPreferenceLog::slotSelchangeOutputCount}});

    fill(m_periodList, {tr("3 months"), tr("4 months"), tr("5 months"), tr("6 months")});
    fill(m_countList, {tr("100"), tr("200"), tr("300"), tr("400"), tr("500"), tr("1000")});

    const PREFERENCE_STRUCT &block = QGlobalConfig::instance()->m_preference;
    m_periodList->setCurrentIndex(positionOf(kLogMonths, block.log_storage_period));
    m_countList->setCurrentIndex(positionOf(kLogRows, block.log_output_count));
}

void QPreferenceLog::slotSelchangeStoragePeriod()
{
    // A position outside the table gives 3 months, the table's first entry;
    // slotSelchangeOutputCount() falls back to 100 rows in the same way.
    storagePeriod = valueAt(kLogMonths, m_periodList->currentIndex(), 3);
}

void QPreferenceLog::slotSelchangeOutputCount()
{
    outputCount = valueAt(kLogRows, m_countList->currentIndex(), 100);
}

QPreferenceEmergencyRecord::QPreferenceEmergencyRecord(QWidget *parent)
    : PixmapWidget(parent, QString())
{
    QVBoxLayout *page = pageLayout(this);

    auto *pathInner = new QHBoxLayout;
    QWidget *pathGroup = valueGroup(this, tr("Storage Path"), pathInner);
    QHBoxLayout *pathRow = valueRow(nameLabel(tr("Directory"), pathGroup, 113, 34),
                                    m_folderEdit = lineEdit(pathGroup, 175, 34));
    // valueRow() leaves its expanding space at position 3. Inserting a gap at 3 and the button at
    // 4 moves that space to 5, so the button follows the edit field directly and the spare width
    // stays at the end.
    pathRow->insertSpacerItem(3, new QSpacerItem(8, 1, QSizePolicy::Fixed, QSizePolicy::Fixed));
    pathRow->insertWidget(4, m_folderButton = folderButton(pathGroup));
    pathInner->addLayout(pathRow);
    pathGroup->setFixedSize(424, 108);
    page->addWidget(pathGroup);
    addSeparator(page);

    QWidget *streamGroup =
        listGroup(this, tr("Record stream"), tr("Stream"), 63, 225, &m_streamList);
    streamGroup->setFixedSize(424, 108);
    page->addWidget(streamGroup);
    addSeparator(page);

    QWidget *periodGroup =
        listGroup(this, tr("Storage Period"), tr("Period"), 63, 225, &m_periodList);
    // This last group has no fixed height, unlike the two above it, so the filler can take what is
    // left of the page.
    addFiller(static_cast<QBoxLayout *>(periodGroup->layout()), periodGroup);
    page->addWidget(periodGroup);

    // textChanged is emitted for typed text and for setText() alike, so a folder picked in the
    // dialog reaches storageFolder by the same slot as typing.
    connect(m_folderEdit, &QLineEdit::textChanged, this,
            &QPreferenceEmergencyRecord::slotTextchangedRecordPathDir);
    connect(m_folderButton, &QIvoraButton::clicked, this,
            &QPreferenceEmergencyRecord::slotClickedRecordPathDir);
    connectEach(this, &QIvoraCombobox::itemChange,
                {{m_streamList, &QPreferenceEmergencyRecord::slotSelchangeStream},
                 {m_periodList, &QPreferenceEmergencyRecord::slotSelchangeRecordPeriod}});

    fill(m_streamList, {tr("1st stream"), tr("2st stream")});
    fill(m_periodList, {tr("1 minutes"), tr("3 minutes"), tr("5 minutes"), tr("10 minutes")});

    PREFERENCE_STRUCT &block = QGlobalConfig::instance()->m_preference;
    // With no folder stored yet, the platform's folder for videos is offered.
    if (block.record_path.isEmpty())
        block.record_path = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    m_folderEdit->setText(block.record_path);
    // setText() leaves the cursor at the end, and a long path would show only its tail; at 0 the
    // beginning is visible.
    m_folderEdit->setCursorPosition(0);
    // Assigned as well because setText() emits nothing when the text stays the same, as with an
    // empty path in a new field.
    storageFolder = block.record_path;
    // Only a stored 1 selects the first stream; any other number, 0 included, selects the second.
    m_streamList->setCurrentIndex(block.record_stream == 1 ? 0 : 1);
    m_periodList->setCurrentIndex(positionOf(kRecordMinutes, block.record_period));
}

void QPreferenceEmergencyRecord::slotTextchangedRecordPathDir(const QString &text)
{
    storageFolder = text;
}

void QPreferenceEmergencyRecord::slotClickedRecordPathDir()
{
    // storageFolder is passed by reference: it is the folder the dialog starts in and also
    // receives the choice.
    chooseFolder(this, storageFolder, m_folderEdit);
}

void QPreferenceEmergencyRecord::slotSelchangeStream()
{
    // The present value is its own fallback, so a position outside the table changes nothing,
    // whereas the log page's slots go back to a fixed value.
    recordStream = valueAt(kRecordStreams, m_streamList->currentIndex(), recordStream);
}

void QPreferenceEmergencyRecord::slotSelchangeRecordPeriod()
{
    // Position 3 gives 10 minutes; -1 leaves storagePeriod as it was.
    storagePeriod = valueAt(kRecordMinutes, m_periodList->currentIndex(), storagePeriod);
}

QPreferenceMap::QPreferenceMap(QWidget *parent) : PixmapWidget(parent, QString())
{
    QVBoxLayout *page = pageLayout(this);
    QVBoxLayout *alert = nullptr;
    QWidget *group = optionGroup(this, 21, &alert);
    // groupTitle() makes a QVkLabel, so this QIvoraLabel gets its colour, font and height of 40
    // here.
    auto *title = new QIvoraLabel(tr("Event Alert"), group, 0);
    title->setTextColor(skinColor(GUI_SKIN::kColorAccent, QColor(255, 255, 255)));
    title->setTextFont(skinFont(GUI_SKIN::kFontGroupTitle));
    title->setFixedHeight(40);
    alert->addLayout(titleRow(title));
    QHBoxLayout *enableRow = optionRow();
    enableRow->addWidget(m_enable = checkBox(tr("Enable")));
    m_enable->setFixedHeight(20);
    addHSpacer(enableRow);
    alert->addLayout(enableRow);
    QHBoxLayout *secondsRow = optionRow(52);
    auto *secondsLabel = new QIvoraLabel(tr("Event Time (s)"), group, 0);
    secondsLabel->setTextColor(skinColor(GUI_SKIN::kColorText));
    secondsLabel->setTextFont(skinFont(GUI_SKIN::kFontConnectionCaption));
    secondsLabel->setFixedHeight(30);
    secondsRow->addWidget(secondsLabel);
    fixedSpace(secondsRow, 8);
    m_seconds = createLineEdit(4, QString(), group);
    // The validator is a child of the field and is deleted with it. It restrains typing only:
    // setText() bypasses it, and an empty field remains possible as an intermediate state, which
    // eventAlertSeconds() has to cope with.
    m_seconds->setValidator(new QIntValidator(1, 3600, m_seconds));
    m_seconds->setPlaceholderText(QStringLiteral("1-3600"));
    m_seconds->setFixedHeight(30);
    secondsRow->addWidget(m_seconds);
    alert->addLayout(secondsRow);
    group->setFixedSize(424, 160);
    group->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    page->addWidget(group);
    addFiller(page, this);

    connect(m_seconds, &QLineEdit::textChanged, this, &QPreferenceMap::sltleEventAlertTextChange);
    connect(m_enable, &QIvoraCheckBox::sigSelectChange, this,
            &QPreferenceMap::sltchEventAlertSelectChange);

    const PREFERENCE_STRUCT &block = QGlobalConfig::instance()->m_preference;
    m_enable->setChecked(block.event_alert);
    m_seconds->setText(QString::number(block.event_alert_sec));
    // Set explicitly, so the field matches the box even if setChecked() signalled no change and
    // the slot did not run.
    m_seconds->setEnabled(m_enable->isChecked());
}

bool QPreferenceMap::eventAlertEnabled() const
{
    // Answers true as long as there is no check box to ask.
    return m_enable ? m_enable->isChecked() : true;
}

int QPreferenceMap::eventAlertSeconds() const
{
    // Gives 30 without a field. Otherwise "45" gives 45, while an empty field or text that is no
    // number gives 0. The field is read even when disabled, so the seconds are kept while the
    // alert is off.
    if (!m_seconds)
        return 30;
    bool ok = false;
    const int seconds = m_seconds->text().toInt(&ok, 10);
    return ok ? seconds : 0;
}

// Nothing needs storing here, since eventAlertSeconds() reads the field when the dialog collects
// the values.
void QPreferenceMap::sltleEventAlertTextChange(const QString &) {}

void QPreferenceMap::sltchEventAlertSelectChange(bool on)
{
    // The text stays in the disabled field, so ticking the box again brings back the same number.
    m_seconds->setEnabled(on);
}

} // namespace UI
