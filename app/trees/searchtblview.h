// The skinned result table of the searches and lists over a
// QCommonTblListModel. One table type chooses the column titles, the width
// weights and the row kind: 2 bookmarks, 3 events, 4 POS events, 6 to 8 the
// PTZ preset, tour and tour-step tables, 9 the activity log, 11
// video-analytics events. A search result row is activated by a double
// click or a click on the play icon in its first cell, which announces the
// row's time.
#pragma once

#include "commontbldelegate.h"
#include "commontbllistmodel.h"
#include "flattblview.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPen>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>
#include <QTableView>

class QAction;
class QCommonTblHeaderView;
class QSearchTblView;
class QVkMenu;
namespace GUI_SKIN {
class CSkinEntry;
}

// The cells of the search table: the play icon of a search result and the
// texts. Item data roles read: 258 the play icon enabled (pressed).
class QSearchTblDelegate : public QCommonTblDelegate
{
    Q_OBJECT

public:
    QSearchTblDelegate(QSearchTblView *view, int tableType, GUI_SKIN::CSkinEntry *skin);
    ~QSearchTblDelegate() override;

    void setTableType(int tableType) { m_tableType = tableType; }
    void setCheckBoxImages(bool on) { m_checkBoxImages = on; }
    // Whether a table type's first cell shows the play icon.
    static bool hasPlayIcon(int tableType);
    // Where the play icon of the cell is (also where a press takes it).
    QRect playIconRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

signals:
    void signalCheckClicked(int row, bool checked);
    void signalTextClicked(const QModelIndex &index, QString &text);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    // The cell's text area: the text rectangle with its leading edge 30
    // pixels in.
    QRect textArea(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    QSearchTblView *m_view;
    int m_tableType;
    QPersistentModelIndex m_pressedIndex;
    QIcon m_playIcon;
    QIcon m_secondIcon;
    QRect m_pressedRect;
    bool m_checkBoxImages = false;
};

class QSearchTblView : public QFlatTblView
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 33;
    // Search results are shown nine to a page.
    static constexpr int kPageRows = 9;

    // checkBoxImages: take the skin's check-box pictures for the style.
    QSearchTblView(QWidget *parent, GUI_SKIN::CSkinEntry *skin, bool checkBoxImages,
                   int tableType);
    ~QSearchTblView() override;

    // The column titles of a table type, untranslated; empty for a type
    // without columns.
    static QStringList typeTitles(int tableType);
    // One width weight per column of a table type.
    static QList<int> typeWeights(int tableType);

    // Chooses the columns of tableType and shows model (not owned).
    void setSearchType(int tableType, QCommonTblListModel *model);
    int searchType() const { return m_tableType; }
    QCommonTblListModel *tableModel() const { return m_model; }
    QStringList labels() const { return m_labels; }
    QCommonTblHeaderView *tableHeader() const { return m_header; }
    QSearchTblDelegate *tableDelegate() const { return m_delegate; }

    // Preference indexes: date 0 year first, 1 day first, 2 month first;
    // time 0 twelve-hour, 1 twenty-four-hour.
    void setDateTimeFormat(int dateFormatIndex, int timeFormatIndex);
    static QString dateFormatText(int dateFormatIndex);
    static QString timeFormatText(int timeFormatIndex);

    // row -1 appends. Log and index rows already shown are skipped and have
    // no limit; bookmark, event and POS rows stop at kPageRows, and a
    // bookmark already shown is skipped.
    void addResultRow(int row, const SEARCH_LOG_ROW &entry);
    void addResultRow(int row, const ST_BOOKMARK_SEARCH_DATA &data);
    void addResultRow(int row, const ST_EVENT_SEARCH_DATA &data);
    void addResultRow(int row, const ST_POS_EVENT_SEARCH_DATA &data);
    void addResultRow(int row, const COMMON_INDEX_DATA &data);
    // A bookmark, event, POS or index record's row, where one is shown.
    template <class Record>
    void removeResultRow(const Record &data)
    {
        if (m_model)
            m_model->removeRecordRow(data);
    }
    void removeAllRows();
    int resultCount() const;

    // Announces the time of index's row for the search types; an index
    // outside every row announces nothing.
    void activateRow(const QModelIndex &index);

    // Shares the width among the visible columns by weights (one per
    // column); a visible column of weight 0 is sized to its contents.
    void setColumnWidthRatios(const QList<int> &weights);

    // The visible titled columns as CSV lines: the header, then one line
    // per row and per child row; every field ends with "," and every line
    // with "\n".
    QStringList exportCsvLines() const;

    void setFullScreenMode(bool on) { m_fullScreenMode = on; }
    bool fullScreenMode() const { return m_fullScreenMode; }
    // What the context menu offers now: "Close Fullscreen" in full-screen
    // mode, nothing otherwise.
    QList<QAction *> contextMenuActions() const;
    QVkMenu *contextMenu() const { return m_contextMenu; }

    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }

signals:
    void selectionHasChanged();
    void signalSearchTimeSet(QDateTime time);
    void signalCloseFullScreen();

public slots:
    void slotSelectAllCheckBox(bool checked);
    void slotCheckClicked(int row, bool checked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitColumns(const QList<int> &weights, bool always);
    void pushFormats();
    bool pageFull() const;

    QPointer<QCommonTblListModel> m_model;
    GUI_SKIN::CSkinEntry *m_skin;
    int m_fittedWidth = 0;
    QColor m_backgroundColor;
    QPen m_gridPen;
    int m_tableType;
    int m_dateFormatIndex = 0;
    int m_timeFormatIndex = 1;
    QVkMenu *m_contextMenu = nullptr;
    QAction *m_closeFullScreenAction = nullptr;
    bool m_fullScreenMode = false;
    QStringList m_labels;
    QCommonTblHeaderView *m_header = nullptr;
    QSearchTblDelegate *m_delegate = nullptr;
};
