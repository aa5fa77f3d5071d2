// The bookmark page of the event search: the bookmarks of the playing
// device found by time span and name, nine to a page, oldest first; a
// double-clicked row moves playback to that bookmark. The name is matched
// as text (a bound LIKE value), so SQL in it does nothing, while LIKE's own
// wildcards keep their meaning.
#pragma once

#include <database/records.h>
#include <widgets/pixmapwidget.h>

#include <QDateTime>
#include <QList>

class QCommonTblListModel;
class QIvoraButton;
class QIvoraCheckBox;
class QIvoraCombobox;
class QIvoraPageNavi;
class QIvoraSearch;
class QSearchTblView;
class QVKTDateTimePickWidget;
class VKTPlayBackCtrlManager;
namespace GUI_SKIN {
class CSkinEntry;
}

class BookMarkSearchWidget : public UI::PixmapWidget
{
    Q_OBJECT

public:
    static constexpr int kTableType = 2;
    static constexpr int kPageRows = 9;
    // Search kinds of the kind combo, in its order.
    enum SearchKind { KindEvent = 3, KindVAEvent = 11, KindBookmark = 2, KindPosEvent = 4 };

    BookMarkSearchWidget(VKTPlayBackCtrlManager *manager, QWidget *parent);
    ~BookMarkSearchWidget() override;

    int total() const { return m_total; }
    const QList<BOOKMARK_STRUCT> &results() const { return m_results; }
    QIvoraCombobox *kindCombo() const { return m_kindCombo; }
    QIvoraSearch *searchField() const { return m_search; }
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
    void slotStartSeach();
    void slotClickedPrevBtn();
    void slotClickedNextBtn();
    void slotUpdateCurrentPage();
    void slotOnSearch(QDateTime time);
    void slotSearchStartTimeStatuschange(bool checked);
    void slotSearchEndTimeStatuschange(bool checked);

private:
    void showPage(int page);
    void addRow(int position);

    VKTPlayBackCtrlManager *m_manager;
    GUI_SKIN::CSkinEntry *m_skin;
    QIvoraCombobox *m_kindCombo = nullptr;
    QIvoraSearch *m_search = nullptr;
    QIvoraCheckBox *m_startCheck = nullptr;
    QIvoraCheckBox *m_endCheck = nullptr;
    QVKTDateTimePickWidget *m_startPicker = nullptr;
    QVKTDateTimePickWidget *m_endPicker = nullptr;
    QSearchTblView *m_table = nullptr;
    QCommonTblListModel *m_model = nullptr;
    QList<BOOKMARK_STRUCT> m_results;
    QIvoraPageNavi *m_navigator = nullptr;
    QIvoraButton *m_exportButton = nullptr;
    QIvoraButton *m_cancelButton = nullptr;
    int m_total = 0;
};
