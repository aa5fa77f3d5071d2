// The event and video-analytics pages of the event search: a time span,
// event kinds and channels sent through the playback engine as one count
// request and one request per page of nine results, the pages shown from
// the device's answers, and every result written to a CSV file page by
// page behind the wait dialog. The two pages differ only in their kinds,
// their table and the engine's family of queries (EventKindFamily).
#pragma once

#include "eventsearchpage.h"

#include <media/playbacksession.h>
#include <widgets/loaddingdlg.h>

#include <QPointer>
#include <QStringList>



// One check entry of the event-kind combo.
struct EventKindEntry {
    const char *text;
    int value;
};

// What tells the event page from the video-analytics page.
struct EventKindFamily {
    const char *context;  // translation context: the page's class name
    int ownKind;
    int tableType;
    const EventKindEntry *kinds;  // after the all-entry and its separator
    int kindCount;
    int (CPBManage::*count)(const PB_SEARCH_QUERY &);
    bool (CPBManage::*search)(const PB_SEARCH_QUERY &);
    EventSearchPage::RangeCall range;
    int (CPBManage::*storedCount)() const;
};

class EventKindSearchPage : public EventSearchPage
{
    Q_OBJECT

public:
    static constexpr int kAllEntryValue = 14;

    ~EventKindSearchPage() override;

    QIvoraCombobox *eventKindCombo() const { return m_eventCombo; }
    QIvoraCombobox *channelCombo() const { return m_channelCombo; }
    QIvoraButton *searchButton() const { return m_searchButton; }
    int pageCount() const { return m_pageCount; }
    bool isBusy() const { return m_busy; }
    bool stopRequested() const { return m_stop; }
    // The wait dialog while one is open.
    QLoaddingDlg *waitDialog() const { return m_waitDialog; }
    // What the last search sent.
    const QList<int> &eventKinds() const { return m_eventKinds; }
    const QStringList &channels() const { return m_channels; }
    // The file name the export offers, without its folder.
    QString suggestedFileName() const;

public slots:
    void slotStartSeach();
    void slotExport();
    void slotLoadExitFlagOn();

protected:
    EventKindSearchPage(VKTPlayBackCtrlManager *manager, QWidget *parent, const EventKindFamily &family);

    void showCurrentPage() override;
    // Asks the device for page p and shows its rows.
    void searchPage(int page);
    // Shows page p from the results the engine holds.
    void showHeldPage(int page);
    void openWaitDialog(const QString &text);
    void closeWaitDialog();

private:
    PB_SEARCH_QUERY query(int page) const;
    void addRows(const QList<PB_EVENT_ITEM> &results, int first);

    const EventKindFamily m_family;
    QIvoraCombobox *m_eventCombo = nullptr;
    QIvoraCombobox *m_channelCombo = nullptr;
    QIvoraButton *m_searchButton = nullptr;
    QList<int> m_eventKinds;
    QStringList m_channels;
    QDateTime m_start;
    QDateTime m_end;
    bool m_stop = false;
    bool m_busy = false;
    QPointer<QLoaddingDlg> m_waitDialog;
};
