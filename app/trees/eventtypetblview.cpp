/*
 * Draws check-box cells, turns mouse releases on them into check changes, and keeps the select-all
 * row of the event list in step with the rest. A release goes through editorEvent to toggle, which
 * writes the model and then signals; slotCheckClicked answers by reading the model back and
 * emitting selectEventString. The check state lives in the model under kCheckRole at column 0, and
 * the view reads it from there each time. The select-all row is recognised by kAllKey when rows
 * are read but written by position as row 0, so it has to be the first row.
 */
#include "eventtypetblview.h"

#include "commontblheaderview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

// ---- the delegate

QEventTypeTblDelegate::QEventTypeTblDelegate(QAbstractItemView *view, int tableType,
                                             GUI_SKIN::CSkinEntry *skin)
    : QCommonTblDelegate(view, true, skin), m_view(view), m_tableType(tableType)
{
}

QEventTypeTblDelegate::~QEventTypeTblDelegate() = default;

void QEventTypeTblDelegate::paintCheckCell(QPainter *painter, const QStyleOptionViewItem &option,
                                           const QModelIndex &index, int indent,
                                           bool noChannelLabel) const
{
    const QRect r = cellTextRect(option, index);
    const QWidget *widget = option.widget ? option.widget : m_view;
    QStyle *style = widget ? widget->style() : QApplication::style();
    painter->save();
    painter->setFont(textFont());
    // drawItemText is called with QPalette::NoRole below, which leaves the painter's pen in force,
    // so this choice colours the plain text.
    painter->setPen((option.state & QStyle::State_Selected) ? selectedText() : normalText());
    // The cell's alignment role; left and centred upright when it has none.
    const int alignment = int(option.displayAlignment);
    const QFontMetrics metrics(textFont());
    const QString elided = metrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                              option.textElideMode, r.width() - 5);
    if (m_checkable) {
        QStyleOptionButton button;
        button.rect = r.adjusted(indent, 0, 0, 0);
        button.palette = option.palette;
        // The check-box control takes its label colour from the palette and not from the pen, so
        // the label needs its own setting and stays in the normal colour on a selected row.
        button.palette.setBrush(QPalette::All, QPalette::WindowText, normalText());
        button.fontMetrics = metrics;
        button.direction = option.direction;
        button.state = QStyle::State_Enabled;
        button.state |= index.data(QCommonTblListModel::kCheckRole).toInt() == Qt::Checked
                            ? QStyle::State_On
                            : QStyle::State_Off;
        if (option.state & QStyle::State_MouseOver)
            button.state |= QStyle::State_MouseOver;
        const bool noChannels =
            noChannelLabel && index.data(QCommonTblListModel::kNoChannelsRole).toBool();
        button.text = noChannels ? QStringLiteral("empty") : elided;
        style->drawControl(QStyle::CE_CheckBox, &button, painter, nullptr);
        if (noChannels) {
            // Both sides move in by the same amount, which keeps centred text centred. With a 13
            // pixel indicator the inset is 38, so at an indent of 17 the name's box starts 55
            // pixels into the text rectangle.
            const int inset =
                style->subElementRect(QStyle::SE_CheckBoxIndicator, &button, nullptr).width() + 25;
            style->drawItemText(painter, button.rect.adjusted(inset, 0, -inset, 0), alignment,
                                option.palette, true, elided, QPalette::NoRole);
        }
    } else {
        QRect moved = r;
        if (option.direction == Qt::RightToLeft)
            moved.setRight(moved.right() - 10);
        else
            moved.setLeft(moved.left() + 10);
        style->drawItemText(painter, moved, alignment, option.palette, true, elided,
                            QPalette::NoRole);
    }
    painter->restore();
}

void QEventTypeTblDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QStyleOptionViewItem opt = paintCellGround(painter, option, index);
    if (index.column() != 0)
        return;
    int indent = kCheckIndent;
    // In table type 5 the row with key -1 keeps the smaller indent and the other rows step in to
    // 40, so they read as its children.
    if (m_tableType == 5 &&
        index.data(QCommonTblListModel::kRecordRole).value<COMMON_INDEX_DATA>().key != -1)
        indent = kTypeIndent;
    paintCheckCell(painter, opt, index, indent, false);
}

QRect QEventTypeTblDelegate::linkHitRect(const QStyleOptionViewItem &option,
                                         const QModelIndex &index, QString *elided) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QRect r = cellTextRect(opt, index);
    const QFontMetrics metrics(textFont());
    const QString text = metrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                            opt.textElideMode, r.width() - 5);
    if (elided)
        *elided = text;
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    // Centres the text box in the cell. As right() is left() + width - 1, the + 1 restores the
    // full width: a cell from 100 to 199 with text 40 wide gives 100 + (99 - 40 + 1) / 2 = 130.
    const int left = r.left() + (r.right() - r.left() - w + 1) / 2;
    const int top = r.top() + (r.bottom() - r.top() - h + 1) / 2;
    return QRect(left, top, w, h);
}

// Any state other than Qt::Checked, a missing one included, turns into checked. The model is
// written before the signal goes out, because slotCheckClicked reads the new state from the model.
void QEventTypeTblDelegate::toggle(QAbstractItemModel *model, const QModelIndex &index)
{
    const bool checked = index.data(QCommonTblListModel::kCheckRole).toInt() != Qt::Checked;
    model->setData(index, checked ? Qt::Checked : Qt::Unchecked, QCommonTblListModel::kCheckRole);
    emit signalCheckClicked(index.row(), checked);
}

// The event type is tested before the cast to QMouseEvent, which would be invalid for key events.
// Returning false even after a hit leaves the release to the view's own handling.
bool QEventTypeTblDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                        const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    if (!(index.flags() & Qt::ItemIsEnabled) || event->type() != QEvent::MouseButtonRelease)
        return false;
    const QPoint at = static_cast<QMouseEvent *>(event)->pos();
    if (m_tableType == 1 && index.column() == 3) {
        QString text;
        if (linkHitRect(option, index, &text).contains(at)) {
            emit signalTextClicked(index, text);
            return false;
        }
    }
    // The whole cell is the target here, not just the indicator, and a hit in another column still
    // flips the state held in column 0.
    if (option.rect.contains(at))
        toggle(model, index.sibling(index.row(), 0));
    return false;
}

// ---- the view

QEventTypeTblView::QEventTypeTblView(QWidget *parent, GUI_SKIN::CSkinEntry *skin, bool checkable,
                                     int tableType)
    : QCommonCheckTblView(parent, skin, checkable, tableType)
{
    QStringList titles;
    if (tableType == 5)
        titles << tr("NAME");
    auto *model = new QCommonTblListModel(this, titles.size(), tableType, skin);
    model->setCheckable(checkable);
    auto *delegate = new QEventTypeTblDelegate(this, tableType, skin);
    connect(delegate, &QEventTypeTblDelegate::signalCheckClicked, this,
            &QEventTypeTblView::slotCheckClicked);
    build(titles, delegate, model, tableType == 5);
    connect(m_header, &QCommonTblHeaderView::signalSelectAllCheckBox, this,
            &QEventTypeTblView::slotSelectAllCheckBox, Qt::QueuedConnection);
}

QEventTypeTblView::~QEventTypeTblView() = default;

qint64 QEventTypeTblView::keyOf(int row) const
{
    return m_model->index(row, 0)
        .data(QCommonTblListModel::kRecordRole)
        .value<COMMON_INDEX_DATA>()
        .key;
}

bool QEventTypeTblView::isChecked(int row) const
{
    return m_model->index(row, 0).data(QCommonTblListModel::kCheckRole).toInt() == Qt::Checked;
}

void QEventTypeTblView::addRow(int row, const COMMON_INDEX_DATA &record)
{
    if (m_model->hasRecordRow(record))
        return;
    // A negative row appends; any other value goes to the model as given.
    m_model->addIndexRow(row < 0 ? m_model->rowCount() : row, record, true);
    m_fittedWidth = 0;
    fitColumns();
}

// The select-all row is left out of the test, as its own state is derived from this result. A list
// that is empty or holds just that row gives false.
bool QEventTypeTblView::isAllChecked() const
{
    bool any = false;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (keyOf(row) == kAllKey)
            continue;
        if (!isChecked(row))
            return false;
        any = true;
    }
    return any;
}

void QEventTypeTblView::checkedCodes(QList<int> &out) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const qint64 key = keyOf(row);
        // Codes are appended and out is not cleared first. The mask drops the upper half of the
        // key: 0x100000005 gives 5, while a low half of 0xffffffff comes out as -1.
        if (key != kAllKey && isChecked(row))
            out << int(quint32(quint64(key) & 0xffffffffu));
    }
}

QStringList QEventTypeTblView::checkedTexts() const
{
    QStringList out;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (keyOf(row) != kAllKey && isChecked(row))
            out << m_model->index(row, 0).data().toString();
    }
    if (out.isEmpty())
        out << QString();
    return out;
}

void QEventTypeTblView::setAllChecked(bool checked)
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_model->setRowChecked(m_model->index(row, 0), checked);
}

void QEventTypeTblView::slotSelectAllCheckBox(bool bCheck)
{
    setAllChecked(bCheck);
}

// Unchecking an ordinary row first clears row 0, since not everything is checked any more.
// Checking the last open row makes isAllChecked true, so row 0 is checked too and "All Event" is
// reported. A click on the select-all row itself copies its state to every row. With two of three
// names checked, the text is those two joined by a comma. The rows are written through the model
// and not through toggle, so these writes do not raise signalCheckClicked again.
void QEventTypeTblView::slotCheckClicked(int nRow, bool bCheck)
{
    const qint64 key = keyOf(nRow);
    if (nRow != 0 && !bCheck)
        m_model->setRowChecked(m_model->index(0, 0), false);
    const bool all = isAllChecked();
    if (all)
        m_model->setRowChecked(m_model->index(0, 0), bCheck);
    const QString allText = tr("All Event");
    if (key == kAllKey) {
        setAllChecked(bCheck);
        emit selectEventString(bCheck ? allText : QString());
    } else if (all) {
        emit selectEventString(allText);
    } else {
        emit selectEventString(checkedTexts().join(QLatin1Char(',')));
    }
}
