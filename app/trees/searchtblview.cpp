/*
 * Fills a table with search records and turns a click on one into its time; the table type decides
 * titles, weights, painting and clicks. setSearchType() must come before the first record, because
 * it takes the model, and without one the adding, fitting and exporting methods do nothing.
 * Records go through the addResultRow() overloads into the model, and the delegate paints them
 * from there. A click on the play icon or a double click ends in activateRow(), which reads the
 * record back and emits its time. View and delegate each hold the table type, and setSearchType()
 * keeps the two equal.
 */
#include "searchtblview.h"

#include "checkindicators.h"
#include "commontblheaderview.h"
#include "commontbllook.h"
#include "csvfield.h"
#include "treeslog.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/flatstyle.h>
#include <widgets/tipaction.h>
#include <widgets/vkscrollbar.h>
#include <widgets/skinlook.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>

namespace {
constexpr int kTextIndent = 30;
constexpr int kIconWidth = 22;
constexpr int kIconHeight = 30;

// The columns of one table type. titles and weights run in parallel, one weight per title, and the
// weights of each row below add up to 100.
struct TypeRow {
    int type;
    QList<const char *> titles;
    QList<int> weights;
};

// Built at the first call and then kept, so the pointers from typeRow() stay valid. A title added
// here needs an entry in kTitleTexts too: setSearchType() translates through a variable, where the
// translation tools cannot see the text.
const QList<TypeRow> &typeRows()
{
    static const QList<TypeRow> rows = {
        {2, {"TIME", "NAME", "DEVICE"}, {28, 22, 50}},
        {3, {"TIME", "EVENT", "DEVICE"}, {28, 22, 50}},
        {4, {"TIME", "DEVICE", "BILL"}, {28, 22, 50}},
        {6, {"NO", "PRESET NAME"}, {20, 80}},
        {7, {"ID", "TOUR NAME"}, {20, 80}},
        {8, {"NO", "PRESET NAME", "DURATION(S)"}, {20, 50, 30}},
        {9, {"DATE TIME", "NAME", "USER", "LOG", "ABOUT"}, {20, 20, 20, 20, 20}},
        {10, {"DEVICE", "ADDRESS", "EVENT", "EVENT OUT", "TARGET", "TIME"},
         {18, 16, 16, 16, 16, 18}},
        {11, {"TIME", "EVENT", "DEVICE"}, {28, 22, 50}},
    };
    return rows;
}

const TypeRow *typeRow(int type)
{
    for (const TypeRow &row : typeRows()) {
        if (row.type == type)
            return &row;
    }
    return nullptr;
}

// Translations of the titles in the table's own context.
[[maybe_unused]] const char *const kTitleTexts[] = {
    QT_TRANSLATE_NOOP("QSearchTblView", "TIME"),
    QT_TRANSLATE_NOOP("QSearchTblView", "NAME"),
    QT_TRANSLATE_NOOP("QSearchTblView", "DEVICE"),
    QT_TRANSLATE_NOOP("QSearchTblView", "EVENT"),
    QT_TRANSLATE_NOOP("QSearchTblView", "BILL"),
    QT_TRANSLATE_NOOP("QSearchTblView", "NO"),
    QT_TRANSLATE_NOOP("QSearchTblView", "PRESET NAME"),
    QT_TRANSLATE_NOOP("QSearchTblView", "ID"),
    QT_TRANSLATE_NOOP("QSearchTblView", "TOUR NAME"),
    QT_TRANSLATE_NOOP("QSearchTblView", "DURATION(S)"),
    QT_TRANSLATE_NOOP("QSearchTblView", "DATE TIME"),
    QT_TRANSLATE_NOOP("QSearchTblView", "USER"),
    QT_TRANSLATE_NOOP("QSearchTblView", "LOG"),
    QT_TRANSLATE_NOOP("QSearchTblView", "ABOUT"),
    QT_TRANSLATE_NOOP("QSearchTblView", "ADDRESS"),
    QT_TRANSLATE_NOOP("QSearchTblView", "EVENT OUT"),
    QT_TRANSLATE_NOOP("QSearchTblView", "TARGET"),
};
} // namespace

// ---- the delegate

QSearchTblDelegate::QSearchTblDelegate(QSearchTblView *view, int tableType,
                                       GUI_SKIN::CSkinEntry *skin)
    : QCommonTblDelegate(view, true, skin), m_view(view), m_tableType(tableType)
{
    if (skin) {
        if (const GUI_SKIN::ICONIMG *icon = skin->get_icon_image(GUI_SKIN::kIconTablePlay)) {
            if (icon->icon)
                m_playIcon = *icon->icon;
        }
    }
}

QSearchTblDelegate::~QSearchTblDelegate() = default;

// The same types for which activateRow() has a time to emit. A new type with an icon needs a case
// there as well.
bool QSearchTblDelegate::hasPlayIcon(int tableType)
{
    return tableType == 2 || tableType == 3 || tableType == 4 || tableType == 11;
}

QRect QSearchTblDelegate::textArea(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    QRect a = cellTextRect(option, index);
    if (option.direction == Qt::RightToLeft)
        a.setRight(a.right() - kTextIndent);
    else
        a.setLeft(a.left() + kTextIndent);
    return a;
}

// Works from the width of the elided text as if it stood centred in textArea(), so the icon moves
// with the text. Example: with the area from x 30 to 199 and a text 100 wide, left is 30 + (169 -
// 100 + 1) / 2 - 30 = 35. The icon covers x 35 to 56, and the centred text would begin at 65.
QRect QSearchTblDelegate::playIconRect(const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    // paint() passes the option it got from paintCellGround(), editorEvent() the one from the
    // view. Filling in a copy here gives both the same basis, so that the press area matches the
    // picture.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QRect r = cellTextRect(opt, index);
    const QRect a = textArea(opt, index);
    const QFontMetrics metrics(textFont());
    const QString text = metrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                            opt.textElideMode, a.right() - a.left() - 4);
    const int w = metrics.horizontalAdvance(text);
    const int left = a.left() + (a.right() - a.left() - w + 1) / 2 - kTextIndent;
    return QRect(QPoint(left, r.top() + 2), QPoint(left + kIconWidth - 1, r.top() + kIconHeight + 1));
}

void QSearchTblDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem opt = paintCellGround(painter, option, index);
    const QRect r = cellTextRect(opt, index);
    const int column = index.column();
    // These tables have no icon, so their texts use the whole rectangle, with column 1 set in by
    // 10 pixels at its leading edge.
    if (m_tableType >= 6 && m_tableType <= 8) {
        if (column == 0 || column == 2) {
            drawCellText(painter, opt, index, r, 4);
        } else if (column == 1) {
            QRect moved = r;
            if (opt.direction == Qt::RightToLeft)
                moved.setRight(moved.right() - 10);
            else
                moved.setLeft(moved.left() + 10);
            drawCellText(painter, opt, index, moved, 4);
        }
        return;
    }
    if (column == 0 && hasPlayIcon(m_tableType)) {
        QStyleOptionButton button;
        button.rect = playIconRect(opt, index);
        button.icon = m_playIcon;
        button.iconSize = QSize(kIconWidth, kIconWidth);
        button.palette = opt.palette;
        button.direction = opt.direction;
        // Without State_Enabled Qt's styles draw the icon in its disabled form, so the icon looks
        // dim at rest and full while pressed.
        button.state = index.data(QCommonTblListModel::kPressedRole).toInt() == 1
                           ? QStyle::State_Enabled
                           : QStyle::State_None;
        const QWidget *widget = opt.widget ? opt.widget : m_view;
        widget->style()->drawControl(QStyle::CE_PushButtonLabel, &button, painter, widget);
    }
    if (column <= 4)
        drawCellText(painter, opt, index, textArea(opt, index), 4);
}

// Turns a press and a release on the play icon into one activation. The press stores the icon's
// rectangle and sets the pressed role; the release activates the row only if it falls inside that
// rectangle. The result is false on every path, so the view goes on with its own handling of the
// event.
bool QSearchTblDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                     const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!(index.flags() & Qt::ItemIsEnabled))
        return false;
    const bool pressTypes = hasPlayIcon(m_tableType) || m_tableType == 10;
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && index.column() == 0 && pressTypes) {
            const QRect icon = playIconRect(option, index);
            if (icon.contains(mouse->pos())) {
                // The persistent index follows its row when others are added or removed before the
                // release, and turns invalid when the row itself goes, which the release tests.
                m_pressedIndex = index;
                m_pressedRect = icon;
                model->setData(index, 1, QCommonTblListModel::kPressedRole);
            }
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (hasPlayIcon(m_tableType) && m_pressedIndex.isValid())
            model->setData(m_pressedIndex, 0, QCommonTblListModel::kPressedRole);
        if (pressTypes && m_pressedRect.contains(mouse->pos()))
            m_view->activateRow(index);
        // An empty rectangle contains no point, so a release without a new press on an icon
        // activates nothing.
        m_pressedRect = QRect();
    }
    return false;
}

// ---- the view

QSearchTblView::QSearchTblView(QWidget *parent, GUI_SKIN::CSkinEntry *skin, bool checkBoxImages,
                               int tableType)
    : QFlatTblView(parent), m_skin(skin), m_tableType(tableType)
{
    setupFlat(m_skin);

    // Header, delegate, menu and filter do not need the skin's grid line:
    // without it the view still has all its parts, only the lines keep Qt's
    // default pen.
    if (m_skin) {
        if (const GUI_SKIN::LINEINFO *line = m_skin->get_skin_line_info(GUI_SKIN::kLineGrid))
            m_gridPen = QPen(UI::defineColor(m_skin, GUI_SKIN::kColorPanel), line->width);
    }
    m_labels = typeTitles(tableType);
    m_header = new QCommonTblHeaderView(this, m_skin, false, tableType);
    m_header->setHeaderLabels(m_labels);
    setHorizontalHeader(m_header);
    m_delegate = new QSearchTblDelegate(this, tableType, m_skin);
    m_delegate->setCheckBoxImages(checkBoxImages);
    setItemDelegate(m_delegate);
    connect(m_delegate, &QSearchTblDelegate::signalCheckClicked, this,
            &QSearchTblView::slotCheckClicked);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_backgroundColor = UI::defineColor(m_skin, GUI_SKIN::kColorGround);

    // QWidget::setStyle() does not take ownership, so the view is made the parent and deletes the
    // style.
    auto *flat = new QFlatStyle(QFlatStyle::baseFor(style()));
    flat->setParent(this);
    // The skin is asked only if check-box pictures are wanted. If they are not, or the call
    // returns false, the four indicators are cleared.
    if (!checkBoxImages || !UI::setSkinCheckIndicators(flat, m_skin))
        flat->setIndicatorPixmaps(nullptr, nullptr, nullptr, nullptr);
    setStyle(flat);

    m_contextMenu = new QVkMenu(this);
    m_closeFullScreenAction = UI::tipAction(tr("Close Fullscreen"), this, &QSearchTblView::signalCloseFullScreen);
    connect(m_header, &QCommonTblHeaderView::signalSelectAllCheckBox, this,
            &QSearchTblView::slotSelectAllCheckBox, Qt::QueuedConnection);
    installEventFilter(this);
}

QSearchTblView::~QSearchTblView() = default;

QStringList QSearchTblView::typeTitles(int tableType)
{
    QStringList out;
    if (const TypeRow *row = typeRow(tableType)) {
        for (const char *title : row->titles)
            out << QString::fromLatin1(title);
    }
    return out;
}

QList<int> QSearchTblView::typeWeights(int tableType)
{
    const TypeRow *row = typeRow(tableType);
    return row ? row->weights : QList<int>{28, 22, 50};
}

// The model gets its formats before setModel() lets the view read from it. A null model is
// accepted and leaves the table empty.
void QSearchTblView::setSearchType(int tableType, QCommonTblListModel *model)
{
    m_tableType = tableType;
    m_delegate->setTableType(tableType);
    m_labels.clear();
    for (const QString &title : typeTitles(tableType))
        m_labels << QCoreApplication::translate("QSearchTblView", title.toLatin1().constData());
    m_header->setHeaderLabels(m_labels);
    m_model = model;
    pushFormats();
    setModel(m_model);
    // Forgets the last width, so that the next fitColumns() does its work for the new columns even
    // if the table has kept its size.
    m_fittedWidth = 0;
}

QString QSearchTblView::dateFormatText(int dateFormatIndex)
{
    switch (dateFormatIndex) {
    case 0:
        return QStringLiteral("yyyy-MM-dd ");
    case 1:
        return QStringLiteral("dd-MM-yyyy ");
    case 2:
        return QStringLiteral("MM-dd-yyyy ");
    }
    return {};
}

// Example: five past nine in the evening is PM 09:05:00 with index 0 and 21:05:00 with index 1.
// Qt's hh counts to twelve only because AP stands in the same string.
QString QSearchTblView::timeFormatText(int timeFormatIndex)
{
    switch (timeFormatIndex) {
    case 0:
        return QStringLiteral("AP hh:mm:ss");
    case 1:
        return QStringLiteral("hh:mm:ss");
    }
    return {};
}

void QSearchTblView::setDateTimeFormat(int dateFormatIndex, int timeFormatIndex)
{
    m_dateFormatIndex = dateFormatIndex;
    m_timeFormatIndex = timeFormatIndex;
    pushFormats();
}

void QSearchTblView::pushFormats()
{
    if (!m_model)
        return;
    m_model->setDateFormat(dateFormatText(m_dateFormatIndex));
    m_model->setTimeFormat(timeFormatText(m_timeFormatIndex));
}

// Needs a model, so the callers test m_model first. With 8 rows a ninth still goes in; with 9 the
// next record is dropped without notice.
bool QSearchTblView::pageFull() const
{
    return m_model->rowCount() >= kPageRows;
}

// A negative row becomes rowCount(): with three rows, -1 inserts at 3. The fit afterwards does
// something only if the available width has changed since the last one.
void QSearchTblView::addResultRow(int row, const SEARCH_LOG_ROW &entry)
{
    if (!m_model || m_model->hasRecordRow(entry))
        return;
    m_model->addLogRow(row < 0 ? m_model->rowCount() : row, entry);
    fitColumns(typeWeights(m_tableType), false);
}

void QSearchTblView::addResultRow(int row, const ST_BOOKMARK_SEARCH_DATA &data)
{
    if (!m_model || pageFull() || m_model->hasRecordRow(data))
        return;
    m_model->addBookmarkRow(row < 0 ? m_model->rowCount() : row, data);
    fitColumns(typeWeights(m_tableType), false);
}

void QSearchTblView::addResultRow(int row, const ST_EVENT_SEARCH_DATA &data)
{
    if (!m_model || pageFull())
        return;
    m_model->addEventRow(row < 0 ? m_model->rowCount() : row, data);
    fitColumns(typeWeights(m_tableType), false);
}

void QSearchTblView::addResultRow(int row, const ST_POS_EVENT_SEARCH_DATA &data)
{
    if (!m_model || pageFull())
        return;
    m_model->addPosRow(row < 0 ? m_model->rowCount() : row, data);
    fitColumns(typeWeights(m_tableType), false);
}

void QSearchTblView::addResultRow(int row, const COMMON_INDEX_DATA &data)
{
    if (!m_model || m_model->hasRecordRow(data))
        return;
    m_model->addIndexRow(row < 0 ? m_model->rowCount() : row, data, false);
    fitColumns(typeWeights(m_tableType), false);
}

void QSearchTblView::removeAllRows()
{
    if (!m_model)
        return;
    for (const QModelIndex &index : m_model->rowIndexes())
        m_model->removeRowAt(index);
}

int QSearchTblView::resultCount() const
{
    return m_model ? m_model->rowCount() : 0;
}

// Takes the record from column 0 whichever cell was hit. Each case must name the record type that
// the model stores for that table type, because QVariant::value() gives a default value for an
// unrelated one. Types without a case return before the signal.
void QSearchTblView::activateRow(const QModelIndex &index)
{
    // A double click below the last row has no row to announce.
    if (!m_model || !index.isValid())
        return;
    const QVariant record = m_model->index(index.row(), 0).data(QCommonTblListModel::kRecordRole);
    QDateTime time;
    switch (m_tableType) {
    case 2: {
        const auto data = record.value<ST_BOOKMARK_SEARCH_DATA>();
        qCDebug(lcTrees) << "time :" << data.time << "name :" << data.name;
        time = data.time;
        break;
    }
    case 3:
    case 11: {
        const auto data = record.value<ST_EVENT_SEARCH_DATA>();
        qCDebug(lcTrees) << "time :" << data.time << "type" << data.eventText << "devname :"
                         << data.deviceText;
        time = data.time;
        break;
    }
    case 4:
        time = record.value<ST_POS_EVENT_SEARCH_DATA>().time;
        break;
    default:
        return;
    }
    emit signalSearchTimeSet(time);
}

// A list shorter than the column count is ignored as a whole. The widths last while the available
// width stays the same; a fit at another width goes back to the type's own weights.
void QSearchTblView::setColumnWidthRatios(const QList<int> &weights)
{
    if (!m_model || weights.size() < m_model->columnCount())
        return;
    fitColumns(weights, true);
}

// always passes over the width test, for weights that changed while the width did not. Example:
// after a fit at 600, another call at 600 returns at once and one at 585 shares the width anew.
void QSearchTblView::fitColumns(const QList<int> &weights, bool always)
{
    if (!m_model)
        return;
    const int available = UI::availableWidth(this);
    if (!always && available == m_fittedWidth)
        return;
    m_fittedWidth = available;
    tbllook::fitColumns(this, m_model->columnCount(), weights, available);
}

// Keeps the model's column order and leaves out hidden columns and those whose header text is not
// among m_labels. The comparison ignores case, so the two may differ in capitals.
QStringList QSearchTblView::exportCsvLines() const
{
    if (!m_model)
        return {};
    QList<int> exported;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        const QString title = m_model->headerData(c, Qt::Horizontal).toString();
        if (m_labels.contains(title, Qt::CaseInsensitive))
            exported << c;
    }
    return csvLines(*m_model, exported);
}

QList<QAction *> QSearchTblView::contextMenuActions() const
{
    if (!m_fullScreenMode)
        return {};
    return {m_closeFullScreenAction};
}

void QSearchTblView::slotSelectAllCheckBox(bool checked)
{
    if (!m_model)
        return;
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_model->setRowChecked(m_model->index(row, 0), checked);
}

// A click on a device that has children puts its state on all top-level rows, not just its own. A
// record of another kind comes back as a null device and changes nothing.
void QSearchTblView::slotCheckClicked(int row, bool checked)
{
    if (!m_model)
        return;
    const TySpDeviceInfo device =
        m_model->index(row, 0).data(QCommonTblListModel::kRecordRole).value<TySpDeviceInfo>();
    if (device && device->GetChildCount() > 0)
        slotSelectAllCheckBox(checked);
}

bool QSearchTblView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        clearSelection();
    return QTableView::eventFilter(watched, event);
}

void QSearchTblView::mouseDoubleClickEvent(QMouseEvent *event)
{
    activateRow(indexAt(event->pos()));
    QTableView::mouseDoubleClickEvent(event);
}

void QSearchTblView::paintEvent(QPaintEvent *event)
{
    paintFlat(event, m_backgroundColor, m_gridPen, kRowHeight, resultCount() > 0, 1);
}

void QSearchTblView::resizeEvent(QResizeEvent *event)
{
    fitColumns(typeWeights(m_tableType), false);
    QTableView::resizeEvent(event);
}

void QSearchTblView::showEvent(QShowEvent *event)
{
    fitColumns(typeWeights(m_tableType), false);
    QTableView::showEvent(event);
}

// The menu is emptied and refilled at each request, so its entry follows the current mode and does
// not pile up.
void QSearchTblView::contextMenuEvent(QContextMenuEvent *event)
{
    const QList<QAction *> actions = contextMenuActions();
    if (actions.isEmpty())
        return;
    m_contextMenu->clear();
    m_contextMenu->addActions(actions);
    m_contextMenu->exec(event->globalPos());
}
