/*
 * Searches a device for events of chosen kinds and channels in a time span, shows the answer page
 * by page and exports it as CSV. The family passed to the constructor supplies the list of kinds
 * and the engine's count, search and range calls, so one class serves several kinds of search. A
 * search first stores the chosen times, kinds and channels in members, then counts, sets up the
 * pages and loads the first. Paging and export build their queries from those members, so they
 * need a finished search and ignore later changes in the controls.
 */
#include "eventkindsearchpage.h"

#include "datetimepickwidget.h"
#include "playbacklog.h"
#include "vktplaybackctrlmanager.h"

#include <common/filename.h>
#include <media/pbmanage.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <trees/commontbllistmodel.h>
#include <trees/csvfield.h>
#include <trees/searchtblview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/loaddingdlg.h>
#include <widgets/panelseams.h>
#include <widgets/widgetfactory.h>

#include <QFile>
#include <QLocale>
#include <QStandardPaths>

namespace {

// The tables are indexed by the date and time format preferences. The file parts have no
// separators, since a colon is not allowed in Windows file names; the line parts are for the CSV
// rows, where the date's trailing space parts it from the time.
const char *const kFileDateParts[] = {"yyyyMMdd", "ddMMyyyy", "MMddyyyy"};
const char *const kFileTimeParts[] = {"APhhmmss", "hhmmss"};
const char *const kLineDateParts[] = {"yyyy-MM-dd ", "dd-MM-yyyy ", "MM-dd-yyyy "};
const char *const kLineTimeParts[] = {"APhh:mm:ss", "hh:mm:ss"};

// An index outside the table takes the first entry: index 2 in a two-entry time table gives the AP
// form.
template <size_t N>
QString pick(const char *const (&parts)[N], int index)
{
    return QString::fromLatin1(parts[index >= 0 && index < int(N) ? index : 0]);
}

// Builds one checkable entry, which the callers hand to a combo box. The mark is a pointer into
// the skin and stays null when the skin has no such image.
QIvoraComboboxItem *checkEntry(const QString &text, int value, QPixmap *mark)
{
    auto *item = new QIvoraComboboxItem(QIvoraComboboxItem::Check);
    item->text = text;
    item->value = value;
    item->checkMark = mark;
    return item;
}
} // namespace

EventKindSearchPage::EventKindSearchPage(VKTPlayBackCtrlManager *manager, QWidget *parent,
                                         const EventKindFamily &family)
    : EventSearchPage(manager, parent, family.context, family.ownKind, family.tableType), m_family(family)
{
    buildCommon(family.ownKind == KindEvent);
    GUI_SKIN::BUTTONIMG *markImage = m_skin ? m_skin->get_button_image(GUI_SKIN::kButtonCheckOnAlt) : nullptr;
    QPixmap *mark = markImage ? markImage->normal : nullptr;

    m_eventCombo = createComboBox(0, 1, this);
    m_eventCombo->setFixedSize(184, 28);
    QIvoraComboboxItem *allKinds = checkEntry(text("All Event"), kAllEntryValue, mark);
    allKinds->selectAll = true;
    m_eventCombo->insertItemData(allKinds);
    m_eventCombo->insertItemData(new QIvoraComboboxItem(QIvoraComboboxItem::Separator));
    // The kinds keep the family's order, and each entry's value is what later goes into the query
    // as an event type.
    for (int i = 0; i < family.kindCount; ++i)
        m_eventCombo->insertItemData(checkEntry(text(family.kinds[i].text), family.kinds[i].value, mark));
    // The all-entry made current checks every entry.
    m_eventCombo->setCurrentIndex(0);

    m_channelCombo = createComboBox(0, 1, this);
    m_channelCombo->setFixedSize(184, 28);
    // The channel list is filled once, from the device open at construction. Without a device it
    // stays empty, and so does the channel list of a query.
    if (const TySpDeviceInfo device = m_manager ? m_manager->device() : TySpDeviceInfo()) {
        if (DEVICE_INFO::IsRecorderType(device->GetDeviceType())) {
            QIvoraComboboxItem *all = checkEntry(text("All Ch"), kAllEntryValue, mark);
            all->selectAll = true;
            m_channelCombo->insertItemData(all);
            m_channelCombo->insertItemData(new QIvoraComboboxItem(QIvoraComboboxItem::Separator));
            int number = 0;
            for (const TySpDeviceInfo &channel : device->GetChildren()) {
                // The value is just the running position in the list, from 0; the channel's key
                // travels in userData.
                QIvoraComboboxItem *entry = checkEntry(channel->GetDeviceName(true), number++, mark);
                entry->userData = channel->GetUuid();
                m_channelCombo->insertItemData(entry);
            }
        } else {
            // The session names channels by their keys: the device's own key,
            // not its channel number, lets its results through.
            QIvoraComboboxItem *entry = checkEntry(device->GetDeviceName(true), device->GetDeviceChannel(), mark);
            entry->userData = device->GetUuid();
            m_channelCombo->insertItemData(entry);
        }
        m_channelCombo->setCurrentIndex(0);
    }

    m_searchButton = createButton(6, 28, 28, QString(), GUI_SKIN::kButtonEventSearch, kImageButton, this);
    buildLayout({m_eventCombo, m_channelCombo, m_searchButton});

    connect(m_searchButton, &QPushButton::clicked, this, &EventKindSearchPage::slotStartSeach);
    connect(m_exportButton, &QPushButton::clicked, this, &EventKindSearchPage::slotExport);
}

EventKindSearchPage::~EventKindSearchPage()
{
    closeWaitDialog();
}

// Builds the query from the values stored when the search began, not from the controls, so all
// pages of one answer are asked for with the same conditions.
PB_SEARCH_QUERY EventKindSearchPage::query(int page) const
{
    PB_SEARCH_QUERY q = pagedQuery(m_start, m_end, page);
    q.channelKeys = m_channels;
    q.eventTypes = m_eventKinds;
    return q;
}

// Closes a dialog still open, so there is at most one, and clears the stop flag left by an earlier
// run. The dialog is modal but opened with show, so the caller goes on with its work at once.
void EventKindSearchPage::openWaitDialog(const QString &text)
{
    closeWaitDialog();
    m_stop = false;
    auto *dialog = new QLoaddingDlg(text, this, m_skin);
    dialog->setCloseButtonHidden(true);
    dialog->setModal(true);
    connect(dialog, &QLoaddingDlg::signalExitLoading, this, &EventKindSearchPage::slotLoadExitFlagOn);
    m_waitDialog = dialog;
    dialog->show();
}

// Does nothing when no dialog is open. The member is cleared and the connection cut before hiding,
// so closing from here cannot set the stop flag. deleteLater keeps the dialog alive until control
// is back in the event loop, in case one of its own signals led here.
void EventKindSearchPage::closeWaitDialog()
{
    if (m_waitDialog) {
        QLoaddingDlg *dialog = m_waitDialog;
        m_waitDialog = nullptr;
        dialog->disconnect(this);
        dialog->hide();
        dialog->deleteLater();
    }
}

// Just leaves a mark; slotExport tests it before each page, so a page already begun is still
// written.
void EventKindSearchPage::slotLoadExitFlagOn()
{
    m_stop = true;
}

// Runs a new search from the controls. The order matters: the old answer is cleared first, then
// the conditions are stored, because query reads them, and the count comes before the first page,
// because the page count depends on it.
void EventKindSearchPage::slotStartSeach()
{
    // A second start while one is running is ignored; it would otherwise replace the stored
    // conditions under the running search.
    if (m_busy)
        return;
    openWaitDialog(text("Please wait."));
    m_navigator->setPageCount(1);
    m_navigator->setCurrentPage(0);
    m_busy = true;
    m_table->removeAllRows();
    m_total = 0;
    m_eventKinds.clear();
    for (const QIvoraComboboxItem *item : m_eventCombo->checkedItems())
        m_eventKinds << item->value;
    m_channels.clear();
    // An entry with userData gives its key; one without gives its value as text.
    for (const QIvoraComboboxItem *item : m_channelCombo->checkedItems())
        m_channels << (item->userData.isValid() ? item->userData.toString() : QString::number(item->value));
    // A start after the end goes to the device as it is.
    m_start = m_startPicker->dateTime();
    m_end = m_endPicker->dateTime();
    qCDebug(lcPlayback) << "Event Search Start : " << m_start;
    qCDebug(lcPlayback) << "Event Search End : " << m_end;
    if (CPBManage *pb = engine()) {
        (pb->*m_family.count)(query(0));
        // A failed count leaves the engine's previous one.
        m_total = (pb->*m_family.storedCount)();
    }
    // The page count is set before the current page, so the navigator already knows its new range.
    m_pageCount = pageCountFor(m_total);
    m_navigator->setPageCount(m_pageCount);
    m_navigator->setCurrentPage(0);
    if (m_total > 0)
        searchPage(0);
    m_busy = false;
    closeWaitDialog();
}

// Numbers the rows through the whole answer, not within the page: the first item gets the number
// passed in and the others follow. The event's text is looked up from its code.
void EventKindSearchPage::addRows(const QList<PB_EVENT_ITEM> &results, int first)
{
    int position = first;
    for (const PB_EVENT_ITEM &item : results) {
        ST_EVENT_SEARCH_DATA data;
        data.tableType = m_tableType;
        data.ordinal = position++;
        data.channelIndex = item.channel;
        data.deviceText = item.deviceName;
        data.eventText = CPBManage::GetVAEventTypeText(item.code);
        data.time = item.time;
        m_table->addResultRow(-1, data);
    }
}

// Asks the device for one page and shows it. The row numbers start at the page's offset: with 100
// rows a page, page 2 starts at 200.
void EventKindSearchPage::searchPage(int page)
{
    addRows(searchedPage(m_family.search, m_family.range, query(page), page), page * kPageRows);
}

// Shows a page from what the engine already holds, without a new search. The table is emptied
// first, so without an engine it stays empty.
void EventKindSearchPage::showHeldPage(int page)
{
    m_table->removeAllRows();
    CPBManage *pb = engine();
    if (!pb)
        return;
    // Both ends of the range are included, hence the - 1: with 100 rows a page, page 1 asks for
    // 100 to 199.
    QList<PB_EVENT_ITEM> held;
    (pb->*m_family.range)(held, page * kPageRows, page * kPageRows + kPageRows - 1);
    addRows(held, page * kPageRows);
}

// When the whole answer is held, the page is read from the engine; otherwise it is searched for
// again, unless the last count was 0.
void EventKindSearchPage::showCurrentPage()
{
    if (!m_manager || !m_manager->device())
        return;
    const int page = m_navigator->currentPage();
    if (keepsWholeAnswer())
        showHeldPage(page);
    else if (m_total > 0)
        searchPage(page);
}

// Joins the device name with the start and end of the last search, not the times now in the
// pickers. Format indexes 0 and 1 write each time as yyyyMMddhhmmss.
QString EventKindSearchPage::suggestedFileName() const
{
    const TySpDeviceInfo device = m_manager ? m_manager->device() : TySpDeviceInfo();
    const QString format = pick(kFileDateParts, m_dateFormatIndex) + pick(kFileTimeParts, m_timeFormatIndex);
    const QLocale locale;
    // The device's name may hold separators: it names no folder here.
    return text("Event_") + SafeFileName(device ? device->GetDeviceName(true) : QString()) + QStringLiteral("_")
           + locale.toString(m_start, format) + QStringLiteral("~") + locale.toString(m_end, format)
           + QStringLiteral(".csv");
}

// Writes the whole answer, not just the page on screen, by searching each page again with the
// stored conditions. It needs a search that found something, an engine, a session and an open
// device.
void EventKindSearchPage::slotExport()
{
    CPBManage *pb = engine();
    if (m_total == 0 || !pb || !m_manager || !m_manager->session() || !m_manager->device())
        return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString path = ORVALITEV2::seams::saveFileName(this, text("CSV Export"),
                                                         folder + QLatin1Char('/') + suggestedFileName(),
                                                         QStringLiteral(".csv"));
    // A cancelled dialog, or a file that cannot be opened, asks nothing.
    if (path.isEmpty())
        return;
    QFile file(path);
    // Truncate replaces an existing file of that name. In text mode the line ends follow the
    // platform, so each newline becomes CR LF on Windows.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qCWarning(lcPlayback) << "csv file error" << file.error();
        return;
    }
    // Opened after the file dialog is done and the file is open; this also clears the stop flag
    // that the loop tests.
    openWaitDialog(text("Please wait."));
    file.write((csvField(text("Time")) + QLatin1Char(',') + csvField(text("Device")) + QLatin1Char(',')
                + csvField(text("Event")) + QLatin1Char('\n'))
                   .toUtf8());
    const QString format = pick(kLineDateParts, m_dateFormatIndex) + pick(kLineTimeParts, m_timeFormatIndex);
    const QLocale locale;
    // Stopping ends the loop between pages, and the rows written so far stay in the file.
    for (int page = 0; page < m_pageCount && !m_stop; ++page) {
        (pb->*m_family.search)(query(page));
        // Reads the results of the search made just before, so the two calls must stay paired page
        // by page.
        for (const PB_EVENT_ITEM &item : pageResults(m_family.range, page)) {
            // Names come from the device: a comma or quote in one stays in its field.
            const QString line = csvField(locale.toString(item.time, format)) + QLatin1Char(',')
                                 + csvField(item.deviceName) + QLatin1Char(',')
                                 + csvField(CPBManage::GetVAEventTypeText(item.code)) + QLatin1Char('\n');
            file.write(line.toUtf8());
        }
    }
    file.close();
    closeWaitDialog();
}
