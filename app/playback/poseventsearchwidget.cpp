/*
 * Searches point-of-sale texts through the playback engine and lists the hits a page at a time. A
 * search first stores the keyword and both times in members, then counts the hits, sizes the page
 * navigator and shows page 0. Later page changes build their query from those stored members, so
 * editing the fields has no effect until the next search.
 */
#include "poseventsearchwidget.h"

#include "datetimepickwidget.h"
#include "vktplaybackctrlmanager.h"

#include <media/pbmanage.h>
#include <trees/commontbllistmodel.h>
#include <trees/searchtblview.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/ivorasearch.h>
#include <widgets/widgetfactory.h>

#include <QLineEdit>

#include <algorithm>

PosEventSearchWidget::PosEventSearchWidget(VKTPlayBackCtrlManager *manager, QWidget *parent)
    : EventSearchPage(manager, parent, "PosEventSearchWidget", KindPosEvent, kTableType)
{
    buildCommon(false);
    m_search = createSearchWidget(1, tr("Search"), this);
    buildLayout({m_search});
    connect(m_search, &QIvoraSearch::sigBtnClicked, this, &PosEventSearchWidget::slotStartSeach);
}

PosEventSearchWidget::~PosEventSearchWidget() = default;

PB_SEARCH_QUERY PosEventSearchWidget::query(int page) const
{
    // Every query asks for the keyword as a case-sensitive whole word.
    PB_SEARCH_QUERY q = pagedQuery(m_start, m_end, page);
    q.keyword = m_keyword;
    q.caseSensitive = true;
    q.wholeWord = true;
    return q;
}

void PosEventSearchWidget::slotStartSeach()
{
    m_table->removeAllRows();
    m_total = 0;
    m_keyword = m_search->lineEdit()->text();
    m_start = m_startPicker->dateTime();
    m_end = m_endPicker->dateTime();
    // Without an engine the total stays 0; a negative count is also taken as 0, and then no page
    // is fetched.
    if (CPBManage *pb = engine())
        m_total = std::max(0, pb->GetPOSEventCount(query(0)));
    m_pageCount = pageCountFor(m_total);
    m_navigator->setPageCount(m_pageCount);
    m_navigator->setCurrentPage(0);
    if (m_total > 0)
        showPage(0);
}

void PosEventSearchWidget::addRows(const QList<PB_EVENT_ITEM> &results, int first)
{
    int position = first;
    for (const PB_EVENT_ITEM &item : results) {
        ST_POS_EVENT_SEARCH_DATA data;
        data.tableType = kTableType;
        // Ordinals run on across pages: with nine rows to a page, page 2 starts at 18.
        data.ordinal = position++;
        data.identity = 0;
        data.deviceText = item.deviceName;
        data.billText = item.text1;
        data.time = item.time;
        m_table->addResultRow(-1, data);
    }
}

void PosEventSearchWidget::showPage(int page)
{
    addRows(searchedPage(&CPBManage::SearchPOSEvents, &CPBManage::GetPOSEventResultsRange, query(page), page),
            page * kPageRows);
}

void PosEventSearchWidget::showCurrentPage()
{
    const int page = m_navigator->currentPage();
    // When the whole answer is already held, only its slice is read, both ends included: page 2 is
    // 18 to 26. Otherwise the page is searched again with the stored query.
    if (keepsWholeAnswer()) {
        m_table->removeAllRows();
        if (CPBManage *pb = engine()) {
            QList<PB_EVENT_ITEM> held;
            pb->GetPOSEventResultsRange(held, page * kPageRows, page * kPageRows + kPageRows - 1);
            addRows(held, page * kPageRows);
        }
    } else if (m_total > 0) {
        showPage(page);
    }
}
