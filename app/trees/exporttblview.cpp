/*
 * Shows one of two lists, chosen by the table type: 0 is a checkable list of devices and channels,
 * 1 a four-column list of export tasks. The delegate paints the cells and turns mouse releases
 * into signals, to which the view answers by spreading a device's check state or by emitting the
 * clicked row's task. Rows and check states live in the model, which several views can share
 * through a holder pointer. Both constructors finish in setUp, which joins titles, delegate, model
 * and header, so the model has to be chosen before it runs.
 */
#include "exporttblview.h"

#include "commontblheaderview.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/skinlook.h>
#include <widgets/vktabledelegates.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kTaskIndent = 30;
// These numbers are positions in the titles that titlesOf gives for table type 1, so a change in
// the order there has to be made here as well.
constexpr int kViewColumn = 3;
constexpr int kProgressColumn = 2;

[[maybe_unused]] const char *const kTitleTexts[] = {
    QT_TRANSLATE_NOOP("QExportTblView", "NAME"),
    QT_TRANSLATE_NOOP("QExportTblView", "SIZE"),
    QT_TRANSLATE_NOOP("QExportTblView", "PROGRESSION"),
    QT_TRANSLATE_NOOP("QExportTblView", "VIEW"),
};
} // namespace

// ---- the delegate

QExportTblDelegate::QExportTblDelegate(QAbstractItemView *view, int tableType,
                                       GUI_SKIN::CSkinEntry *skin)
    : QEventTypeTblDelegate(view, tableType, skin)
{
}

QExportTblDelegate::~QExportTblDelegate() = default;

// The option is completed from the index first, because the cell painters take alignment and elide
// mode from it. Dropping State_HasFocus keeps a focus mark off the current cell. Table types other
// than 0 and 1 paint nothing.
void QExportTblDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.state &= ~QStyle::State_HasFocus;
    if (m_tableType == 0) {
        paintBackground(painter, opt, index);
        if (index.column() == 0)
            paintCheckCell(painter, opt, index, kCheckIndent, true);
    } else if (m_tableType == 1) {
        paintBackground(painter, opt, index);
        paintTaskCell(painter, opt, index);
    }
}

// Pen and font are set for ordinary text before the switch, and the link column replaces both. The
// save and restore pair keeps these changes from reaching the next cell.
void QExportTblDelegate::paintTaskCell(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    const QRect r = cellTextRect(option, index);
    const QWidget *widget = option.widget ? option.widget : m_view;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const bool selected = option.state & QStyle::State_Selected;
    // The cell's alignment role; left and centred upright when it has none.
    const int alignment = int(option.displayAlignment);
    painter->save();
    painter->setFont(textFont());
    painter->setPen(selected ? selectedText() : normalText());
    switch (index.column()) {
    case 0:
    case 1: {
        QRect moved = r;
        if (option.direction == Qt::RightToLeft)
            moved.setRight(moved.right() - kTaskIndent);
        else
            moved.setLeft(moved.left() + kTaskIndent);
        const QString text = QFontMetrics(textFont()).elidedText(
            index.data(Qt::DisplayRole).toString(), option.textElideMode, r.width() - 5);
        style->drawItemText(painter, moved, alignment, option.palette, true, text,
                            QPalette::NoRole);
        break;
    }
    case kProgressColumn: {
        const QVariant data = index.data(Qt::DisplayRole);
        // The cell's value is a pointer to an object that paints itself. A value of another type
        // or a null pointer leaves just the background.
        if (data.canConvert<UI::QProgressItem *>()) {
            if (UI::QProgressItem *item = data.value<UI::QProgressItem *>())
                item->drawProgressCell(painter, option);
        }
        break;
    }
    case kViewColumn: {
        painter->setPen(selected ? selectedLink() : normalLink());
        painter->setFont(linkFont());
        const QString text = QFontMetrics(linkFont()).elidedText(
            index.data(Qt::DisplayRole).toString(), option.textElideMode, r.width() - 5);
        style->drawItemText(painter, r, alignment, option.palette, true, text, QPalette::NoRole);
        break;
    }
    default:
        break;
    }
    painter->restore();
}

// Uses the same kCheckIndent as the painting of the check cell, so that the box that reacts stays
// with the box that is drawn; change both together. Just the left edge moves: a cell starting at
// 200 is searched for its indicator from 217 on. The result is in the coordinates of option.rect,
// as is the mouse position it is compared with.
QRect QExportTblDelegate::checkHitRect(const QStyleOptionViewItem &option) const
{
    // The indicator as the style places it in the cell 17 pixels in.
    QStyleOptionViewItem opt = option;
    opt.rect.setLeft(opt.rect.left() + kCheckIndent);
    opt.text = QStringLiteral("Dummy");
    const QWidget *widget = option.widget ? option.widget : m_view;
    QStyle *style = widget ? widget->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, widget);
}

QRect QExportTblDelegate::viewTextHitRect(const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    return linkHitRect(option, index, nullptr);
}

bool QExportTblDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                     const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!(index.flags() & Qt::ItemIsEnabled) || event->type() != QEvent::MouseButtonRelease)
        return false;
    const QPoint at = static_cast<QMouseEvent *>(event)->pos();
    if (m_tableType == 1 && index.column() == kViewColumn) {
        QString text;
        if (linkHitRect(option, index, &text).contains(at)) {
            emit signalTextClicked(index, text);
            return false;
        }
    }
    // Just the indicator toggles here, whereas the base class takes a release anywhere in the
    // cell.
    if (checkHitRect(option).contains(at))
        toggle(model, index);
    return false;
}

// ---- the view

QExportTblView::QExportTblView(QAbstractItemModel **holder, QWidget *parent,
                               GUI_SKIN::CSkinEntry *skin, bool checkable, int tableType)
    : QCommonCheckTblView(parent, skin, tableType == 1 ? false : checkable, tableType)
{
    QCommonTblListModel *model = nullptr;
    if (holder && *holder) {
        model = dynamic_cast<QCommonTblListModel *>(*holder);
    } else {
        model = new QCommonTblListModel(nullptr, titlesOf(tableType).size(), tableType, skin);
        model->setCheckable(m_checkable);
        if (holder)
            *holder = model;
        else
            model->setParent(this);
    }
    // Reached when the cast failed; the holder's pointer is left as it is.
    if (!model) {
        // The holder keeps some other model: this view shows rows of its own.
        model = new QCommonTblListModel(this, titlesOf(tableType).size(), tableType, skin);
        model->setCheckable(m_checkable);
    }
    setUp(model);
}

QExportTblView::QExportTblView(QWidget *parent, GUI_SKIN::CSkinEntry *skin, bool checkable,
                               int tableType)
    : QCommonCheckTblView(parent, skin, tableType == 1 ? false : checkable, tableType),
      m_ownModel(true)
{
    auto *model = new QCommonTblListModel(this, titlesOf(tableType).size(), tableType, skin);
    model->setCheckable(m_checkable);
    setUp(model);
    // The view filters its own events, so that eventFilter sees its key releases.
    installEventFilter(this);
}

QExportTblView::~QExportTblView() = default;

QStringList QExportTblView::titlesOf(int tableType)
{
    QStringList titles;
    if (tableType == 0)
        titles << tr("NAME");
    else if (tableType == 1)
        titles << tr("NAME") << tr("SIZE") << tr("PROGRESSION") << tr("VIEW");
    return titles;
}

void QExportTblView::setUp(QCommonTblListModel *model)
{
    if (m_skin) {
        // Without a skin, or without a grid line entry in it, m_gridPen keeps the value it had.
        if (const GUI_SKIN::LINEINFO *line = m_skin->get_skin_line_info(GUI_SKIN::kLineGrid))
            m_gridPen = QPen(UI::defineColor(m_skin, GUI_SKIN::kColorPanel), line->width);
    }
    setOutline(false);
    auto *delegate = new QExportTblDelegate(this, m_tableType, m_skin);
    connect(delegate, &QExportTblDelegate::signalCheckClicked, this,
            &QExportTblView::slotCheckClicked);
    // This signal passes a QString by non-const reference, which a queued connection cannot carry,
    // so the connection has to stay direct.
    connect(delegate, &QExportTblDelegate::signalTextClicked, this,
            &QExportTblView::slotTextClicked);
    build(titlesOf(m_tableType), delegate, model, m_tableType == 0);
    // Queued, so the rows change once control is back in the event loop and not inside the
    // header's own event handling.
    connect(m_header, &QCommonTblHeaderView::signalSelectAllCheckBox, this,
            &QExportTblView::slotSelectAllCheckBox, Qt::QueuedConnection);
}

void QExportTblView::addTask(int row, const EXPORT_TASK_INFO &task)
{
    // A task already listed is skipped, not refreshed; updateTask is the call for that.
    if (!m_model || m_model->hasRecordRow(task))
        return;
    m_model->addExportRow(row < 0 ? m_model->rowCount() : row, task);
    m_fittedWidth = 0;
    fitColumns();
}

void QExportTblView::updateTask(const EXPORT_TASK_INFO &task)
{
    if (!m_model)
        return;
    m_model->updateExportRow(task);
}

void QExportTblView::removeTask(const EXPORT_TASK_INFO &task)
{
    if (!m_model)
        return;
    m_model->removeRecordRow(task);
}

void QExportTblView::addDevice(int row, const TySpDeviceInfo &device, bool checked)
{
    if (!device || !m_model || m_model->hasRecordRow(device))
        return;
    m_model->addDeviceRow(row < 0 ? m_model->rowCount() : row, device, checked);
    m_fittedWidth = 0;
    fitColumns();
}

void QExportTblView::setDeviceChecked(const TySpDeviceInfo &device, bool checked)
{
    if (!m_model)
        return;
    if (device)
        m_model->setDeviceRowChecked(device, checked);
}

// Does not test m_model, so callers must. A row that holds no device record gives a
// default-constructed value, which has to be tested before use.
TySpDeviceInfo QExportTblView::deviceAt(int row) const
{
    return m_model->index(row, 0).data(QCommonTblListModel::kRecordRole).value<TySpDeviceInfo>();
}

// Collects channel numbers as bits. A row with children stands for the whole device and adds
// nothing, even when checked: with that row and channels 3 and 7 checked, just bits 3 and 7 are
// set. Two rows with the same channel number share one bit.
QExportTblView::ChannelSet QExportTblView::checkedChannels() const
{
    ChannelSet out;
    if (m_tableType != 0 || !m_model)
        return out;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const TySpDeviceInfo device = deviceAt(row);
        if (!device || device->GetChildCount() > 0)
            continue;
        if (m_model->index(row, 0).data(QCommonTblListModel::kCheckRole).toInt() != Qt::Checked)
            continue;
        const int channel = device->GetDeviceChannel();
        // Setting a bit outside the set throws, so numbers below 0 or from kChannelBits on are
        // passed over.
        if (channel >= 0 && channel < kChannelBits)
            out.set(size_t(channel));
    }
    return out;
}

void QExportTblView::setAllChecked(bool checked)
{
    if (!m_model)
        return;
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_model->setRowChecked(m_model->index(row, 0), checked);
}

void QExportTblView::slotSelectAllCheckBox(bool bCheck)
{
    setAllChecked(bCheck);
}

// A click on a row with children is copied to every row of the list. A click on a channel row
// changes nothing further, so the device row keeps its state.
void QExportTblView::slotCheckClicked(int nRow, bool bCheck)
{
    if (!m_model)
        return;
    const TySpDeviceInfo device = deviceAt(nRow);
    if (device && device->GetChildCount() > 0)
        setAllChecked(bCheck);
}

void QExportTblView::slotTextClicked(const QModelIndex &index, QString &string)
{
    if (!m_model)
        return;
    Q_UNUSED(string);
    // The click comes from the link column, but the task record is read from column 0 of the same
    // row.
    emit signalExportStatusUserChange(m_model->index(index.row(), 0)
                                          .data(QCommonTblListModel::kRecordRole)
                                          .value<EXPORT_TASK_INFO>());
}

bool QExportTblView::eventFilter(QObject *watched, QEvent *event)
{
    // The type test comes first, as the cast to QKeyEvent depends on it. The event is passed on to
    // the base class even after the selection was cleared.
    if (m_ownModel && watched == this && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        clearSelection();
    return QCommonCheckTblView::eventFilter(watched, event);
}
