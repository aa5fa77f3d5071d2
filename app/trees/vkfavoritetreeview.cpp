/*
 * Shows the favourites as rows and turns double clicks, menu actions and drops into calls on the
 * favourite hub and the window's container. A row carries its favourite's key, and an action
 * fetches the record again through favoriteOfItem, so a row whose record is gone does nothing.
 * rebuild fills the tree in stored order, while the creation slots let the container make a
 * favourite and then append one row for the key it returns. Edits to rank and default flag are
 * made in the hub's shared records and take effect in storage with saveAllFavorites. The model's
 * count is kept by hand, so code that adds or removes rows must change it by the same number.
 */
#include "vkfavoritetreeview.h"

#include "vkstandarditem.h"
#include "vktreeviewstyleditemdelegate.h"

#include <config/favoritemanager.h>
#include <config/hubinterfaces.h>
#include <widgets/dragitems.h>
#include <widgets/panelseams.h>
#include <widgets/vkmenu.h>
#include <widgets/vktreeitemmodel.h>

#include <QAction>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <skin/skinids.h>

namespace UI {

namespace {

constexpr int kMessageInformation = 1;
constexpr int kOneButton = 2;

// These strings are compared with the type in a favourite's record. The icon, the container's kind
// and the document writer fall back to the session case for any other string, but runRow starts
// nothing for one.
const QString kTypeAll = QStringLiteral("All");
const QString kTypeLayout = QStringLiteral("Live_Layout");
const QString kTypeSequence = QStringLiteral("Live_Layout_Seq");
const QString kTypeStep = QStringLiteral("Live_Layout_Seq_Child");

quint16 iconOf(const QString &type)
{
    if (type == kTypeLayout || type == kTypeStep)
        return GUI_SKIN::kIconListFavoriteLayout;
    return type == kTypeSequence ? GUI_SKIN::kIconListSequence : GUI_SKIN::kIconListFavoriteSession;
}

QString stepText(const FAVORITE_STRUCT &step)
{
    // A step named Lobby with a dwell time of 10 reads "Lobby(10)".
    return QStringLiteral("%1(%2)").arg(step.favorite_name).arg(step.layout.dwellTime);
}

// The step of sequence whose own key is key.
TySpFavoriteInfo stepOf(const TySpFavoriteInfo &sequence, const QString &key)
{
    if (!sequence || key.isEmpty())
        return {};
    // The result is the record held in the sequence's own list, not a copy, so a change made
    // through it is a change to the sequence.
    for (const TySpFavoriteInfo &step : qAsConst(sequence->sequence_items)) {
        if (step && step->favorite_key == key)
            return step;
    }
    return {};
}

// The favourite's document again with only its default flag changed.
QString xmlWithDefault(const FAVORITE_STRUCT &favorite)
{
    // The document writers read nothing of the hub.
    const QFavoriteManager writer(nullptr);
    const QFavoriteManager *manager = &writer;
    // The record is written as it stands, so the caller must set is_default before calling. The
    // three kinds have different documents, hence the choice by type.
    if (favorite.type == kTypeLayout)
        return manager->toLayoutFavoriteXml(favorite);
    if (favorite.type == kTypeSequence)
        return manager->toSequenceFavoriteXml(favorite);
    return manager->toSessionFavoriteXml(favorite);
}

} // namespace

VkFavoriteTreeView::VkFavoriteTreeView(QWidget *parent, OvContainer *container, IHubFavorites *favorites,
                                       IHubUsers *users, IHubPreferences *preferences)
    : VkSectionTreeView(parent, container, OvContainer::kFavoriteTree, QStringLiteral("VkFavoriteTreeView"),
                        tr("Favorite"), users, preferences),
      m_favorites(favorites), m_sidePanel(parent)
{
    setupView();
}

VkFavoriteTreeView::~VkFavoriteTreeView() = default;

void VkFavoriteTreeView::setupView()
{
    m_look.skinTextColours = true;
    applySideTreeLook(this, m_look, preferences()->getSkin());
    setMinimumSize(0, 0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);
    // One menu serves both the header's "Add" button and the rows. Both clear it and add the
    // actions they need, so the actions are made once here and must outlive the menu's clear().
    m_menu = new QVkMenu(this);
    m_actAddOverAll = menuAction(tr("Over All"), SLOT(slotAddOverAllFavorite()), tr("Over All Favorite"));
    m_actAddLayout = menuAction(tr("Layout"), SLOT(slotAddLayoutFavorite()), tr("Layout + Channel"));
    m_actAddSeqChild =
        menuAction(tr("Add Layout"), SLOT(slotAddLayoutSeqChild()), tr("Current Layout Register Sequence Layout"));
    m_actAddSequence = menuAction(tr("Layout Sequence"), SLOT(slotAddLayoutSeqFavorite()));
    m_actRun = menuAction(tr("Execution"), SLOT(slotActRun()));
    m_actDefault = menuAction(tr("Default Execution Setting"), SLOT(slotActSetRunAsDefault()));
    // showContextMenu sets the tick from the record before the menu opens. slotActSetRunAsDefault
    // reads the record too and not the tick, which Qt has already toggled by the time the slot
    // runs.
    m_actDefault->setCheckable(true);
    m_actRename = menuAction(tr("Rename"), SLOT(slotActRename()));
    m_actSave = menuAction(tr("Save"), SLOT(slotActModify()));
    m_actDelete = menuAction(tr("Delete"), SLOT(slotActDelete()));

    connectSectionSignals();
}

QStandardItem *VkFavoriteTreeView::currentSourceItem() const
{
    // The menu's actions work on the current row and are not told which row the menu was opened
    // for, so the two must be the same row by the time an action runs.
    return sourceItem(currentIndex());
}

TySpFavoriteInfo VkFavoriteTreeView::favoriteOfItem(const QStandardItem *item) const
{
    if (!item)
        return {};
    const QString key = item->data(TreeRole::Key).toString();
    // A row with a parent is a step. The call repeats itself for the parent, which gives the
    // sequence from the hub, and the step is then picked from that sequence by its own key. If the
    // sequence is gone, its steps resolve to nothing as well.
    if (const QStandardItem *parent = item->parent())
        return stepOf(favoriteOfItem(parent), key);
    return key.isEmpty() ? TySpFavoriteInfo() : m_favorites->getFavoriteInfo(key);
}

bool VkFavoriteTreeView::isLivePanel() const
{
    return container() && container()->isLivePanel(sidePanel());
}

OvContainer::FavoriteKind VkFavoriteTreeView::kindOf(const QString &type)
{
    if (type == kTypeLayout)
        return OvContainer::kFavoriteLayout;
    if (type == kTypeSequence)
        return OvContainer::kFavoriteSequence;
    if (type == kTypeStep)
        return OvContainer::kFavoriteSequenceStep;
    return OvContainer::kFavoriteSession;
}

// ---- rows --------------------------------------------------------------------

void VkFavoriteTreeView::rebuild()
{
    QVkTreeItemModel *model = clearedModel();
    if (!model)
        return;
    QList<TySpFavoriteInfo> favorites = m_favorites->getFavoriteList(false);
    // The sort is stable, so favourites of equal rank keep the order of the hub's list: ranks 3,
    // 1, 1 come out as the two ones in their listed order, then the three.
    std::stable_sort(favorites.begin(), favorites.end(), [](const TySpFavoriteInfo &a, const TySpFavoriteInfo &b) {
        return a->sequence < b->sequence;
    });
    for (const TySpFavoriteInfo &favorite : qAsConst(favorites)) {
        if (!favorite)
            continue;
        addFavoriteItem(model->invisibleRootItem(), favorite, ItemKind::Favorite);
        model->incrementCount();
    }
}

// Appends the favourite's row and, for a sequence, a row beneath it for each step. The count is
// raised here for the steps alone and the caller adds one for the favourite itself: a sequence
// with 3 steps gives 3 here and 1 in the caller, 4 in all, which is what slotActDelete takes off
// again.
void VkFavoriteTreeView::addFavoriteItem(QStandardItem *parent, const TySpFavoriteInfo &favorite, int kind)
{
    const auto appendRow = [this, kind](QStandardItem *under, const TySpFavoriteInfo &record, quint16 icon,
                                        const QString &text) {
        auto *item = new QVkStandardItem(treeSkinIcon(preferences()->getSkin(), icon), text);
        item->setToolTip(record->favorite_name);
        appendSectionRow(under, item, kind, QVariant::fromValue(PFAVORITE_STRUCT(record.data())),
                         record->favorite_key);
        return item;
    };
    // A step gets here as the main row when slotCreateLayoutSeqChild adds it to a sequence already
    // shown, so its text needs the dwell time in this place too.
    QStandardItem *row = appendRow(parent, favorite, iconOf(favorite->type),
                                   favorite->type == kTypeStep ? stepText(*favorite) : favorite->favorite_name);
    if (favorite->type != kTypeSequence)
        return;
    for (int index = 0; index < favorite->sequence_items.size(); ++index) {
        const TySpFavoriteInfo step = favorite->sequence_items.value(index);
        if (!step)
            continue;
        // Steps get the same kind as their sequence. What tells them apart later is that their
        // item has a parent.
        appendRow(row, step, GUI_SKIN::kIconListFavoriteLayout, stepText(*step));
        itemModel()->incrementCount();
    }
}

void VkFavoriteTreeView::slotExpandIndex(QModelIndex index, bool expand)
{
    const QModelIndex view = rowToExpand(index);
    if (view.isValid())
        setExpanded(view, expand);
}

void VkFavoriteTreeView::slotChangeConfig(int)
{
    // The flag is not read: the rows are reset whatever has changed.
    resetRows();
}

// ---- creation -------------------------------------------------------------------

void VkFavoriteTreeView::slotHeaderButtonClicked(const QString &text)
{
    if (text != QLatin1String("Add"))
        return;
    m_menu->clear();
    m_menu->addAction(m_actAddOverAll);
    // The layout entry depends on a live panel in the current tab. slotAddLayoutFavorite does not
    // test for one itself, so the condition has to be kept here.
    if (isLivePanel())
        m_menu->addAction(m_actAddLayout);
    m_menu->addAction(m_actAddSequence);
    ORVALITEV2::seams::popupMenu(m_menu, QCursor::pos());
}

void VkFavoriteTreeView::slotAddOverAllFavorite()
{
    // The two null arguments are the sequence and the place for an index, which only a step needs.
    // If the container returns an empty key, slotCreateFavorite adds no row.
    if (container())
        slotCreateFavorite(container()->createFavorite(sidePanel(), OvContainer::kFavoriteSession, nullptr, nullptr));
}

void VkFavoriteTreeView::slotAddLayoutFavorite()
{
    if (container())
        slotCreateLayoutFavorite(
            container()->createFavorite(sidePanel(), OvContainer::kFavoriteLayout, nullptr, nullptr));
}

void VkFavoriteTreeView::slotAddLayoutSeqFavorite()
{
    if (container())
        slotCreateLayoutSqeFavorite(
            container()->createFavorite(sidePanel(), OvContainer::kFavoriteSequence, nullptr, nullptr));
}

void VkFavoriteTreeView::slotAddLayoutSeqChild()
{
    const TySpFavoriteInfo sequence = favoriteOfItem(currentSourceItem());
    if (!container() || !sequence || sequence->type != kTypeSequence)
        return;
    // If the container leaves this at -1, QList::value finds no step for it and
    // slotCreateLayoutSeqChild adds no row.
    int index = -1;
    // For a step the returned key is taken to be that of the sequence, while the index tells which
    // of its steps is the new one.
    const QString key =
        container()->createFavorite(sidePanel(), OvContainer::kFavoriteSequenceStep, sequence.data(), &index);
    slotCreateLayoutSeqChild(key, index);
}

void VkFavoriteTreeView::slotCreateFavorite(const QString &sGuid)
{
    const TySpFavoriteInfo favorite = sGuid.isEmpty() ? TySpFavoriteInfo()
                                                      : m_favorites->getFavoriteInfo(sGuid);
    if (!favorite || !itemModel())
        return;
    // The row goes to the end without sorting. The next rebuild places it by its rank.
    addFavoriteItem(itemModel()->invisibleRootItem(), favorite, ItemKind::Favorite);
    itemModel()->incrementCount();
}

void VkFavoriteTreeView::slotCreateLayoutFavorite(const QString &sGuid)
{
    slotCreateFavorite(sGuid);
}

void VkFavoriteTreeView::slotCreateLayoutSqeFavorite(const QString &sGuid)
{
    slotCreateFavorite(sGuid);
}

void VkFavoriteTreeView::slotCreateLayoutSeqChild(const QString &sGuid, int index)
{
    QStandardItem *row = currentSourceItem();
    const TySpFavoriteInfo sequence = sGuid.isEmpty() ? TySpFavoriteInfo()
                                                      : m_favorites->getFavoriteInfo(sGuid);
    // The current row is read again after the container's call, because a dialog may have run in
    // between. The step's row is added only if the current row is still the top-level row of the
    // same sequence; otherwise it would land under the wrong favourite.
    if (!row || row->parent() || !sequence || row->data(TreeRole::Key).toString() != sGuid)
        return;
    const TySpFavoriteInfo step = sequence->sequence_items.value(index);
    if (!step)
        return;
    // The record is of the step type, so addFavoriteItem appends this one row and nothing beneath,
    // and the count rises by one.
    addFavoriteItem(row, step, ItemKind::Favorite);
    itemModel()->incrementCount();
}

// ---- running ----------------------------------------------------------------------

void VkFavoriteTreeView::runRow(const QStandardItem *item, bool fromMenu)
{
    const TySpFavoriteInfo favorite = favoriteOfItem(item);
    if (!favorite)
        return;
    // A sequence's step is asked for through its sequence's devices when it connects.
    if (favorite->type != kTypeStep
        && !users()->loginUserMay(Rights::kNone, Rights::Target::favorite(favorite->favorite_key)))
        return;
    // A session favourite is only announced, and the receiver of the signal applies it. From the
    // menu the enabled state needs no test, since showContextMenu opens nothing for a disabled
    // row; a double click has to check it here.
    if (favorite->type == kTypeAll) {
        if (fromMenu || item->isEnabled())
            emit signalApplyFavorite(favorite->favorite_key);
    } else if (favorite->type == kTypeLayout || favorite->type == kTypeStep) {
        // A step carries a layout of its own, so running it shows that one layout and does not
        // start the sequence.
        if (isLivePanel())
            container()->runFavorite(sidePanel(), favorite->layout);
    } else if (favorite->type == kTypeSequence && fromMenu) {
        // A double click on a sequence starts nothing; Execution does.
        if (isLivePanel())
            container()->runLayoutSequence(sidePanel(), *favorite);
    }
}

void VkFavoriteTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base handler is not called, so the view's usual answer to a double click, such as
    // expanding a sequence, does not happen.
    runRow(sourceItem(indexAt(event->pos())), false);
}

// ---- the menu and its actions ---------------------------------------------------------

void VkFavoriteTreeView::showContextMenu(QPoint point, QModelIndex index)
{
    Q_UNUSED(point);
    QStandardItem *item = sourceItem(index);
    if (!item || !item->isEnabled())
        return;
    const TySpFavoriteInfo favorite = favoriteOfItem(item);
    if (!favorite)
        return;
    m_menu->clear();
    // The text is set at each opening because the action is shared by the rows: for a step shown
    // as "Lobby(10)" it reads "'Lobby(10)' Execution".
    m_actRun->setText(QStringLiteral("'%1' %2").arg(item->text(), tr("Execution")));
    const bool live = isLivePanel();
    const QString &type = favorite->type;
    if (type == kTypeLayout || type == kTypeStep || type == kTypeSequence) {
        // Without a live panel, layouts, steps and sequences can only be renamed or deleted, as
        // runRow would do nothing for them. Save is left out for a sequence even with a live
        // panel; its steps are saved one by one.
        if (live) {
            m_menu->addAction(m_actRun);
            m_menu->addSeparator();
            if (type == kTypeSequence)
                m_menu->addAction(m_actAddSeqChild);
            m_menu->addAction(m_actRename);
            if (type != kTypeSequence)
                m_menu->addAction(m_actSave);
        } else {
            m_menu->addAction(m_actRename);
        }
        m_menu->addAction(m_actDelete);
    } else {
        m_menu->addAction(m_actRun);
        m_menu->addSeparator();
        m_actDefault->setChecked(favorite->is_default);
        m_menu->addAction(m_actDefault);
        m_menu->addAction(m_actRename);
        m_menu->addAction(m_actSave);
        m_menu->addAction(m_actDelete);
    }
    ORVALITEV2::seams::popupMenu(m_menu, QCursor::pos());
}

void VkFavoriteTreeView::slotActRun()
{
    runRow(currentSourceItem(), true);
}

void VkFavoriteTreeView::slotActSetRunAsDefault()
{
    QStandardItem *item = currentSourceItem();
    // Steps are left out: the default mark belongs to top-level favourites.
    const TySpFavoriteInfo chosen = item && !item->parent() ? favoriteOfItem(item) : TySpFavoriteInfo();
    if (!chosen)
        return;
    const bool wasDefault = chosen->is_default;
    // At most one favourite stays marked. With A marked, choosing B clears A and marks B; choosing
    // B again clears it and leaves none. The flag and the stored document change together, so that
    // they agree when everything is saved once at the end.
    for (const TySpFavoriteInfo &favorite : m_favorites->getFavoriteList(false)) {
        if (!favorite || favorite->favorite_key == chosen->favorite_key || !favorite->is_default)
            continue;
        favorite->is_default = false;
        favorite->favorite_xml = xmlWithDefault(*favorite);
    }
    chosen->is_default = !wasDefault;
    chosen->favorite_xml = xmlWithDefault(*chosen);
    m_favorites->saveAllFavorites();
}

QStandardItem *VkFavoriteTreeView::editCurrentFavorite(FavoriteEdit edit)
{
    QStandardItem *item = currentSourceItem();
    const TySpFavoriteInfo favorite = favoriteOfItem(item);
    if (!favorite || !container())
        return nullptr;
    const bool rename = edit == FavoriteEdit::kRename;
    // Both container calls have the same signature, so one pointer lets renaming and modifying
    // share the row handling below.
    const auto run = rename ? &OvContainer::renameFavorite : &OvContainer::modifyFavorite;
    const OvContainer::FavoriteKind kind = kindOf(favorite->type);
    if (kind == OvContainer::kFavoriteSequenceStep) {
        const TySpFavoriteInfo sequence = favoriteOfItem(item->parent());
        // A step's row takes its name again after any rename, after a
        // modification only when the container took it.
        if (!(container()->*run)(sidePanel(), kind, favorite.data(), sequence.data()) && !rename)
            return nullptr;
        item->setText(stepText(*favorite));
    } else if (favorite->type == kTypeAll || favorite->type == kTypeLayout || favorite->type == kTypeSequence) {
        (container()->*run)(sidePanel(), kind, favorite.data(), nullptr);
        // The text is read from the record after the call, because the container changes the name
        // there and returns no new one.
        item->setText(favorite->favorite_name);
        if (rename)
            item->setToolTip(favorite->favorite_name);
    }
    return item;
}

void VkFavoriteTreeView::slotActModify()
{
    QStandardItem *item = editCurrentFavorite(FavoriteEdit::kModify);
    // Nothing is reported when there was no favourite to save or the container refused a step.
    if (!item)
        return;
    ORVALITEV2::seams::messageBox(
        this, kMessageInformation, QString(),
        QStringLiteral("%1 - '%2'").arg(tr("Your favorite saving is completed."), item->text()), kOneButton);
}

void VkFavoriteTreeView::slotActRename()
{
    editCurrentFavorite(FavoriteEdit::kRename);
}

void VkFavoriteTreeView::slotActDelete()
{
    QStandardItem *item = currentSourceItem();
    const TySpFavoriteInfo favorite = favoriteOfItem(item);
    QVkTreeItemModel *model = itemModel();
    if (!favorite || !model)
        return;
    // Every row that goes lowers the count: a sequence takes its steps along.
    const int removed = 1 + item->rowCount();
    if (QStandardItem *parent = item->parent()) {
        const TySpFavoriteInfo sequence = favoriteOfItem(parent);
        // removeRow destroys the item, so nothing may be read from it afterwards. The step's
        // record was fetched before and is still held, and the sequence is found through the
        // parent row, which stays.
        parent->removeRow(item->row());
        if (container() && sequence)
            container()->removeSequenceStep(sidePanel(), sequence.data(), favorite.data());
    } else {
        const QString key = favorite->favorite_key;
        model->removeRow(item->row());
        m_favorites->deleteFavorite(key, true);
    }
    // A sequence with 3 steps lowers the count by 4. The number had to be taken before the
    // removal, while the item still had its children.
    for (int i = 0; i < removed; ++i)
        model->decrementCount();
}

// ---- drag and drop ------------------------------------------------------------------

QList<TySpFavoriteInfo> VkFavoriteTreeView::readDragFavorites(const QMimeData *data, QObject *source) const
{
    QList<TySpFavoriteInfo> out;
    // Only this view's own rows are read.
    if (source != this)
        return out;
    for (QStandardItem *item : draggedItems(data, source, QString::fromLatin1(kTreeItemDragFormat))) {
        // Rows with a parent are left out, so a dragged step yields an empty list and
        // acceptsDragAt refuses it.
        if (item->model() != itemModel() || item->parent())
            continue;
        if (const TySpFavoriteInfo favorite = favoriteOfItem(item))
            out << favorite;
    }
    return out;
}

bool VkFavoriteTreeView::acceptsDragAt(const QMimeData *data, QObject *source, const QPoint &pos) const
{
    if (!administratorInEditMode() || source != this)
        return false;
    const QList<TySpFavoriteInfo> dragged = readDragFavorites(data, source);
    // Favourites are moved one at a time.
    if (dragged.size() != 1)
        return false;
    const QModelIndex index = indexAt(pos);
    // The empty area below the rows is a valid target.
    if (!index.isValid())
        return true;
    const TySpFavoriteInfo target = favoriteOfItem(sourceItem(index));
    return target && target->favorite_key != dragged.first()->favorite_key;
}

QPoint VkFavoriteTreeView::dropPointFor(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return pos;
    // Away from the row's edges the drop is onto the row: it lands below.
    const QRect rect = visualRect(index);
    // The point is moved close to the row's lower edge so that the move counts as one below the
    // row and not into it. For a row 20 pixels high from y = 40 the bottom is 59, so a drop in its
    // middle is carried out at y = 58.
    if (edgeIndicator(rect, pos, OnItem) == OnItem)
        return QPoint(pos.x(), rect.bottom() - 1);
    return pos;
}

bool VkFavoriteTreeView::dropRowsFrom(QDropEvent *event, QObject *source)
{
    if (!acceptsDragAt(event->mimeData(), source, event->pos())) {
        // A drag that ends as a move makes Qt's source view remove the dragged rows. A refused
        // drop is therefore marked as a copy.
        event->setDropAction(Qt::CopyAction);
        event->ignore();
        return false;
    }
    return moveDroppedRows(event, dropPointFor(event->pos()), Qt::MoveAction);
}

void VkFavoriteTreeView::slotReorderItems()
{
    QVkTreeItemModel *model = reorderModel();
    if (!model)
        return;
    // Ranks start at 1 and follow the rows, and rebuild sorts by them. A row whose record is gone
    // uses up no number: with the second of three rows gone, the others get 1 and 2. Steps are not
    // renumbered.
    int n = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (const TySpFavoriteInfo favorite = favoriteOfItem(model->item(row)))
            favorite->sequence = ++n;
    }
    m_favorites->saveAllFavorites();
}

} // namespace UI
