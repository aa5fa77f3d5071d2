/*
 * Searches the playing device's bookmarks by time span and name and shows them page by page. A
 * search loads the whole result list into memory; turning a page later refills the table from that
 * list without asking the database again. The search sets the list, its total and the page count
 * together, and paging relies on the three agreeing.
 */
#include "bookmarksearchwidget.h"

#include "datetimepickwidget.h"
#include "playbacklayout.h"
#include "vktplaybackctrlmanager.h"

#include <config/globalconfig.h>
#include <database/configdatabase.h>
#include <skin/skinentry.h>
#include <trees/commontbllistmodel.h>
#include <trees/searchtblview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/ivorasearch.h>
#include <widgets/separatorwidget.h>
#include <widgets/skinlook.h>
#include <widgets/widgetfactory.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

BookMarkSearchWidget::BookMarkSearchWidget(VKTPlayBackCtrlManager *manager, QWidget *parent)
    : EventSearchPage(manager, parent, "BookMarkSearchWidget", KindBookmark, kTableType)
{
    // The bookmark page's pickers have no DST box.
    buildCommon(true, false);
    m_model->setDevices(manager ? manager->hub() : nullptr);
    m_search = createSearchWidget(1, tr("Search"), this);
    // Into the focus chain right after the kind combo, as it sits.
    setTabOrder(m_kindCombo, m_search);
    // Comes after the widgets are made, because the layout places m_search and the common controls
    // through their members.
    buildLayout();
    connect(m_search, &QIvoraSearch::sigBtnClicked, this, &BookMarkSearchWidget::slotStartSeach);
}

// Its own rows: the search field beside the kind combo, the rows spanning
// the page's width.
void BookMarkSearchWidget::buildLayout()
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    QHBoxLayout *first = tightRow();
    first->addWidget(m_kindCombo);
    first->addSpacing(8);
    first->addWidget(m_search);
    first->addStretch();
    layout->addLayout(first);
    layout->addSpacing(6);
    QHBoxLayout *times = tightRow();
    times->addWidget(m_startCheck);
    times->addSpacing(8);
    times->addWidget(m_startPicker);
    times->addSpacing(8);
    times->addWidget(m_endCheck);
    times->addSpacing(8);
    times->addWidget(m_endPicker);
    times->addStretch();
    layout->addLayout(times);
    addResultRows(layout, tightRow());
}

BookMarkSearchWidget::~BookMarkSearchWidget() = default;

// Old rows, list and total are dropped first. Without a device or a database, or when the query
// fails, the search ends like one with no hits: an empty list and a total of 0.
void BookMarkSearchWidget::slotStartSeach()
{
    m_table->removeAllRows();
    m_results.clear();
    m_total = 0;
    const QString text = m_search->lineEdit()->text();
    const qint64 end = m_endPicker->dateTime().toSecsSinceEpoch();
    const qint64 start = m_startPicker->dateTime().toSecsSinceEpoch();
    const TySpDeviceInfo device = m_manager ? m_manager->device() : TySpDeviceInfo();
    Database::QConfigDatabase *db = m_manager ? m_manager->bookmarkDatabase() : nullptr;
    if (device && db && !db->searchBookmarks(m_results, int(device->GetDeviceIndex()), start, end, text))
        m_results.clear();
    m_total = m_results.size();
    m_navigator->setPageCount(pageCountFor(m_total));
    m_navigator->setCurrentPage(0);
    // The table keeps the first page.
    for (int i = 0; i < m_total; ++i)
        addRow(i);
}

// The position is an index into m_results, not a row of the page: with nine rows a page, the first
// row of page 1 carries 9. It must be below the list's size.
void BookMarkSearchWidget::addRow(int position)
{
    const BOOKMARK_STRUCT &b = m_results.at(position);
    ST_BOOKMARK_SEARCH_DATA data;
    data.tableType = kTableType;
    data.position = position;
    data.bookmarkId = b.bookmark_index;
    data.name = b.bookmark_name;
    data.deviceIndex = b.device_index;
    data.deviceIndexCopy = b.device_index;
    data.reserved = 0;
    // The stored value is seconds since the epoch; without Qt::UTC the result would be in the
    // machine's local time.
    data.time = QDateTime::fromSecsSinceEpoch(b.datetime, Qt::UTC);
    m_table->addResultRow(-1, data);
}

void BookMarkSearchWidget::showPage(int page)
{
    m_table->removeAllRows();
    // The table is already empty here, so a negative page leaves it blank.
    if (page < 0)
        return;
    // With nine rows a page and 20 hits, page 2 runs from 18 up to min(27, 20) = 20 and adds two
    // rows.
    const int last = std::min(page * kPageRows + kPageRows, m_total);
    for (int i = page * kPageRows; i < last; ++i)
        addRow(i);
}

void BookMarkSearchWidget::showCurrentPage()
{
    // With no hits the pager's position means nothing, so the table is left alone.
    if (m_total > 0)
        showPage(m_navigator->currentPage());
}
