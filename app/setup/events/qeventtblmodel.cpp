/*
 * Stores the table's rows as standard items and keeps a registry that ties each combo box to its
 * cell by persistent index. Both kinds of add-more click, in a box or in a text cell, end in
 * signalClickedAddMoreButton with an index of this model. registerEditor, unregisterEditor, a
 * box's destruction and row removal change the registry, all under m_editorLock.
 */
#include "qeventtblmodel.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colorcombobox.h>
#include <widgets/skinholder.h>

#include <QReadLocker>
#include <QRegExp>
#include <QWriteLocker>

namespace {

constexpr Qt::ItemFlags kRowFlags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;

} // namespace

QEventTblItem::QEventTblItem() = default;
QEventTblItem::QEventTblItem(const QString &text) : QStandardItem(text) {}
QEventTblItem::QEventTblItem(const QIcon &icon, const QString &text) : QStandardItem(icon, text) {}
QEventTblItem::QEventTblItem(int rows, int columns) : QStandardItem(rows, columns) {}
QEventTblItem::~QEventTblItem() = default;

QEventTblModel::QEventTblModel(QObject *parent, int columns, UI::CSkinHolder *holder)
    : QStandardItemModel(0, columns, parent), m_holder(holder)
{
    static const bool registered = [] {
        qRegisterMetaType<TySpEventPolicy>("TySpEventPolicy");
        return true;
    }();
    Q_UNUSED(registered);
    connect(this, &QStandardItemModel::rowsAboutToBeRemoved, this, &QEventTblModel::dropRemovedRows);
    m_skin = holder ? holder->skin() : nullptr;
    if (m_skin)
        if (QFont *font = m_skin->get_font(GUI_SKIN::kFontTableRow))
            m_font = *font;
}

QEventTblModel::~QEventTblModel() = default;

// Hides the base overload, which is not virtual, so a call through a QStandardItemModel pointer
// would skip the flags and font. Null entries leave a hole in the row.
void QEventTblModel::insertRow(int row, const QList<QStandardItem *> &items)
{
    for (QStandardItem *item : items) {
        if (!item)
            continue;
        item->setFlags(kRowFlags);
        item->setFont(m_font);
    }
    QStandardItemModel::insertRow(row, items);
}

void QEventTblModel::setRowCheck(int row, int column, bool ticked)
{
    QStandardItem *cell = item(row, column);
    if (!cell || !cell->isEnabled())
        return;
    cell->setData(ticked ? 2 : 0, kCheckRole);
}

QModelIndexList QEventTblModel::tickedRows() const
{
    QModelIndexList out;
    for (int r = 0; r < rowCount(); ++r) {
        const QModelIndex cell = index(r, 0);
        if (cell.data(kCheckRole).toInt() == 2)
            out << cell;
    }
    return out;
}

void QEventTblModel::registerEditor(UI::QColorComboBox *box, const QModelIndex &cell)
{
    if (!box)
        return;
    QWriteLocker locker(&m_editorLock);
    // A live entry stays as it is, so a second call neither moves the box to another cell nor
    // connects its signals twice; an entry whose pointer has gone null is replaced.
    const auto found = m_editors.constFind(box);
    if (found != m_editors.cend() && found->box)
        return;
    m_editors.insert(box, EditorEntry{box, QPersistentModelIndex(cell)});
    connect(box, &QObject::destroyed, this, [this, box] {
        QWriteLocker lock(&m_editorLock);
        m_editors.remove(box);
    });
    connect(box, SIGNAL(signalClickedAddMoreBtn(UI::QColorComboBox *)), this,
            SLOT(slotClickedComboBoxAdddMoreButton(UI::QColorComboBox *)));
}

bool QEventTblModel::unregisterEditor(UI::QColorComboBox *box)
{
    QWriteLocker locker(&m_editorLock);
    m_editors.remove(box);
    return true;
}

// Matches on a full index compare, model included, so cell must come from this model and not from
// the proxy.
UI::QColorComboBox *QEventTblModel::findEditor(const QModelIndex &cell) const
{
    QReadLocker locker(&m_editorLock);
    for (auto it = m_editors.cbegin(); it != m_editors.cend(); ++it)
        if (it->box && it->cell.isValid() && it->cell == cell)
            return static_cast<UI::QColorComboBox *>(it->box.data());
    return nullptr;
}

QModelIndex QEventTblModel::indexOfEditor(UI::QColorComboBox *box) const
{
    if (!box || !box->ownerItem())
        return QModelIndex();
    return box->ownerItem()->index();
}

void QEventTblModel::emitAddMoreClicked(QStandardItem *item)
{
    if (!item)
        return;
    if (auto *model = qobject_cast<QEventTblModel *>(item->model()))
        emit model->signalClickedAddMoreButton(item->index());
}

void QEventTblModel::slotClickedComboBoxAdddMoreButton(UI::QColorComboBox *box)
{
    // The index is copied out and the lock released before the signal goes out, because a directly
    // connected slot may call registerEditor, which takes the same non-recursive lock for writing.
    QModelIndex cell;
    {
        QReadLocker locker(&m_editorLock);
        auto it = m_editors.constFind(box);
        if (it == m_editors.cend() || !it->box || !it->cell.isValid())
            return;
        cell = it->cell;
    }
    emit signalClickedAddMoreButton(cell);
}

// Runs before the rows go, while their persistent indexes are still valid and can be compared.
// Removing rows 2 to 3 erases their entries; a box in row 4 stays and its cell then reads row 2.
void QEventTblModel::dropRemovedRows(const QModelIndex &parent, int first, int last)
{
    QWriteLocker locker(&m_editorLock);
    for (auto it = m_editors.begin(); it != m_editors.end();) {
        const QPersistentModelIndex &cell = it->cell;
        const bool removed = !cell.isValid()
                             || (cell.parent() == parent && cell.row() >= first && cell.row() <= last);
        it = removed ? m_editors.erase(it) : it + 1;
    }
}

