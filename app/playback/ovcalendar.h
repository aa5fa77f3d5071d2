// The popup month calendar: a month title between two month buttons, a
// weekday header and a grid of six weeks from Monday, drawn as a rich-text
// table. A day of the shown month is reported with selectDate; a day of a
// neighbouring month turns the page instead. The search calendar and the
// date and time picker build on it.
#pragma once

#include <QDate>
#include <QDialog>
#include <QTextBrowser>

#include <array>

class ColorWidget;
class IHubPreferences;
class QLabel;
class QTextCharFormat;
namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class PsButton;
}

// A text browser that reports presses and double clicks by table cell and
// never selects text.
class SelectableTextBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    SelectableTextBrowser(int rows, int columns, QWidget *parent = nullptr);

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }

signals:
    void clickedCell(int row, int column);
    void doubleClickedCell(int row, int column);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // The cell under pos; false outside every table.
    bool cellAt(const QPoint &pos, int *row, int *column) const;

    int m_rows;
    int m_columns;
};

class OvCalendar : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kRows = 6;
    static constexpr int kColumns = 7;
    static constexpr int kCells = kRows * kColumns;

    // preferences: where the title's date format comes from; null: the first format.
    OvCalendar(GUI_SKIN::CSkinEntry *skin, IHubPreferences *preferences);
    ~OvCalendar() override;

    QDate shownDate() const { return m_date; }
    QString titleFormat() const { return m_titleFormat; }
    // The date of each grid cell as last drawn, row by row.
    const std::array<QDate, kCells> &cellDates() const { return m_arryCalendarCellData; }
    QLabel *titleLabel() const { return m_title; }
    UI::PsButton *previousButton() const { return m_preButton; }
    UI::PsButton *nextButton() const { return m_nextButton; }
    QTextBrowser *weekHeader() const { return m_weekHeader; }
    SelectableTextBrowser *grid() const { return m_grid; }

    // The title format of a date_format preference index.
    static QString titleFormatFor(int dateFormatIndex);

signals:
    void selectDate(const QDate &date);

public slots:
    void setDate(const QDate &date);
    virtual void nextMonth();
    virtual void preMonth();
    void clickDayCell(int row, int column);
    void selectDayCell(int row, int column);
    void slotPreferenceChange();

public:
    virtual void drawCalendar();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    GUI_SKIN::CSkinEntry *skin() const { return m_skin; }
    // The grid emptied and one 6 x 7 table put in, with the cursor at its
    // first cell.
    class QTextTable *beginGrid();
    // The day number of date into the table's cell at index, in format.
    void putDay(QTextTable *table, int index, const QDate &date, const QTextCharFormat &format);
    QTextCharFormat dayFormat(const QColor &color) const;

    std::array<QDate, kCells> m_arryCalendarCellData;

private:
    void drawWeekHeader();
    QDate cellDate(int row, int column) const;

    GUI_SKIN::CSkinEntry *m_skin;
    IHubPreferences *m_preferences;
    QDate m_date;
    QString m_titleFormat;
    UI::PsButton *m_preButton = nullptr;
    QLabel *m_title = nullptr;
    UI::PsButton *m_nextButton = nullptr;
    QTextBrowser *m_weekHeader = nullptr;
    ColorWidget *m_line = nullptr;
    SelectableTextBrowser *m_grid = nullptr;
};
