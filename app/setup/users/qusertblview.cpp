/*
 * Shows the users of one group at a time in a sortable, filterable table of two columns. Source
 * models are kept per group key, and one proxy sits between the view and the current one, so
 * changing group means changing the proxy's source. Cells carry the whole user record under
 * kUserRole, and rows are matched and reported through it. Edits go to the current model, so the
 * wanted group has to be made current first.
 */
#include "qusertblview.h"

#include <setup/tables/qcmnheaderview.h>
#include <setup/tables/setuptablescheme.h>

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/keyedmodels.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {
const QVector<int> kWeights = {50, 50};
const Qt::ItemFlags kRowFlags = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
constexpr int kCentred = Qt::AlignHCenter | Qt::AlignVCenter;
} // namespace

const QString QUserTblView::kAllUsersKey = QStringLiteral("userall_model");

// --- model -------------------------------------------------------------------

QUserListModel::QUserListModel(QObject *parent, int columnCount, OvContainer *container)
    : QSetupListModel(parent, columnCount, container)
{
}

QUserListModel::~QUserListModel() = default;

TySpUserInfo QUserListModel::userOf(const QModelIndex &index)
{
    const QVariant value = index.data(kUserRole);
    // An invalid index or a cell without a record yields a null pointer, which callers have to
    // test.
    return value.canConvert<TySpUserInfo>() ? value.value<TySpUserInfo>() : TySpUserInfo();
}

void QUserListModel::addUser(int row, const TySpUserInfo &user)
{
    if (!user)
        return;
    // Both cells get the same record, so a lookup from either column finds the user.
    QList<QStandardItem *> cells = {new QStandardItem(user->id), new QStandardItem(user->user_name)};
    for (QStandardItem *cell : cells) {
        cell->setData(QVariant::fromValue(user), kUserRole);
        cell->setData(kCentred, Qt::TextAlignmentRole);
        cell->setFlags(kRowFlags);
    }
    insertCells(row, cells);
}

bool QUserListModel::findUser(const TySpUserInfo &user, QModelIndex *index) const
{
    if (!user)
        return false;
    return findFirstRow(
        0,
        [&](const QModelIndex &cell) {
            const TySpUserInfo held = userOf(cell);
            return held && held->user_key == user->user_key;
        },
        index);
}

bool QUserListModel::updateUser(const TySpUserInfo &user)
{
    QModelIndex found;
    if (!findUser(user, &found))
        return false;
    const int row = found.row();
    const QString texts[2] = {user->id, user->user_name};
    // The row is edited in place, so the alignment and flags set by addUser stay as they were.
    for (int column = 0; column < 2 && column < columnCount(); ++column) {
        if (QStandardItem *cell = item(row, column)) {
            cell->setText(texts[column]);
            cell->setData(QVariant::fromValue(user), kUserRole);
        }
    }
    return true;
}

TySpUserInfo QUserListModel::findUserByGuid(const QString &guid) const
{
    for (int row = 0; row < rowCount(); ++row) {
        // Column 0 is enough, as addUser stores the record in both cells. The first match wins.
        const TySpUserInfo held = userOf(index(row, 0));
        if (held && held->user_key == guid)
            return held;
    }
    return TySpUserInfo();
}

// --- filter ------------------------------------------------------------------


// --- row painter ---------------------------------------------------------------

void QUserItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    // The option arrives const while textRect is given a pointer to it, so the work is done on a
    // copy that the later calls share.
    QStyleOptionViewItem item(option);
    const QRect text = textRect(&item, index);
    QCmnSetupTableStyledItemDelegate::paint(painter, item, index);
    if (index.column() > 1)
        return;
    beginCellText(painter, option.state & QStyle::State_Selected);
    drawCellText(painter, item, text, item.text, 10, index);
    painter->restore();
}

// --- view --------------------------------------------------------------------

QUserTblView::QUserTblView(QWidget *parent, OvContainer *container) : QSetupTableBase(parent, container, kRowHeight)
{
    qRegisterMetaType<TySpUserInfo>("TySpUserInfo");
    setSortingEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setDragEnabled(false);
    setDropIndicatorShown(true);
    setAlternatingRowColors(false);
    setMouseTracking(true);
    const QColor gridColour = UI::defineColor(m_skin, GUI_SKIN::kColorPanel);
    // If this fails, construction stops with no header, proxy or model, which is the state the
    // null tests on m_proxy and m_current allow for.
    if (!takeGridPen(&gridColour))
        return;

    const QStringList titles = {tr("ID"), tr("NAME")};
    m_columnCount = titles.size();
    m_header = new QCmnHeaderView(this, container, false);
    m_header->setColumnNames(titles);
    setHorizontalHeader(m_header);
    setItemDelegate(new QUserItemDelegate(this, container));
    takeRowLook();

    // The header and proxy must exist before addGroupModel, which uses both and gives up without a
    // proxy. setModel installs a new selection model, so the selection is watched after it.
    m_proxy = new QUserListProxyModel(this);
    addGroupModel(kAllUsersKey);
    setModel(m_proxy);

    setuptable::installFlatStyle(this, m_skin, false);
    watchSelection();
    installEventFilter(this);
}

QUserTblView::~QUserTblView()
{
    // The proxy must not outlive its source in a half-destroyed view.
    if (m_proxy)
        m_proxy->setSourceModel(nullptr);
}

bool QUserTblView::addGroupModel(const QString &groupKey)
{
    // A known key is refused so that its existing model and rows aren't replaced. A new model
    // becomes current at once, so the view is empty until users are added.
    if (!m_proxy || m_models.contains(groupKey))
        return false;
    auto *model = new QUserListModel(this, m_columnCount, m_container);
    m_header->setModel(model);
    m_proxy->setSourceModel(model);
    m_current = model;
    m_models.insert(groupKey, model);
    return true;
}

bool QUserTblView::setCurrentGroup(const QString &groupKey)
{
    return UI::showKeyedModel(m_models, groupKey, m_proxy, m_current);
}

bool QUserTblView::removeGroupModel(const QString &groupKey)
{
    const UI::TakenModel<QUserListModel> out = UI::takeKeyedModel(m_models, groupKey);
    if (!out.taken)
        return false;
    // The shown model is detached before it is deleted, so the proxy isn't left with a dangling
    // source. Nothing is current afterwards, and addUser and updateUser do nothing until another
    // group is.
    if (out.taken == m_current) {
        m_proxy->setSourceModel(nullptr);
        m_current = nullptr;
    }
    m_header->setModel(out.next);
    delete out.taken;
    return true;
}

bool QUserTblView::groupUsers(const QString &groupKey, QList<TySpUserInfo> &users) const
{
    // Users are appended to the caller's list, which isn't cleared. Reading the source model keeps
    // rows hidden by the search text in the result, in model order rather than sorted order. An
    // unknown key gives false.
    QUserListModel *model = m_models.value(groupKey);
    if (!model)
        return false;
    for (int row = 0; row < model->rowCount(); ++row)
        if (const TySpUserInfo user = QUserListModel::userOf(model->index(row, 0)))
            users << user;
    return true;
}

bool QUserTblView::currentUsers(QList<TySpUserInfo> &users) const
{
    // Having no current group counts as success with nothing appended.
    if (m_current)
        for (int row = 0; row < m_current->rowCount(); ++row)
            if (const TySpUserInfo user = QUserListModel::userOf(m_current->index(row, 0)))
                users << user;
    return true;
}

QUserListModel *QUserTblView::groupModel(const QString &groupKey) const
{
    return m_models.value(groupKey);
}

void QUserTblView::addUser(int row, const TySpUserInfo &user)
{
    if (!m_current || !user)
        return;
    m_current->addUser(row < 0 ? m_current->rowCount() : row, user);
    updateColumnWidths();
}

void QUserTblView::updateUser(const TySpUserInfo &user)
{
    if (m_current && user)
        m_current->updateUser(user);
}

void QUserTblView::removeUser(const QModelIndex &index)
{
    if (!m_current || !index.isValid())
        return;
    // Row numbers differ between view and model once sorting or filtering applies: if the first
    // row shown is source row 4, row 4 must go. An index from another group's model fails the
    // check below and removes nothing.
    const QModelIndex source = index.model() == m_proxy ? m_proxy->mapToSource(index) : index;
    if (source.isValid() && source.model() == m_current)
        m_current->removeRow(source.row());
}

TySpUserInfo QUserTblView::userAt(const QModelIndex &index) const
{
    return QUserListModel::userOf(index);
}

TySpUserInfo QUserTblView::findUserByGuid(const QString &guid) const
{
    return m_current ? m_current->findUserByGuid(guid) : TySpUserInfo();
}

void QUserTblView::updateColumnWidths()
{
    setuptable::spreadColumns(this, kWeights, m_fittedWidth);
}

void QUserTblView::slotKeyboardSearch(QString search)
{
    // The text is a pattern that ignores case, so "a.c" also matches "ABC".
    if (m_proxy)
        m_proxy->setFilterRegExp(QRegExp(search, Qt::CaseInsensitive, QRegExp::RegExp));
}

void QUserTblView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (!current.isValid() || !model())
        return;
    // The row is counted in the proxy, so this is the user shown there, whichever column was
    // entered.
    if (const TySpUserInfo user = QUserListModel::userOf(model()->index(current.row(), 0)))
        emit signalCurrentChanged(user->user_key);
}

bool QUserTblView::eventFilter(QObject *watched, QEvent *event)
{
    // The view filters its own events. Escape clears the selection on release but leaves the
    // current index, and the event still goes on to the base class.
    if (watched == this && event->type() == QEvent::KeyRelease
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        clearSelection();
    return QTableView::eventFilter(watched, event);
}
