// The bookmark page of the event search: the bookmarks of the playing
// device found by time span and name, nine to a page, oldest first; a
// double-clicked row moves playback to that bookmark. The name is matched
// as text (a bound LIKE value), so SQL in it does nothing, while LIKE's own
// wildcards keep their meaning.
#pragma once

#include "eventsearchpage.h"

#include <database/records.h>

#include <QList>

class QIvoraSearch;

class BookMarkSearchWidget : public EventSearchPage
{
    Q_OBJECT

public:
    static constexpr int kTableType = 2;

    BookMarkSearchWidget(VKTPlayBackCtrlManager *manager, QWidget *parent);
    ~BookMarkSearchWidget() override;

    const QList<BOOKMARK_STRUCT> &results() const { return m_results; }
    QIvoraSearch *searchField() const { return m_search; }

public slots:
    void slotStartSeach();

protected:
    void showCurrentPage() override;

private:
    void buildLayout();
    void showPage(int page);
    void addRow(int position);

    QIvoraSearch *m_search = nullptr;
    QList<BOOKMARK_STRUCT> m_results;
};
