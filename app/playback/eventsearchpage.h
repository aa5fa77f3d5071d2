// What the event, video-analytics and POS pages of the event search share:
// the search-kind combo that hands other kinds to the dialog, the Start and
// End pickers over the record range, the result table of nine rows with its
// page navigator, the Export and Cancel buttons, and the move of playback
// to a double-clicked result. The queries are the pages' own.
#pragma once

#include <widgets/pixmapwidget.h>

#include <QDateTime>
#include <QList>
#include <QString>

class CPBManage;
class QCommonTblListModel;
class QHBoxLayout;
class QVBoxLayout;
class QIvoraButton;
class QIvoraCheckBox;
class QIvoraCombobox;
class QIvoraPageNavi;
class QSearchTblView;
class QVKTDateTimePickWidget;
class VKTPlayBackCtrlManager;
struct PB_EVENT_ITEM;
struct PB_SEARCH_QUERY;
namespace GUI_SKIN {
class CSkinEntry;
}

class EventSearchPage : public UI::PixmapWidget
{
    Q_OBJECT

public:
    static constexpr int kPageRows = 9;
    // Search kinds of the kind combo, in its order.
    enum SearchKind { KindEvent = 3, KindVAEvent = 11, KindBookmark = 2, KindPosEvent = 4 };

    // Nine results to a page; one page when there are none.
    static int pageCountFor(int total);
    // An engine call that appends the results first..last it holds.
    using RangeCall = int (CPBManage::*)(QList<PB_EVENT_ITEM> &, int, int) const;
    // An engine call that searches anew.
    using SearchCall = bool (CPBManage::*)(const PB_SEARCH_QUERY &);

    ~EventSearchPage() override;

    int ownKind() const { return m_ownKind; }
    int total() const { return m_total; }
    QIvoraCombobox *kindCombo() const { return m_kindCombo; }
    QIvoraCheckBox *startCheck() const { return m_startCheck; }
    QIvoraCheckBox *endCheck() const { return m_endCheck; }
    QVKTDateTimePickWidget *startPicker() const { return m_startPicker; }
    QVKTDateTimePickWidget *endPicker() const { return m_endPicker; }
    QSearchTblView *table() const { return m_table; }
    QIvoraPageNavi *pageNavigator() const { return m_navigator; }
    QIvoraButton *exportButton() const { return m_exportButton; }
    QIvoraButton *cancelButton() const { return m_cancelButton; }

signals:
    // Another search kind was chosen: the dialog shows its page.
    void changeWidget(int kind);

public slots:
    void changeWidget();
    void slotClickedPrevBtn();
    void slotClickedNextBtn();
    void slotUpdateCurrentPage();
    void slotOnSearch(QDateTime time);
    void slotSearchStartTimeStatuschange(bool checked);
    void slotSearchEndTimeStatuschange(bool checked);

protected:
    // context: the translation context of the page's texts (its class name).
    EventSearchPage(VKTPlayBackCtrlManager *manager, QWidget *parent, const char *context, int ownKind,
                    int tableType);

    // The kind combo (the kinds only with a device when kindsNeedDevice),
    // the pickers (with the DST box over the manager's limits when
    // dstPickers), the table, the navigator and the two buttons, wired.
    void buildCommon(bool kindsNeedDevice, bool dstPickers = true);
    // A query over start to end with the pickers' DST marks, for the rows
    // of one page.
    PB_SEARCH_QUERY pagedQuery(const QDateTime &start, const QDateTime &end, int page) const;
    // The column of rows: firstRow's widgets 8 px apart after the kind
    // combo, then the pickers, the separator, the table, a line and the
    // navigator with the buttons.
    void buildLayout(const QList<QWidget *> &firstRow);
    // Below the pickers: the separator, the table, a line and the bottom
    // row, which takes the navigator and the two buttons.
    void addResultRows(QVBoxLayout *layout, QHBoxLayout *bottom);
    // A text of the page, translated in its context.
    QString text(const char *source) const;

    // The body of the three navigator slots; the navigator has moved already.
    virtual void showCurrentPage() = 0;

    // Whether the device in playback keeps every result of an answer
    // (the maker SDK family), not only nine.
    bool keepsWholeAnswer() const;
    // The results of page of the engine's answer: the page's nine out of a
    // whole answer, else all it holds.
    QList<PB_EVENT_ITEM> pageResults(RangeCall range, int page) const;
    // A page searched afresh: the table emptied, the engine's search of
    // query (its answer replaces the one the engine held), then the page's
    // results through range; none without an engine.
    QList<PB_EVENT_ITEM> searchedPage(SearchCall search, RangeCall range, const PB_SEARCH_QUERY &query, int page);
    CPBManage *engine() const;

    VKTPlayBackCtrlManager *m_manager;
    GUI_SKIN::CSkinEntry *m_skin;
    const char *m_context;
    const int m_ownKind;
    const int m_tableType;
    int m_dateFormatIndex = 0;
    int m_timeFormatIndex = 1;
    QIvoraCombobox *m_kindCombo = nullptr;
    QIvoraCheckBox *m_startCheck = nullptr;
    QIvoraCheckBox *m_endCheck = nullptr;
    QVKTDateTimePickWidget *m_startPicker = nullptr;
    QVKTDateTimePickWidget *m_endPicker = nullptr;
    QSearchTblView *m_table = nullptr;
    QCommonTblListModel *m_model = nullptr;
    QIvoraPageNavi *m_navigator = nullptr;
    QIvoraButton *m_exportButton = nullptr;
    QIvoraButton *m_cancelButton = nullptr;
    int m_total = 0;
    int m_pageCount = 1;

private:
    int kindEntry() const;
};
