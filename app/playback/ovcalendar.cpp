/*
 * Draws a month as a rich-text table of 42 cells and turns mouse presses on it back into dates.
 * Every drawing stores the date of each cell through putDay, and a click looks its row and column
 * up in that store, so picture and lookup must come from the same drawing. A new date goes through
 * setDate, which stores it, renews the title and calls the virtual drawCalendar, so a derived
 * calendar paints its own grid. The base month buttons take the same path.
 */
#include "ovcalendar.h"

#include "colorwidget.h"
#include "playbacklayout.h"

#include <config/globalconfig.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/psbutton.h>
#include <widgets/skinlook.h>
#include <widgets/topcolumn.h>

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QVBoxLayout>

namespace {
constexpr int kButtonFrames = 5;

const QColor kGround(17, 33, 48);
const QColor kOtherMonth(19, 52, 81);
const QColor kLine(44, 68, 90);
const QColor kEdge(59, 83, 106);

QTextTableFormat tableFormat(int spacing)
{
    QTextTableFormat format;
    format.setAlignment(Qt::AlignCenter);
    format.setBackground(kGround);
    format.setCellPadding(0);
    format.setCellSpacing(spacing);
    format.setBorder(0);
    format.setMargin(0);
    format.setBorderStyle(spacing == 0 ? QTextFrameFormat::BorderStyle_Solid
                                       : QTextFrameFormat::BorderStyle_None);
    // Equal shares of 100 / 7, about 14.29 percent, keep the columns even; otherwise the text
    // layout would size them by their content.
    QVector<QTextLength> widths;
    for (int i = 0; i < OvCalendar::kColumns; ++i)
        widths << QTextLength(QTextLength::PercentageLength, 100.0 / OvCalendar::kColumns);
    format.setColumnWidthConstraints(widths);
    return format;
}

// The fixed line height is what gives a table row its height: six day rows of 30 fill the grid's
// 180 pixels exactly.
void centreBlock(QTextCursor &cursor, int lineHeight)
{
    QTextBlockFormat block = cursor.blockFormat();
    block.setAlignment(Qt::AlignCenter);
    block.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(block);
}

void setupButton(UI::PsButton *button, GUI_SKIN::CSkinEntry *skin, quint32 imageId)
{
    // The popup hides itself when it loses focus, so a button that took the focus on a click would
    // close it.
    button->setFocusPolicy(Qt::NoFocus);
    // Holding the button down keeps turning pages.
    button->setAutoRepeat(true);
    if (const GUI_SKIN::BUTTONIMG *image = skin ? skin->get_button_image(imageId) : nullptr)
        button->setStatePixmaps(image->normal, image->hover, image->pressed, image->fifth, image->disabled,
                                kButtonFrames);
    else
        button->setFixedSize(20, 20);
}

void plainBrowser(QTextBrowser *browser)
{
    browser->setFrameShape(QFrame::NoFrame);
    browser->setContentsMargins(0, 0, 0, 0);
    // A document margin would push the table down and inwards, and six rows of 30 would no longer
    // fit the fixed 180 pixels.
    browser->document()->setDocumentMargin(0);
    browser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser->setFocusPolicy(Qt::NoFocus);
    browser->setOpenLinks(false);
    QPalette palette = browser->palette();
    palette.setColor(QPalette::Base, kGround);
    browser->setPalette(palette);
}

} // namespace

// ---------------------------------------------------------------- SelectableTextBrowser

SelectableTextBrowser::SelectableTextBrowser(int rows, int columns, QWidget *parent)
    : QTextBrowser(parent), m_rows(rows), m_columns(columns)
{
}

bool SelectableTextBrowser::cellAt(const QPoint &pos, int *row, int *column) const
{
    // This yields the text position nearest to the point, so a press on the blank part of a cell
    // still finds that cell. The outputs are written only when true is returned.
    const QTextCursor cursor = cursorForPosition(pos);
    QTextTable *table = cursor.currentTable();
    if (!table)
        return false;
    const QTextTableCell cell = table->cellAt(cursor);
    if (!cell.isValid())
        return false;
    *row = cell.row();
    *column = cell.column();
    return true;
}

void SelectableTextBrowser::mousePressEvent(QMouseEvent *event)
{
    // The base handling is left out: no selection, no caret. A grid
    // hidden by an earlier report (the picker's popup) reports no more.
    int row = 0, column = 0;
    if (isVisible() && cellAt(event->pos(), &row, &column))
        emit clickedCell(row, column);
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so one double
// click gives clickedCell first and doubleClickedCell after it.
void SelectableTextBrowser::mouseDoubleClickEvent(QMouseEvent *event)
{
    int row = 0, column = 0;
    if (isVisible() && cellAt(event->pos(), &row, &column))
        emit doubleClickedCell(row, column);
}

// ---------------------------------------------------------------- OvCalendar

OvCalendar::OvCalendar(GUI_SKIN::CSkinEntry *skin, IHubPreferences *preferences)
    : QDialog(nullptr), m_skin(skin), m_preferences(preferences), m_date(QDate::currentDate())
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(298, 278);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kGround);
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);

    // Must be set before the title label below is created from it. Without preferences, index 0
    // applies.
    m_titleFormat = titleFormatFor(m_preferences ? m_preferences->preference().date_format : 0);

    m_title = new QLabel(QLocale().toString(m_date, m_titleFormat), this);
    dressLabel(m_title, UI::skinFont(skin, GUI_SKIN::kFontCalendarTitle), Qt::white);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFixedHeight(28);

    m_preButton = new UI::PsButton(this, 0, QStringLiteral("PreMonth"));
    setupButton(m_preButton, skin, GUI_SKIN::kButtonCalendarPrevious);
    m_nextButton = new UI::PsButton(this, 0, QStringLiteral("NextMonth"));
    setupButton(m_nextButton, skin, GUI_SKIN::kButtonCalendarNext);

    m_weekHeader = new QTextBrowser(this);
    plainBrowser(m_weekHeader);
    m_weekHeader->setFixedHeight(27);
    m_line = new ColorWidget(this, kLine, Qt::white);
    m_line->setFixedHeight(1);
    m_grid = new SelectableTextBrowser(kRows, kColumns, this);
    plainBrowser(m_grid);
    m_grid->setFixedHeight(180);

    auto *layout = UI::topColumn(this, 0, 0, 0, 0);
    layout->addSpacing(13);
    QHBoxLayout *titleRow = tightRow();
    titleRow->addSpacing(8);
    titleRow->addWidget(m_preButton);
    titleRow->addWidget(m_title);
    titleRow->addWidget(m_nextButton);
    titleRow->addSpacing(10);
    layout->addLayout(titleRow);
    layout->addSpacing(11);
    QHBoxLayout *headerRow = tightRow();
    headerRow->addSpacing(16);
    headerRow->addWidget(m_weekHeader);
    headerRow->addSpacing(16);
    layout->addLayout(headerRow);
    layout->addSpacing(3);
    QHBoxLayout *lineRow = tightRow();
    lineRow->addSpacing(16);
    lineRow->addWidget(m_line);
    lineRow->addSpacing(16);
    layout->addLayout(lineRow);
    QHBoxLayout *gridRow = tightRow();
    gridRow->addSpacing(16);
    gridRow->addWidget(m_grid);
    gridRow->addSpacing(16);
    layout->addLayout(gridRow);

    connect(m_preButton, &QPushButton::clicked, this, &OvCalendar::preMonth);
    connect(m_nextButton, &QPushButton::clicked, this, &OvCalendar::nextMonth);
    connect(m_grid, &SelectableTextBrowser::clickedCell, this, &OvCalendar::clickDayCell);
    connect(m_grid, &SelectableTextBrowser::doubleClickedCell, this, &OvCalendar::selectDayCell);
    // The queued connection runs the slot from the event loop, after the code that announced the
    // change has returned.
    if (m_preferences)
        m_preferences->connectPreferenceChange(this, [this] { slotPreferenceChange(); }, Qt::QueuedConnection);

    drawWeekHeader();
    // The base grid, also under a derived calendar's constructor.
    OvCalendar::drawCalendar();
}

OvCalendar::~OvCalendar() = default;

// Indexes 1 and 2 put the month first; 0 and any other value put the year first.
QString OvCalendar::titleFormatFor(int dateFormatIndex)
{
    return dateFormatIndex == 1 || dateFormatIndex == 2 ? QStringLiteral("MMMM yyyy")
                                                        : QStringLiteral("yyyy MMMM");
}

void OvCalendar::setDate(const QDate &date)
{
    // An invalid date changes nothing: the page, the title and the stored cells stay as they were.
    if (!date.isValid())
        return;
    m_date = date;
    m_title->setText(QLocale().toString(date, m_titleFormat));
    drawCalendar();
}

void OvCalendar::nextMonth()
{
    // addMonths cuts the day to the length of the new month: 31 January becomes 28 or 29 February,
    // and paging back from there gives 28 or 29 January, not the 31st.
    setDate(m_date.addMonths(1));
}

void OvCalendar::preMonth()
{
    setDate(m_date.addMonths(-1));
}

void OvCalendar::slotPreferenceChange()
{
    if (m_preferences)
        m_titleFormat = titleFormatFor(m_preferences->preference().date_format);
}

QDate OvCalendar::cellDate(int row, int column) const
{
    const int index = row * kColumns + column;
    // The column needs its own check, since row 0, column 7 would give index 7 and pass for row 1,
    // column 0. The last valid cell is row 5, column 6, index 41; row 6, column 0 gives 42 and
    // returns an invalid date.
    if (row < 0 || column < 0 || column >= kColumns || index >= kCells)
        return QDate();
    return m_arryCalendarCellData[size_t(index)];
}

void OvCalendar::clickDayCell(int row, int column)
{
    // The date is read first because drawCalendar rewrites the stored cells.
    const QDate date = cellDate(row, column);
    drawCalendar();
    if (!date.isValid())
        return;
    // Comparing the month number alone is enough, as 42 days cannot reach the same month of
    // another year. With December 2024 shown, a click on 1 January 2025 is later than m_date and
    // turns to the next page; the clicked day itself is not selected.
    if (date.month() == m_date.month())
        emit selectDate(date);
    else if (date > m_date)
        nextMonth();
    else
        preMonth();
}

// The first press of the double click has already gone through clickDayCell. If it turned the
// page, the cell now holds a date of the new page, and that one is tested here.
void OvCalendar::selectDayCell(int row, int column)
{
    const QDate date = cellDate(row, column);
    if (date.isValid() && date.month() == m_date.month())
        emit selectDate(date);
}

QTextCharFormat OvCalendar::dayFormat(const QColor &color) const
{
    QTextCharFormat format;
    // With no skin font the format names none, and the browser's own font applies.
    if (QFont *font = UI::skinFont(m_skin, GUI_SKIN::kFontDialogTitle))
        format.setFont(*font);
    format.setForeground(color);
    return format;
}

void OvCalendar::drawWeekHeader()
{
    m_weekHeader->clear();
    QTextCursor cursor(m_weekHeader->document());
    QTextTable *table = cursor.insertTable(1, kColumns, tableFormat(2));
    const QTextCharFormat format = dayFormat(Qt::white);
    for (int i = 0; i < kColumns; ++i) {
        QTextCursor cell = table->cellAt(0, i).firstCursorPosition();
        centreBlock(cell, 27);
        // QLocale counts Monday as day 1, so column 0 is Monday, in step with the first column of
        // the grid.
        cell.insertText(QLocale().dayName(i + 1, QLocale::ShortFormat).toUpper(), format);
    }
}

// Clearing the document destroys the previous table, so a table pointer must not be kept from one
// drawing to the next.
QTextTable *OvCalendar::beginGrid()
{
    m_grid->clear();
    QTextCursor cursor(m_grid->document());
    return cursor.insertTable(kRows, kColumns, tableFormat(0));
}

// index must lie in 0 to 41 and is not checked. Index 9 goes to row 1, column 2. The text is
// inserted, not replaced, so each cell may be filled only once after beginGrid.
void OvCalendar::putDay(QTextTable *table, int index, const QDate &date, const QTextCharFormat &format)
{
    m_arryCalendarCellData[size_t(index)] = date;
    QTextCursor cell = table->cellAt(index / kColumns, index % kColumns).firstCursorPosition();
    centreBlock(cell, 30);
    cell.insertText(QString::number(date.day()), format);
}

void OvCalendar::drawCalendar()
{
    QTextTable *table = beginGrid();
    const QTextCharFormat shown = dayFormat(Qt::white);
    const QTextCharFormat other = dayFormat(kOtherMonth);
    const QDate first(m_date.year(), m_date.month(), 1);
    // Steps back to the Monday on or before the first. 1 May 2025 is a Thursday, day 4, so the
    // offset is 1 - 4 = -3 and the grid starts on 28 April. At most 6 leading days plus 31 make
    // 37, so 42 cells hold any month.
    const QDate monday = first.addDays(1 - first.dayOfWeek());
    for (int i = 0; i < kCells; ++i) {
        const QDate day = monday.addDays(i);
        putDay(table, i, day, day.month() == m_date.month() ? shown : other);
    }
}

void OvCalendar::focusOutEvent(QFocusEvent *event)
{
    QDialog::focusOutEvent(event);
    hide();
}

void OvCalendar::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(kEdge);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.end();
    // Every repaint draws the grid from current data; it changes only the
    // child browser, so it asks no repaint of this widget.
    drawCalendar();
}
