/*
 * Shows one of several named device models at a time through a filter proxy, and turns ticked or
 * selected rows into device records and menu codes. m_currentModel is the model shown and edited;
 * m_mainModel is filled by the addMain methods whichever one is shown. Between beginLoad and
 * endLoad the proxy is detached, so models can be filled in bulk. initView builds the parts in an
 * order where later steps use earlier ones and can stop early, which is why other methods test the
 * proxy, header, menu and current model before using them.
 */
#include "qsetupdevicetreeview.h"

#include "qcmnsetuptreeheaderview.h"
#include "qsetupdevicetreeitemdelegate.h"
#include "qsetupdevicetreelistmodel.h"
#include "setuptreelook.h"

#include <setup/tables/setuptablescheme.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/keyedmodels.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>
#include <widgets/vkmenu.h>
#include <widgets/vkscrollbar.h>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegExp>

namespace {

// The context menu in its order; an empty text is a separator, code -1 the
// Maintenance submenu.
struct MenuRow {
    const char *text;
    int code;
};
// The order matters twice: it is the order on screen, and the plain entries take the slots of
// m_actions in turn. Quick View, the fourth plain entry, gets slot 3.
const MenuRow kMenuRows[] = {
    {QT_TRANSLATE_NOOP("QSetupDeviceTreeView", "Modify Device"), QSetupDeviceTreeView::kMenuModifyDevice},
    {QT_TRANSLATE_NOOP("QSetupDeviceTreeView", "Delete Device"), QSetupDeviceTreeView::kMenuDeleteDevice},
    {QT_TRANSLATE_NOOP("QSetupDeviceTreeView", "Check Device"), QSetupDeviceTreeView::kMenuCheckDevice},
    {"", 0},
    {QT_TRANSLATE_NOOP("QSetupDeviceTreeView", "Maintenance"), -1},
    {"", 0},
    {QT_TRANSLATE_NOOP("QSetupDeviceTreeView", "Quick View"), QSetupDeviceTreeView::kMenuQuickView},
    {QT_TRANSLATE_NOOP("QSetupDeviceTreeView", "F/W Upgrade"), QSetupDeviceTreeView::kMenuFwUpgrade},
    {"", 0},
    {QT_TRANSLATE_NOOP("QSetupDeviceTreeView", "Open device web page"), QSetupDeviceTreeView::kMenuOpenWebPage},
};
// These entries are not in m_actions, so contextMenuEvent switches them off through the submenu's
// own action.
const MenuRow kMaintenanceRows[] = {
    {QT_TRANSLATE_NOOP("QSetupDeviceTreeView", "Reset"), QSetupDeviceTreeView::kMenuReset},
    {QT_TRANSLATE_NOOP("QSetupDeviceTreeView", "Restart"), QSetupDeviceTreeView::kMenuRestart},
    {QT_TRANSLATE_NOOP("QSetupDeviceTreeView", "Default"), QSetupDeviceTreeView::kMenuDefault},
};

// Recorders whose firmware this window does not upgrade.
bool noFirmwareUpgrade(int type)
{
    return type == IDIS || type == X4_RECODER;
}

// Null for a cell without a record or with a stream entry. It takes indexes of a model and of the
// proxy alike, since data() asks the index's own model.
TySpDeviceInfo deviceIn(const QModelIndex &cell)
{
    const QVariant v = cell.data(QSetupDeviceTreeListModel::kDeviceRole);
    return v.userType() == qMetaTypeId<TySpDeviceInfo>() ? v.value<TySpDeviceInfo>() : TySpDeviceInfo();
}

} // namespace

// The mode is narrowed as in the model, so both derive the same layout from it. m_skin has to be
// set before initView, which reads it.
QSetupDeviceTreeView::QSetupDeviceTreeView(QWidget *parent, int mode, OvContainer *container)
    : KitQuietView(parent), m_container(container), m_mode(quint8(mode))
{
    m_skin = container ? container->skin() : nullptr;
    initView();
}

QSetupDeviceTreeView::~QSetupDeviceTreeView() = default;

int QSetupDeviceTreeView::deviceColumn() const
{
    return QSetupDeviceTreeListModel::deviceColumn(m_mode);
}

// Runs once, from the constructor. Without a grid line from the skin it stops before the header,
// delegate, proxy and models are made; if the flat style cannot be installed, it stops before the
// signals are connected and the menu is built.
void QSetupDeviceTreeView::initView()
{
    // Without a brush in each colour group, and with the two attributes below, Qt fills no ground
    // of its own; paintEvent passes m_backgroundColor on for that.
    QPalette pal = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setBrush(group, backgroundRole(), QBrush(Qt::NoBrush));
    setPalette(pal);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Child rows start at the same left edge as their parents.
    setIndentation(0);
    // Lets QTreeView take one row's height for the others instead of measuring each, which holds
    // only while the rows share one height.
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    setAcceptDrops(false);
    setDragEnabled(false);
    setDropIndicatorShown(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(isTableMode() ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);

    setuptree::makeScrollBars(this, m_skin, &m_verticalBar, &m_horizontalBar);

    // The number of titles becomes the column count of each model made in addModel, and
    // resizeColumns needs as many weights: six, five or one.
    if (m_mode == 1)
        m_titles = QStringList{tr("MODEL"), tr("NAME"), tr("ADDRESS"), tr("MAC"), tr("VER"), tr("STATUS")};
    else if (isTableMode())
        m_titles = QStringList{tr("MODEL"), tr("NAME"), tr("ADDRESS"), tr("MAC"), tr("VER")};
    else
        m_titles = QStringList{tr("DEVICE")};

    GUI_SKIN::LINEINFO *line = m_skin ? m_skin->get_skin_line_info(GUI_SKIN::kLineGrid) : nullptr;
    // Past this test m_skin is known to be set, so the lines below use it unchecked.
    if (!line)
        return;
    m_gridPen.setWidth(line->width);
    if (QColor *c = m_skin->get_define_color(GUI_SKIN::kColorPanel))
        m_gridPen.setColor(*c);

    m_header = new QCmnSetupTreeHeaderView(this, m_container, hasCheckBoxes());
    m_header->setColumnNames(m_titles);
    m_header->setDefaultSectionSize(m_rowHeight);
    setHeader(m_header);
    setuptree::installScrollBars(this, m_verticalBar, m_horizontalBar);

    m_delegate = new QSetupDeviceTreeItemDelegate(this, m_container);
    m_delegate->setMode(m_mode);
    m_delegate->setCheckBoxEnabled(hasCheckBoxes());
    setItemDelegate(m_delegate);
    // The pages that host the tree may listen; the painter never emits.
    if (parentWidget() && parentWidget()->metaObject()->indexOfSlot("slotCheckClicked(int,bool)") >= 0)
        connect(m_delegate, SIGNAL(signalCheckClicked(int, bool)), parentWidget(), SLOT(slotCheckClicked(int, bool)));

    if (QColor *c = m_skin->get_define_color(GUI_SKIN::kColorGround))
        m_backgroundColor = *c;

    m_proxy = new QSetupDeviceTreeListProxyModel(this);
    // Must come after the header and proxy are made, or addModel returns false. This first model
    // gives the proxy its columns before the view takes it.
    addModel(QStringLiteral("dummy_model"), false);
    setModel(m_proxy);

    if (!setuptable::installFlatStyle(this, m_skin, true))
        return;

    setuptree::connectSliderRepaints(this, m_verticalBar, m_horizontalBar);
    // These signals and slots are looked up by name at run time: after a rename the code still
    // compiles, and the connection fails with no more than a warning.
    connect(this, SIGNAL(doubleClicked(QModelIndex)), this, SLOT(slotDoubleClicked(QModelIndex)));
    connect(this, SIGNAL(clicked(QModelIndex)), this, SLOT(slotClicked(QModelIndex)));
    connect(this, SIGNAL(expanded(QModelIndex)), this, SLOT(slotExpanded(QModelIndex)));
    connect(this, SIGNAL(collapsed(QModelIndex)), this, SLOT(slotCollapsed(QModelIndex)));
    // Queued: the rows of the model current when it arrives are cleared.
    connect(m_header, SIGNAL(signalSelectAllCheckBox(bool)), this, SLOT(slotSelectAllCheckBox(bool)),
            Qt::QueuedConnection);

    if (isTableMode())
        buildMenu();

    // Has to follow setModel, which installs the selection model. Later model changes swap only
    // the proxy's source, so the connection lasts.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &) {
                viewport()->update();
                emit selectionHasChanged(selected.isEmpty());
            });
    // The view filters its own events; this is how eventFilter gets to see its key releases.
    installEventFilter(this);
}

// Each action carries its menu code as data. The slot moves on only for plain entries, so
// separators and the submenu leave no gaps, and m_actions needs room for six.
void QSetupDeviceTreeView::buildMenu()
{
    m_menu = new QVkContextMenu(this, m_container);
    int slot = 0;
    for (const MenuRow &row : kMenuRows) {
        if (!*row.text) {
            m_menu->addSeparator();
            continue;
        }
        // The submenu's entries carry their codes in the same way, so contextMenuEvent can treat a
        // choice from either menu alike.
        if (row.code < 0) {
            m_maintenanceMenu = new QVkContextMenu(tr(row.text), m_menu, m_container);
            for (const MenuRow &entry : kMaintenanceRows)
                m_maintenanceMenu->addAction(tr(entry.text))->setData(entry.code);
            m_menu->addSubMenu(m_maintenanceMenu);
            continue;
        }
        QAction *action = m_menu->addAction(tr(row.text));
        action->setData(row.code);
        m_actions[slot++] = action;
        // Pointers are kept for the four entries that contextMenuEvent switches one by one.
        switch (row.code) {
        case kMenuQuickView:
            m_quickView = action;
            break;
        case kMenuModifyDevice:
            m_modifyDevice = action;
            break;
        case kMenuOpenWebPage:
            m_openWebPage = action;
            break;
        case kMenuFwUpgrade:
            m_fwUpgrade = action;
            break;
        default:
            break;
        }
    }
}

// Runs before each showing of the menu, so texts follow a language changed since buildMenu. It
// must skip the same rows as buildMenu, or a text would land on the wrong action.
void QSetupDeviceTreeView::translateMenu()
{
    if (!m_menu)
        return;
    int slot = 0;
    for (const MenuRow &row : kMenuRows) {
        if (!*row.text)
            continue;
        if (row.code < 0) {
            m_maintenanceMenu->setTitle(tr(row.text));
            continue;
        }
        if (m_actions[slot])
            m_actions[slot]->setText(tr(row.text));
        ++slot;
    }
}

// The new, empty model becomes the current one. A name in use gives false and leaves the existing
// model as it is. With main set, it also replaces the earlier main model as the target of the
// addMain methods.
bool QSetupDeviceTreeView::addModel(const QString &name, bool main)
{
    if (m_models.contains(name) || !m_proxy || !m_header)
        return false;
    auto *model = new QSetupDeviceTreeListModel(this, m_titles.size(), m_mode, name, m_container);
    // During a load neither the header nor the proxy is switched; the model is noted, and endLoad
    // gives the header the last one added.
    if (m_loading) {
        m_header->setTitlesOf(model);
        m_headerModel = model;
    } else {
        m_header->setModel(model);
        m_proxy->setSourceModel(model);
    }
    m_models.insert(name, model);
    m_currentModel = model;
    if (main)
        m_mainModel = model;
    return true;
}

// True only when the current model changed. An unknown name and the name already current both give
// false, but the second still unticks the select-all box.
bool QSetupDeviceTreeView::setCurrentModel(const QString &name)
{
    QSetupDeviceTreeListModel *model = m_models.value(name);
    if (!model)
        return false;
    if (m_header)
        m_header->setSelectAllChecked(false);
    if (model == m_currentModel)
        return false;
    // During a load only the pointer moves; endLoad hands the model to the proxy.
    if (!m_loading)
        m_proxy->setSourceModel(model);
    m_currentModel = model;
    return true;
}

// With the proxy detached, added rows are not filtered and laid out one by one. The view shows no
// rows meanwhile, but the models can be filled and searched. Calls do not nest: the first endLoad
// ends the load.
void QSetupDeviceTreeView::beginLoad()
{
    m_loading = true;
    m_headerModel = nullptr;
    if (m_proxy)
        m_proxy->setSourceModel(nullptr);
}

// Does nothing unless a load is running. It attaches the model that is current now, which may not
// be the one current at beginLoad, and may be null if that was removed.
void QSetupDeviceTreeView::endLoad()
{
    if (!m_loading)
        return;
    m_loading = false;
    if (m_header && m_headerModel)
        m_header->setModel(m_headerModel);
    m_headerModel = nullptr;
    if (m_proxy)
        m_proxy->setSourceModel(m_currentModel);
}

QSetupDeviceTreeListModel *QSetupDeviceTreeView::findModel(const QString &name) const
{
    return m_models.value(name);
}

// Takes the model out of m_models, clears the pointers to it, moves the header on and deletes it
// last. When it was the current one, the add methods do nothing until addModel or setCurrentModel
// provides another.
bool QSetupDeviceTreeView::removeModel(const QString &name)
{
    const UI::TakenModel<QSetupDeviceTreeListModel> out = UI::takeKeyedModel(m_models, name);
    if (!out.taken)
        return false;
    if (out.taken == m_currentModel)
        m_currentModel = nullptr;
    if (out.taken == m_mainModel)
        m_mainModel = nullptr;
    // The noted header model has to be replaced too, or endLoad could give the header a deleted
    // model.
    if (m_loading)
        m_headerModel = out.next;
    else if (m_header)
        m_header->setModel(out.next);
    delete out.taken;
    return true;
}

// Adds to the current model only. resizeColumns returns early while the width is unchanged, so
// calling it for each row costs little.
void QSetupDeviceTreeView::addDevice(const TySpDeviceInfo &device, int status)
{
    if (!m_currentModel)
        return;
    m_currentModel->addDevice(device, status);
    resizeColumns();
}

void QSetupDeviceTreeView::addDeviceItem(const TySpDeviceInfo &parent, const TySpDeviceInfo &channel)
{
    if (!m_currentModel)
        return;
    m_currentModel->addDeviceItem(parent, channel);
    resizeColumns();
}

void QSetupDeviceTreeView::addStream(const TySpDeviceInfo &device, const DEVICE_STREAM_ENTRY &entry)
{
    if (!m_currentModel)
        return;
    m_currentModel->addStream(device, entry);
    resizeColumns();
}

// Fills the main model even while another one is shown.
void QSetupDeviceTreeView::addMainDevice(const TySpDeviceInfo &device, int status)
{
    if (m_mainModel && m_mainModel->addDevice(device, status))
        resizeColumns();
}

void QSetupDeviceTreeView::addMainDeviceItem(const TySpDeviceInfo &parent, const TySpDeviceInfo &channel)
{
    if (m_mainModel && m_mainModel->addDeviceItem(parent, channel))
        resizeColumns();
}

void QSetupDeviceTreeView::addMainStream(const TySpDeviceInfo &device, const DEVICE_STREAM_ENTRY &entry)
{
    // The model's addStream adds without looking for an equal stream, so repeats are stopped here.
    if (!m_mainModel || !device || m_mainModel->isExistStream(device, entry))
        return;
    m_mainModel->addStream(device, entry);
    resizeColumns();
}

// Without a current model the answer is true, in line with addDevice, which could add nothing
// then.
bool QSetupDeviceTreeView::isExistDevice(const TySpDeviceInfo &device) const
{
    if (!device)
        return false;
    if (!m_currentModel)
        return true;
    return m_currentModel->isExistDevice(device);
}

// The result only says that device was not null, not that a row was found or changed.
bool QSetupDeviceTreeView::updateDevice(const TySpDeviceInfo &device)
{
    if (!device)
        return false;
    if (m_currentModel)
        m_currentModel->updateDevice(device);
    return true;
}

// A device may have a row in several models, each with its own texts and record. Models without
// such a row stay as they are, and the result is true either way.
bool QSetupDeviceTreeView::updateDeviceAll(const TySpDeviceInfo &device)
{
    for (QSetupDeviceTreeListModel *model : qAsConst(m_models))
        model->updateDevice(device);
    return true;
}

bool QSetupDeviceTreeView::setDeviceStatusAll(const TySpDeviceInfo &device, int status)
{
    for (QSetupDeviceTreeListModel *model : qAsConst(m_models))
        model->setDeviceStatus(device, status);
    return true;
}

bool QSetupDeviceTreeView::setDeviceProblemAll(const TySpDeviceInfo &device, const QString &reason)
{
    for (QSetupDeviceTreeListModel *model : qAsConst(m_models))
        model->setDeviceProblem(device, reason);
    return true;
}

void QSetupDeviceTreeView::removeDevice(const TySpDeviceInfo &device)
{
    if (m_currentModel)
        m_currentModel->removeDevice(device);
}

void QSetupDeviceTreeView::removeDeviceAll(const TySpDeviceInfo &device)
{
    for (QSetupDeviceTreeListModel *model : qAsConst(m_models))
        model->removeDevice(device);
}

void QSetupDeviceTreeView::clear()
{
    if (m_currentModel)
        m_currentModel->clear();
}

// The index may be in any column and belong to the proxy or to a model, since sibling() stays in
// the index's own model and row.
TySpDeviceInfo QSetupDeviceTreeView::getDevice(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    return deviceIn(index.sibling(index.row(), deviceColumn()));
}

// Ticked rows go first; the selection counts only when nothing is ticked and useSelection is set.
// Ticked rows come as indexes of the current model, selected ones as indexes of the proxy.
// getDevice takes both, but a method bound to one model, such as setCheckState, does not.
QModelIndexList QSetupDeviceTreeView::getCheckedDevices(bool includeChildren, bool useSelection) const
{
    QModelIndexList out;
    if (m_currentModel)
        out = m_currentModel->getCheckedIndexes(includeChildren);
    if (!out.isEmpty() || !useSelection || !selectionModel())
        return out;
    // Selected rows without a device record, such as stream rows, are left out.
    for (const QModelIndex &row : selectionModel()->selectedRows(0))
        if (getDevice(row))
            out << row;
    return out;
}

// Takes the last of the list, not the row with the focus: with rows 2 and 5 ticked it gives the
// device of row 5. The result is null when nothing is ticked or selected.
TySpDeviceInfo QSetupDeviceTreeView::getCurrentDevice() const
{
    const QModelIndexList indexes = getCheckedDevices(false, true);
    return indexes.isEmpty() ? TySpDeviceInfo() : getDevice(indexes.last());
}

// Appends to out without emptying it, each device followed by its channels. A device without a key
// is left out together with its children. False means there is no main model.
bool QSetupDeviceTreeView::getDeviceList(QList<TySpDeviceInfo> &out) const
{
    if (!m_mainModel)
        return false;
    const QSetupDeviceTreeListModel *model = m_mainModel;
    const int column = deviceColumn();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex top = model->index(r, 0);
        const TySpDeviceInfo device = deviceIn(model->index(r, column));
        if (!device || device->GetUuid().isEmpty())
            continue;
        out << device;
        // A camera is listed alone; its child rows are not read.
        if (DEVICE_INFO::IsCameraType(device->GetDeviceType()))
            continue;
        for (int j = 0; j < model->rowCount(top); ++j) {
            const TySpDeviceInfo channel = deviceIn(model->index(j, column, top));
            if (channel && DEVICE_INFO::IsChildType(channel->GetDeviceType()))
                out << channel;
        }
    }
    return true;
}

// Unlike getDeviceList it keeps devices with an empty key, reads children only under recorders,
// and takes each child that has a record, whatever its type.
bool QSetupDeviceTreeView::getModelDeviceList(const QString &name, QList<TySpDeviceInfo> &out) const
{
    const QSetupDeviceTreeListModel *model = m_models.value(name);
    // An unknown name lists nothing.
    if (!model)
        return true;
    const int column = deviceColumn();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex top = model->index(r, 0);
        const TySpDeviceInfo device = deviceIn(model->index(r, column));
        if (!device)
            continue;
        out << device;
        if (!DEVICE_INFO::IsRecorderType(device->GetDeviceType()))
            continue;
        for (int j = 0; j < model->rowCount(top); ++j)
            if (const TySpDeviceInfo channel = deviceIn(model->index(j, column, top)))
                out << channel;
    }
    return true;
}

// Runs after adds and on resize and show events. m_lastWidth lets repeated calls at the same width
// end here.
void QSetupDeviceTreeView::resizeColumns()
{
    const int available = UI::availableWidth(this);
    if (available == m_lastWidth)
        return;
    m_lastWidth = available;
    QList<int> weights;
    // One weight for each title, in the same order; each list adds up to 100.
    if (m_mode == 1)
        weights = {21, 22, 17, 11, 18, 11};
    else if (isTableMode())
        weights = {26, 20, 18, 16, 20};
    else
        weights = {100};
    setuptree::spreadColumns(this, weights, available, 0);
}

void QSetupDeviceTreeView::slotExpanded(const QModelIndex &) {}
void QSetupDeviceTreeView::slotCollapsed(const QModelIndex &) {}
void QSetupDeviceTreeView::slotDoubleClicked(const QModelIndex &) {}
void QSetupDeviceTreeView::slotClicked(const QModelIndex &) {}

// Only passes the code on; the view carries out none of the menu commands itself.
void QSetupDeviceTreeView::slotPopupMenu(int menuType)
{
    emit signalPopupMenu(menuType);
}

// Works on the model and not on the proxy, so rows hidden by the search are changed as well.
// Children follow only in mode 2; in other modes they keep their own state.
void QSetupDeviceTreeView::slotSelectAllCheckBox(bool checked)
{
    if (!m_currentModel)
        return;
    QSetupDeviceTreeListModel *model = m_currentModel;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex top = model->index(r, 0);
        model->setCheckState(top, checked);
        if (m_mode == 2)
            for (int j = 0; j < model->rowCount(top); ++j)
                model->setCheckState(model->index(j, 0, top), checked);
    }
}

void QSetupDeviceTreeView::slotExpandIndex(const QModelIndex &sourceIndex, bool expand)
{
    if (!m_proxy)
        return;
    // The view knows only proxy indexes. A row that the filter hides maps to an invalid index and
    // is skipped.
    const QModelIndex shown = m_proxy->mapFromSource(sourceIndex);
    if (shown.isValid() && !isExpanded(shown))
        setExpanded(shown, expand);
}

// The text is a regular expression, not a plain string: "10.1" also matches "1021", as the dot
// stands for any character.
void QSetupDeviceTreeView::slotKeyboardSearch(const QString &text)
{
    if (!m_proxy)
        return;
    m_proxy->setFilterRegExp(QRegExp(text, Qt::CaseInsensitive, QRegExp::RegExp));
}

bool QSetupDeviceTreeView::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested before the cast, which is valid only for key events. The event is passed
    // on afterwards, so Escape keeps its other effects.
    if (watched == this && event->type() == QEvent::KeyRelease
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        clearSelection();
    return QTreeView::eventFilter(watched, event);
}

void QSetupDeviceTreeView::paintEvent(QPaintEvent *event)
{
    // Counts the rows of the model, so it stays true when the search hides them all.
    const bool hasRows = m_currentModel && m_currentModel->rowCount() > 0;
    // The tree's own painting goes in as a callback, which leaves its place among the other
    // drawing to paintViewport.
    setuptree::paintViewport(this, m_backgroundColor, &m_gridPen, kRowHeight, hasRows,
                             [this, event] { QTreeView::paintEvent(event); });
}

void QSetupDeviceTreeView::resizeEvent(QResizeEvent *event)
{
    // Done first, so that the base class handles the event with the new column widths.
    resizeColumns();
    QTreeView::resizeEvent(event);
}

void QSetupDeviceTreeView::showEvent(QShowEvent *event)
{
    resizeColumns();
    QTreeView::showEvent(event);
}

// The menu is for the ticked rows or else the selected ones; the row under the pointer plays no
// part. Without a menu the event is ignored and goes on to the parent widget, and with no rows to
// act on nothing opens.
void QSetupDeviceTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_menu) {
        event->ignore();
        return;
    }
    const QModelIndexList indexes = getCheckedDevices(false, true);
    if (indexes.isEmpty())
        return;
    m_severalDevices = indexes.size() > 1;
    // The actions outlive each showing, so they are all switched on again before those that do not
    // fit are switched off. buildMenu sets the menu and the pointers used below together, so
    // testing m_menu is enough.
    for (QAction *action : m_actions)
        if (action)
            action->setEnabled(true);
    m_maintenanceMenu->menuAction()->setEnabled(true);
    // These three entries are offered for a single device only; the others stay on for several.
    if (m_severalDevices) {
        m_modifyDevice->setEnabled(false);
        m_quickView->setEnabled(false);
        m_openWebPage->setEnabled(false);
    } else if (const TySpDeviceInfo device = getDevice(indexes.first())) {
        const int type = device->GetDeviceType();
        if (DEVICE_INFO::IsRecorderType(type)) {
            m_quickView->setEnabled(false);
            m_fwUpgrade->setEnabled(!noFirmwareUpgrade(type));
        } else if (DEVICE_INFO::IsChildType(type)) {
            // For a channel only Quick View stays on. The submenu needs a call of its own because
            // its action is not in m_actions.
            for (QAction *action : m_actions)
                if (action && action != m_quickView)
                    action->setEnabled(false);
            m_maintenanceMenu->menuAction()->setEnabled(false);
        }
    }
    translateMenu();
    // The chosen entry, also one of the submenu's.
    QAction *chosen = ORVALITEV2::seams::execMenu(m_menu, event->globalPos());
    // Closing the menu without a choice gives null, and an action without a code is passed over.
    if (chosen && chosen->data().isValid())
        slotPopupMenu(chosen->data().toInt());
}
