// The skinned result table of the searches and lists over a
// QCommonTblListModel. One table type chooses the column titles, the width
// weights and the row kind: 6 the PTZ preset table, 7 the PTZ tour table,
// 9 the activity log.
#pragma once

#include "commontbllistmodel.h"

#include <QColor>
#include <QList>
#include <QPen>
#include <QPointer>
#include <QStringList>
#include <QTableView>

class QAction;
class QVkMenu;
namespace GUI_SKIN {
class CSkinEntry;
}

class QSearchTblView : public QTableView
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 33;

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

    // Preference indexes: date 0 year first, 1 day first, 2 month first;
    // time 0 twelve-hour, 1 twenty-four-hour.
    void setDateTimeFormat(int dateFormatIndex, int timeFormatIndex);
    static QString dateFormatText(int dateFormatIndex);
    static QString timeFormatText(int timeFormatIndex);

    // row -1 appends. A row whose key (log) or texts (index) are already
    // shown is skipped.
    void addResultRow(int row, const SEARCH_LOG_ROW &entry);
    void addResultRow(int row, const COMMON_INDEX_DATA &data);
    void removeAllRows();
    int resultCount() const;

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

    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }

signals:
    void selectionHasChanged();
    void signalSearchTimeSet(QDateTime time);
    void signalCloseFullScreen();

public slots:
    void slotSelectAllCheckBox(bool checked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int availableWidth() const;
    void fitColumns(const QList<int> &weights, bool always);
    void pushFormats();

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
};
