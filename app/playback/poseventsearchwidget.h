// The point-of-sale page of the event search: the POS texts recorded with
// the video of the device in playback, found by a keyword matched case-
// sensitively as a whole word, nine to a page. Paging keeps the keyword of
// the last search, whatever the field holds meanwhile. Its Export button
// has no action.
#pragma once

#include "eventsearchpage.h"

#include <media/playbacksession.h>

class QIvoraSearch;

class PosEventSearchWidget : public EventSearchPage
{
    Q_OBJECT

public:
    static constexpr int kTableType = 4;

    PosEventSearchWidget(VKTPlayBackCtrlManager *manager, QWidget *parent);
    ~PosEventSearchWidget() override;

    QIvoraSearch *searchField() const { return m_search; }
    QString keyword() const { return m_keyword; }
    int pageCount() const { return m_pageCount; }

public slots:
    void slotStartSeach();

protected:
    void showCurrentPage() override;

private:
    PB_SEARCH_QUERY query(int page) const;
    void showPage(int page);
    void addRows(const QList<PB_EVENT_ITEM> &results, int first);

    QIvoraSearch *m_search = nullptr;
    QString m_keyword;
    QDateTime m_start;
    QDateTime m_end;
};
