/*
 * Lets the user search the stored activity log by category, codes and time range, shows the hits
 * in a table and exports them as CSV. The kTypes table drives it: each entry supplies a category's
 * texts, number of codes, hidden columns and column widths, and the category also indexes the
 * filter combos. Changing the category rearranges the columns, swaps the visible filter combo and
 * searches at once; the search button repeats the search with the current settings. The combos and
 * the table must exist before the first category change is handled, so construction builds them
 * first and then calls that slot itself.
 */
#include "logpanel.h"

#include "csvexport.h"
#include "mainframecallback.h"

#include <config/globalconfig.h>
#include <database/activelogdatabase.h>
#include <playback/datetimepickwidget.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <trees/searchtblview.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/panelseams.h>
#include <widgets/pixmapwidget.h>
#include <widgets/separatorwidget.h>
#include <widgets/skinholder.h>
#include <widgets/skinlook.h>
#include <widgets/widgetfactory.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {
constexpr int kToolTipMs = 3000;

constexpr int kLogTableType = 9;
// Each weights list in kTypes needs this many entries, one per value of Column and in the same
// order.
constexpr int kLogColumns = 5;
enum Column { DateTime = 0, Name = 1, User = 2, Log = 3, About = 4 };

// One category of the log. Its codes run from 0 to codeCount - 1, so 12 stands for codes 0 to 11.
// Columns listed in hidden carry a weight of 0. The category is used as an index into
// m_filterCombos and must stay within 0 to 2.
struct TypeEntry {
    const char *text;
    int category;
    const char *allText;
    int codeCount;
    QList<int> hidden;
    QList<int> weights;
};

// In the order of the type combo.
const TypeEntry kTypes[] = {
    {QT_TRANSLATE_NOOP("ORVALITEV2::LogPanel", "System"), Database::QActiveLogDatabase::SystemLog,
     QT_TRANSLATE_NOOP("ORVALITEV2::LogPanel", "All System Log"), 12, {Name, User},
     {30, 0, 0, 30, 40}},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LogPanel", "Device"), Database::QActiveLogDatabase::DeviceLog,
     QT_TRANSLATE_NOOP("ORVALITEV2::LogPanel", "All Device Log"), 10, {}, {20, 20, 20, 20, 20}},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LogPanel", "User"), Database::QActiveLogDatabase::UserLog,
     QT_TRANSLATE_NOOP("ORVALITEV2::LogPanel", "All User Log"), 27, {Name}, {25, 0, 25, 25, 25}},
};

// Returns null for a category that kTypes doesn't list. The pointer refers to a static entry and
// stays valid.
const TypeEntry *typeOf(int category)
{
    for (const TypeEntry &t : kTypes) {
        if (t.category == category)
            return &t;
    }
    return nullptr;
}

// Sets only a tooltip, and an empty text leaves the present one in place.
void setButtonImage(QIvoraButton *button, const QString &tip)
{
    if (button && !tip.isEmpty())
        button->setToolTip(tip, kToolTipMs);
}
} // namespace

LogPanel::LogPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
                   MainFrame_callback *frameCallback, int tabIndex)
    : DispPanel(hub, parent, skinContext, frameCallback, tabIndex)
{
    setObjectName(QStringLiteral("LogPanel"));
    initUI();
    // Queued, so the table's formats are updated from the event loop, after the code that emitted
    // the signal has returned.
    if (hub)
        connect(hub, &QGlobalConfig::signalPreferenceChange, this, &LogPanel::slotPreferenceChange,
                Qt::QueuedConnection);
}

LogPanel::~LogPanel() = default;

// Looks up the code's source text and translates it in the context that belongs to the category. A
// code without a name gives an empty string, which is returned before the translation. The
// temporary byte arrays live until the end of the return expression, so their pointers hold
// throughout the call.
QString LogPanel::logCodeText(int category, int code)
{
    const QString name = Database::QActiveLogDatabase::logCodeName(category, code);
    if (name.isEmpty())
        return name;
    return QCoreApplication::translate(
        Database::QActiveLogDatabase::logContext(category).toLatin1().constData(),
        name.toLatin1().constData());
}

QString LogPanel::systemLogCodeText(int code)
{
    return logCodeText(Database::QActiveLogDatabase::SystemLog, code);
}

QString LogPanel::userLogCodeText(int code)
{
    return logCodeText(Database::QActiveLogDatabase::UserLog, code);
}

QString LogPanel::deviceLogCodeText(int code)
{
    return logCodeText(Database::QActiveLogDatabase::DeviceLog, code);
}

// Null for a category outside 0 to 2, which checkedCodes() turns into an empty list.
QIvoraCombobox *LogPanel::filterCombo(int category) const
{
    return category >= 0 && category < 3 ? m_filterCombos[category] : nullptr;
}

// Reads the category stored as the value of the selected entry, not its position. With no combo or
// no selection it falls back to the system log, so callers always get a category.
int LogPanel::currentCategory() const
{
    const QIvoraComboboxItem *item = m_typeCombo ? m_typeCombo->currentItemData() : nullptr;
    return item ? item->value : Database::QActiveLogDatabase::SystemLog;
}

void LogPanel::initUI()
{
    QVBoxLayout *layout = nullptr;
    GUI_SKIN::CSkinEntry *skin = beginBuild(&layout);
    // Without a skin nothing is built; the slots therefore test m_table before they work.
    if (!skin)
        return;
    layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    layout->addWidget(buildSearchArea());

    // Called by hand once the search area exists, so the panel opens with the right columns and
    // filter and with a first search already done.
    slotLogTypeComboChange();

    layout->addWidget(createHLine(UI::defineColor(skin, GUI_SKIN::kColorLine), 1));
    layout->addWidget(buildBottomBar());
    m_lastCsvFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QWidget *LogPanel::buildSearchArea()
{
    GUI_SKIN::CSkinEntry *skin = this->skin();
    const QColor panelColor = UI::defineColor(skin, GUI_SKIN::kColorPanel);
    auto *area = new UI::PixmapWidget(this);
    area->setBackgroundColor(panelColor);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(20, 8, 20, 20);
    areaLayout->setSpacing(0);

    auto *filterBar = new QWidget(area);
    filterBar->setFixedHeight(106);
    auto *barLayout = new QVBoxLayout(filterBar);
    barLayout->setContentsMargins(0, 0, 20, 0);
    barLayout->setSpacing(0);

    auto *firstRow = new QHBoxLayout;
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->setSpacing(0);
    firstRow->setAlignment(Qt::AlignLeft);
    m_typeCombo = createComboBox(0, 0, filterBar);
    m_typeCombo->setFixedSize(188, 28);
    // The category travels as the entry's value, where currentCategory() reads it back.
    for (const TypeEntry &t : kTypes)
        m_typeCombo->addItem(QIvoraComboboxItem::Text, tr(t.text), QVariant(), t.category);
    m_typeCombo->setCurrentIndex(0);
    firstRow->addWidget(m_typeCombo);
    firstRow->addSpacing(8);
    // All the filter combos share this place in the row; slotLogTypeComboChange() keeps just the
    // current category's one visible.
    for (const TypeEntry &t : kTypes) {
        m_filterCombos[t.category] = buildFilterCombo(t.category, filterBar);
        firstRow->addWidget(m_filterCombos[t.category]);
    }
    firstRow->addSpacing(8);
    m_searchButton =
        createButton(6, 28, 28, QString(), GUI_SKIN::kButtonSearch, kImageButton, filterBar);
    firstRow->addWidget(m_searchButton);
    firstRow->addStretch();

    auto *secondRow = new QHBoxLayout;
    secondRow->setContentsMargins(0, 0, 0, 0);
    secondRow->setSpacing(0);
    m_startCheck = createCheckBox(1, tr("Start"), GUI_SKIN::kColorBright, filterBar);
    m_startPicker = new QVKTDateTimePickWidget(skin, false, filterBar, hub(), panelColor);
    m_startPicker->setFixedSize(200, 34);
    m_endCheck = createCheckBox(1, tr("End"), GUI_SKIN::kColorBright, filterBar);
    m_endPicker = new QVKTDateTimePickWidget(skin, false, filterBar, hub(), panelColor);
    m_endPicker->setFixedSize(200, 34);
    // The pickers show local wall-clock times.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime dayAgo = now.addDays(-1);
    // The default range is the last day. Local date and time are relabelled as UTC without
    // conversion: 14:30 local is handed over as 14:30 UTC, and slotSearchLog() relabels what it
    // reads back as local. Changing only one side would shift the search by the zone's offset.
    m_startPicker->setDateTime(QDateTime(dayAgo.date(), dayAgo.time(), Qt::UTC));
    m_endPicker->setDateTime(QDateTime(now.date(), now.time(), Qt::UTC));
    secondRow->addWidget(m_startCheck);
    secondRow->addSpacing(8);
    secondRow->addWidget(m_startPicker);
    secondRow->addSpacing(15);
    secondRow->addWidget(m_endCheck);
    secondRow->addSpacing(8);
    secondRow->addWidget(m_endPicker);
    secondRow->addStretch();

    barLayout->addLayout(firstRow);
    barLayout->addSpacing(3);
    barLayout->addLayout(secondRow);
    barLayout->addSpacing(3);
    areaLayout->addWidget(filterBar);

    areaLayout->addWidget(new SeparatorWidget(area,
                                              UI::defineColor(skin, GUI_SKIN::kColorRaisedVeil40),
                                              UI::defineColor(skin, GUI_SKIN::kColorDeep)));
    // Fetches the separator just added as the layout's last item. This must come before the
    // spacing below, since a spacing item has no widget and the call would go through a null
    // pointer.
    areaLayout->itemAt(areaLayout->count() - 1)->widget()->setFixedHeight(2);
    areaLayout->addSpacing(8);

    auto *tableFrame = new QFrame(area);
    auto *frameLayout = new QVBoxLayout(tableFrame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->setSpacing(0);
    m_model = new QCommonTblListModel(this, kLogColumns, kLogTableType, skin);
    m_table = new QSearchTblView(tableFrame, skin, false, kLogTableType);
    const PREFERENCE_STRUCT &pref = hub()->m_preference;
    m_table->setDateTimeFormat(pref.date_format, pref.time_format);
    // The model and the view are given the same table type.
    m_table->setSearchType(kLogTableType, m_model);
    frameLayout->addWidget(m_table);
    areaLayout->addWidget(tableFrame);

    connect(m_table, &QSearchTblView::signalCloseFullScreen, this, &LogPanel::slotCloseFullScreen);
    // Connected only after the combo was filled and its first entry chosen, so that setup can't
    // start a search while the table doesn't exist yet.
    connect(m_typeCombo, &QIvoraCombobox::itemChange, this, &LogPanel::slotLogTypeComboChange);
    connect(m_searchButton, &QPushButton::clicked, this, &LogPanel::slotSearchLog);
    connect(m_startCheck, &QIvoraCheckBox::sigSelectChange, this,
            &LogPanel::slotStartTimeCheckChange);
    connect(m_endCheck, &QIvoraCheckBox::sigSelectChange, this, &LogPanel::slotEndTimeCheckChange);
    return area;
}

QIvoraCombobox *LogPanel::buildFilterCombo(int category, QWidget *parent)
{
    const TypeEntry *type = typeOf(category);
    QIvoraCombobox *combo = createComboBox(0, 1, parent);
    combo->setFixedSize(240, 28);
    // This entry stands for the whole list and is no log code itself. The selectAll mark lets
    // checkedCodes() leave it out.
    auto *all = new QIvoraComboboxItem(QIvoraComboboxItem::Check);
    all->text = tr(type->allText);
    all->value = kAllCodes;
    all->selectAll = true;
    combo->insertItemData(all);
    combo->insertItemData(new QIvoraComboboxItem(QIvoraComboboxItem::Separator));
    // Each entry carries its code as the value, which is what the search later passes to the
    // database.
    for (int code = 0; code < type->codeCount; ++code)
        combo->addItem(QIvoraComboboxItem::Check, logCodeText(category, code), QVariant(), code);
    // Choosing the all-entry checks every entry.
    combo->setCurrentIndex(0);
    return combo;
}

QWidget *LogPanel::buildBottomBar()
{
    GUI_SKIN::CSkinEntry *skin = this->skin();
    auto *bar = new UI::PixmapWidget(this);
    bar->setBackgroundColor(UI::defineColor(skin, GUI_SKIN::kColorPanel));
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->setFixedHeight(skin->get_coordinate_size(GUI_SKIN::kSizeBottomBar));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(0);
    m_csvButton = createButton(0, 24, 24, QString(), GUI_SKIN::kButtonExport, kImageButton, bar);
    m_fullScreenButton =
        createButton(0, 24, 24, QString(), GUI_SKIN::kButtonFullScreen, kImageButton, bar);
    setButtonImage(m_fullScreenButton, tr("Fullscreen"));
    layout->addWidget(m_csvButton);
    layout->addStretch();
    layout->addWidget(m_fullScreenButton);
    connect(m_csvButton, &QPushButton::clicked, this, &LogPanel::slotClickCSVExport);
    // Offered only to a user who may back the log up, whoever logs in next.
    const auto offerExport = [this] { m_csvButton->setVisible(hub() && hub()->loginUserHolds(Rights::kLogBackup)); };
    // Evaluated once now for the user already logged in, then again on each change of login. The
    // button is the connection's context object, so the connection ends with it.
    offerExport();
    if (hub())
        connect(hub(), &QGlobalConfig::ChangeLogginStatus, m_csvButton, offerExport);
    connect(m_fullScreenButton, &QPushButton::clicked, this, &LogPanel::slotFullScreen);
    return bar;
}

// Hidden controls are this panel's full-screen mode: the table is told about it and the
// full-screen button disappears until the controls return. Both widgets are tested because
// initUI() can stop before creating them.
void LogPanel::setControlsHidden(bool hidden)
{
    DispPanel::setControlsHidden(hidden);
    m_fullScreen = hidden;
    if (m_table)
        m_table->setFullScreenMode(hidden);
    if (m_fullScreenButton)
        m_fullScreenButton->setVisible(!hidden);
}

// Returns the codes ticked in the category's filter combo, without the all-entry. Nothing ticked
// gives an empty list, which slotSearchLog() takes as no results wanted, not as no filter.
QList<int> LogPanel::checkedCodes(int category) const
{
    QList<int> codes;
    if (QIvoraCombobox *combo = filterCombo(category)) {
        for (const QIvoraComboboxItem *item : combo->checkedItems()) {
            if (!item->selectAll)
                codes << item->value;
        }
    }
    return codes;
}

void LogPanel::slotLogTypeComboChange()
{
    if (!m_table)
        return;
    const int category = currentCategory();
    const TypeEntry *type = typeOf(category);
    if (!type)
        return;
    // Every column is set, shown ones too, so columns hidden for the previous category come back:
    // going from System to Device shows Name and User again.
    for (int c = 0; c < kLogColumns; ++c)
        m_table->setColumnHidden(c, type->hidden.contains(c));
    m_table->setColumnWidthRatios(type->weights);
    for (const TypeEntry &t : kTypes)
        m_filterCombos[t.category]->setVisible(t.category == category);
    // The rows on show still belong to the previous category, so the search runs again at once.
    slotSearchLog();
}

void LogPanel::slotSearchLog()
{
    qCDebug(lcPanels) << "search log";
    if (!m_table)
        return;
    const int category = currentCategory();
    // The pickers' wall-clock values are local times.
    auto local = [](const QDateTime &shown) {
        return QDateTime(shown.date(), shown.time(), Qt::LocalTime);
    };
    // A ticked box replaces the picker's value with an open limit: the start becomes second 0 of
    // the epoch and the end becomes the current time. The end is taken anew for each search, so
    // repeating it also covers entries written since.
    const QDateTime start = m_startCheck->isChecked() ? QDateTime::fromSecsSinceEpoch(0)
                                                      : local(m_startPicker->dateTime());
    const QDateTime end = m_endCheck->isChecked() ? QDateTime::currentDateTime()
                                                  : local(m_endPicker->dateTime());
    if (end < start)
        seams::messageBox(this, 1, QString(), tr("Invalid search time "), QColorMessageBox::Done);
    const QList<int> codes = checkedCodes(category);
    // The old rows go before the test for codes, so a search with nothing ticked leaves an empty
    // table instead of outdated results.
    m_table->removeAllRows();
    if (codes.isEmpty())
        return;
    qCDebug(lcPanels) << "Log searchtime" << start << end;
    QList<Database::ACTIVE_LOG_ENTRY> rows;
    Database::QActiveLogDatabase::instance()->queryLogByCodes(
        start, end, category, codes, hub()->m_preference.log_output_count, rows);
    int position = 0;
    for (const Database::ACTIVE_LOG_ENTRY &row : rows) {
        SEARCH_LOG_ROW entry;
        // Numbers the rows from 0 in the order the query returned them; the key below is the
        // database's own sequence number.
        entry.position = position++;
        entry.time = row.time;
        entry.name = row.device_name;
        entry.user = row.user;
        // The database holds only the numeric code; its text is looked up and translated here for
        // each row.
        entry.log = logCodeText(category, row.log_code);
        entry.about = row.etc;
        entry.key = row.seq;
        m_table->addResultRow(-1, entry);
    }
    qCDebug(lcPanels) << "lstLogData.size()" << rows.size();
}

void LogPanel::slotStartTimeCheckChange(bool checked)
{
    // A ticked box means the search ignores this picker, so it is disabled.
    m_startPicker->setEnabled(!checked);
}

void LogPanel::slotEndTimeCheckChange(bool checked)
{
    m_endPicker->setEnabled(!checked);
}



void LogPanel::slotPreferenceChange()
{
    if (!m_table)
        return;
    const PREFERENCE_STRUCT &pref = hub()->m_preference;
    // Changes only how dates and times are formatted; no new search is run.
    m_table->setDateTimeFormat(pref.date_format, pref.time_format);
}

void LogPanel::slotClickCSVExport()
{
    // The right is tested again at the click, in addition to the button's visibility, so the
    // rights held at that moment decide.
    if (!m_table || !hub() || !hub()->loginUserHolds(Rights::kLogBackup))
        return;
    // The lines come from the table as it stands, not from a new query, so changed filters count
    // only after another search.
    saveCsvFile(this, m_lastCsvFolder, m_table->exportCsvLines());
}

} // namespace ORVALITEV2
