/*
 * Shows event policies as five-column rows and writes the user's choices back into them. Each
 * row's cells hold the same policy object, so the slots and dialogs change it in place and then
 * refresh the cell text made from it. Choosing another event in a box clears the settings that
 * belonged to the old one; the add-more click then opens the dialog that fills them again. The
 * view shows a proxy, while policyAt, comboAt, setCellText and the edit methods take rows of the
 * source model, so indexes from the view must be mapped first.
 */
#include "qeventtblview.h"

#include "eventslog.h"
#include "qeventparamdialogs.h"
#include "qeventtbldelegate.h"
#include "qeventtblheaderview.h"
#include "qeventtblmodel.h"

#include <config/globalconfig.h>
#include <devices/deviceinfo.h>
#include <setup/framework/setupcontext.h>
#include <setup/tables/setuptablescheme.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colorcombobox.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>
#include <widgets/skinlook.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("QEventTblView", text);
}

// A missing key or a text that is no number gives 0, so a caller that must tell those from a
// stored 0 has to ask contains() first.
int valueOf(const QMap<QString, QString> &map, const char *key)
{
    return map.value(QString::fromLatin1(key)).toInt();
}

void setValue(QMap<QString, QString> &map, const char *key, int value)
{
    map.insert(QString::fromLatin1(key), QString::number(value));
}

const QVector<int> kWeights = {4, 19, 30, 17, 30};
constexpr int kTextAlignment = Qt::AlignVCenter;

// The event-out side made over to one device (none for a sound); the
// action's keys are written after.
void resetEventOut(EVENTPOLICY_STRUCT &p, const TySpDeviceInfo &device)
{
    // The lists are emptied before device is read, so device must not refer to an element of
    // p.eventout_devices. The type is left for the caller to set.
    p.eventout_values.clear();
    p.eventout_device_list.clear();
    p.eventout_devices.clear();
    p.eventout_map.clear();
    if (!device)
        return;
    p.eventout_devices << device;
    p.eventout_device_list = QString::number(device->GetDeviceIndex());
}

// Null entries are skipped: indexes 3, 7 and 12 give "3,7,12", and an empty list gives an empty
// text.
QString indexListText(const QList<TySpDeviceInfo> &devices)
{
    QStringList parts;
    for (const TySpDeviceInfo &d : devices)
        if (d)
            parts << QString::number(d->GetDeviceIndex());
    return parts.join(QLatin1Char(','));
}

} // namespace

QString makeDeviceListText(const QList<TySpDeviceInfo> &devices)
{
    if (devices.isEmpty())
        return QString();
    if (devices.size() == 1) {
        const TySpDeviceInfo &d = devices.first();
        return d ? QStringLiteral("%1(%2)").arg(d->GetDeviceName(true), d->GetAddress()) : QString();
    }
    int recorders = 0;
    int cameras = 0;
    for (const TySpDeviceInfo &d : devices) {
        if (d && DEVICE_INFO::IsRecorderType(d->GetDeviceType()))
            ++recorders;
        else
            ++cameras;
    }
    if (recorders && cameras)
        return tr("%1 NVR(s), %2 Camera(s)").arg(recorders).arg(cameras);
    if (recorders)
        return tr("%1 NVR(s)").arg(recorders);
    return tr("%1 Camera(s)").arg(cameras);
}

QString makeTargetText(const TySpEventPolicy &policy)
{
    if (!policy)
        return QString();
    const QMap<QString, QString> &values = policy->eventout_map;
    // A sound has no device, so it must be handled before the empty device text ends the method.
    if (policy->eventout_type == 4)
        return QFileInfo(values.value(QStringLiteral("SOUND_PATH"))).fileName();
    const QString devices = makeDeviceListText(policy->eventout_devices);
    if (devices.isEmpty())
        return QString();
    // The stored numbers start at 0 and are shown from 1: a PTZ_PRESET of "4" reads Preset 5, and
    // a missing one reads Preset 1.
    switch (policy->eventout_type) {
    case 0:
        return tr("%1 - Preset %2").arg(devices).arg(valueOf(values, "PTZ_PRESET") + 1);
    case 1:
        return tr("%1 - Monitor %2").arg(devices).arg(valueOf(values, "MONITOR") + 1);
    case 2:
        return tr("%1 - Live %2").arg(devices).arg(valueOf(values, "WINDOW") + 1);
    case 3:
        return tr("%1 - Trigger %2").arg(devices).arg(valueOf(values, "TRIGGER") + 1);
    case 5:
        return devices;
    default:
        return QString();
    }
}

// --- view --------------------------------------------------------------------

QEventTblView::QEventTblView(QWidget *parent, OvContainer *container) : QSetupTableBase(parent, container, kRowHeight)
{
    for (int code = 0; code <= 20; ++code)
        if (code != 6)
            m_eventInMap.insert(code, code);
    for (int code = 0; code <= 6; ++code)
        m_eventOutMap.insert(code, code);

    setSortingEnabled(true);
    setAlternatingRowColors(true);
    setDropIndicatorShown(false);
    // Leaving here means no header, delegate or model is made, which is why other methods test
    // m_model before they use it.
    if (!takeGridPen())
        return;

    const QStringList labels = {QString(), tr("EVENT IN"), tr("DEVICE"), tr("EVENT OUT"), tr("TARGET")};
    m_header = new QEventTblHeaderView(this, container);
    m_header->setLabels(labels);
    setHorizontalHeader(m_header);
    m_delegate = new QEventTblDelegate(this, container);
    setItemDelegate(m_delegate);
    takeRowLook();
    m_proxy = new QEventTblProxyModel(this);
    m_model = new QEventTblModel(this, labels.size(), container);
    m_proxy->setSourceModel(m_model);
    // The header writes its titles through the proxy into the source model.
    setModel(m_proxy);

    if (!setuptable::installFlatStyle(this, m_skin, true))
        return;
    // Must follow setModel, which gives the view a new selection model; a connection to an earlier
    // one would hear nothing.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &) {
                viewport()->update();
                emit selectionHasChanged(selected.isEmpty());
            });
    setuptable::repaintOnSliders(this);
    connect(this, &QAbstractItemView::doubleClicked, this, &QEventTblView::slotDoubleClicked);
    connect(this, &QAbstractItemView::clicked, this, &QEventTblView::slotClicked);
    // Queued, so a dialog opens after the click that asked for it is done.
    connect(m_header, &QCmnHeaderView::signalSelectAllCheckBox, this, &QEventTblView::slotSelectAllCheckBox,
            Qt::QueuedConnection);
    connect(m_model, &QEventTblModel::signalClickedAddMoreButton, this, &QEventTblView::slotClickedAddMoreButton,
            Qt::QueuedConnection);
}

QEventTblView::~QEventTblView() = default;

void QEventTblView::insertPolicyRow(int row, const TySpEventPolicy &policy)
{
    if (!m_model)
        return;
    static const int kinds[] = {QEventTblModel::kCheckBox, QEventTblModel::kComboBox,
                                QEventTblModel::kText | QEventTblModel::kAddMore, QEventTblModel::kComboBox,
                                QEventTblModel::kText | QEventTblModel::kAddMore};
    QList<QStandardItem *> cells;
    for (int c = 0; c < 5; ++c) {
        auto *item = new QEventTblItem(QString());
        item->setData(kTextAlignment, Qt::TextAlignmentRole);
        item->setData(kinds[c], QEventTblModel::kKindRole);
        // The same handle goes into all five cells, so a change made through one is seen through
        // the others and the role need not be set again.
        item->setData(QVariant::fromValue(policy), QEventTblModel::kPolicyRole);
        cells << item;
    }
    if (policy) {
        cells[kDeviceColumn]->setText(makeDeviceListText(policy->eventin_devices));
        cells[kTargetColumn]->setText(makeTargetText(policy));
    }
    const int count = m_model->rowCount();
    // A row out of range is appended: with 3 rows, both -1 and 7 become 3. The items pass to the
    // model, and the proxy may show the row elsewhere.
    m_model->insertRow(row < 0 || row > count ? count : row, cells);
}

void QEventTblView::deletePolicies()
{
    if (!m_model || !m_proxy || !selectionModel())
        return;
    // Selection and ticks both count. Selected indexes belong to the proxy and are mapped, ticked
    // ones are source rows already, and the set keeps a row that is in both from being handled
    // twice. The rows are gathered first because removing them changes the selection.
    QSet<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        rows.insert(m_proxy->mapToSource(index).row());
    for (const QModelIndex &index : m_model->tickedRows())
        rows.insert(index.row());
    QGlobalConfig *config = SetupContext::instance()->config;
    // From the bottom up, so a removal doesn't shift rows still to come: with rows 1 and 3, row 3
    // goes first and 1 still names the same policy.
    for (int row = m_model->rowCount() - 1; row >= 0; --row) {
        if (!rows.contains(row))
            continue;
        const TySpEventPolicy policy = policyAt(row);
        if (policy && config)
            config->deleteEventPolicy(policy->key, false);
        m_model->removeRow(row);
    }
    clearSelection();
}

TySpEventPolicy QEventTblView::policyAt(int sourceRow) const
{
    // An out-of-range row gives an empty handle, which callers test for. Column 0 serves because
    // each cell of a row carries the same policy.
    if (!m_model || sourceRow < 0 || sourceRow >= m_model->rowCount())
        return TySpEventPolicy();
    return m_model->index(sourceRow, 0).data(QEventTblModel::kPolicyRole).value<TySpEventPolicy>();
}

UI::QColorComboBox *QEventTblView::comboAt(int sourceRow, int column) const
{
    return m_model ? m_model->findEditor(m_model->index(sourceRow, column)) : nullptr;
}

QPoint QEventTblView::dialogPosition(int dialogWidth) const
{
    // Centred across the view with the top 100 pixels above it: a view 1000 wide and a dialog 400
    // wide give x = 300, y = -100 before the change to screen coordinates.
    return mapToGlobal(QPoint(width() / 2 - dialogWidth / 2, -100));
}

void QEventTblView::updateColumnWidths()
{
    setuptable::spreadColumns(this, kWeights, m_fittedWidth);
}

void QEventTblView::setCellText(int sourceRow, int column, const QString &text)
{
    if (QStandardItem *item = m_model ? m_model->item(sourceRow, column) : nullptr)
        item->setText(text);
}

QModelIndex QEventTblView::senderCell() const
{
    // sender() is set only while a slot of this object runs for a signal, so this helper works
    // only when called from such a slot. The index is one of the source model.
    auto *box = qobject_cast<UI::QColorComboBox *>(sender());
    return m_model && box ? m_model->indexOfEditor(box) : QModelIndex();
}

void QEventTblView::slotSelectAllCheckBox(bool bCheck)
{
    if (!m_model)
        return;
    // Walks the source model, so rows hidden by the search are ticked or cleared too.
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_model->setRowCheck(row, kCheckColumn, bCheck);
}

void QEventTblView::slotEventComboClicked()
{
    const QModelIndex cell = senderCell();
    if (!cell.isValid() || !m_proxy)
        return;
    // selectRow wants the row as displayed: source row 5 may stand at 2 after sorting. A row
    // filtered out has no such place and is left alone.
    const QModelIndex shown = m_proxy->mapFromSource(cell);
    if (shown.isValid())
        selectRow(shown.row());
}

void QEventTblView::slotEventInIndexChanged(int)
{
    auto *box = qobject_cast<UI::QColorComboBox *>(sender());
    const QModelIndex cell = senderCell();
    if (!box || !cell.isValid())
        return;
    // The code travels as item data because the list has its own order; the event-out box goes by
    // its position instead.
    const int code = eventInCode(box->currentData().toInt());
    if (const TySpEventPolicy policy = policyAt(cell.row())) {
        // Devices and parameters were chosen for the former event, so they go with it, and the
        // device text is emptied to match.
        policy->eventin_device_list.clear();
        policy->eventin_devices.clear();
        policy->eventin_type = code;
        policy->eventin_values.clear();
        policy->eventin_map.clear();
    }
    setCellText(cell.row(), kDeviceColumn, QString());
    const bool more = QEventTblDelegate::eventInHasAddMore(code);
    box->setAddMoreButtonVisible(more);
    box->update();
    // 12 is combo box plus add-more (4 | 8), 4 the box alone, so the cell's kind agrees with the
    // button just shown or hidden.
    m_model->setData(cell, more ? 12 : 4, QEventTblModel::kKindRole);
}

void QEventTblView::slotEventOutIndexChanged(int)
{
    auto *box = qobject_cast<UI::QColorComboBox *>(sender());
    const QModelIndex cell = senderCell();
    if (!box || !cell.isValid())
        return;
    const int code = eventOutCode(box->currentIndex());
    if (const TySpEventPolicy policy = policyAt(cell.row())) {
        // The null device clears the four event-out containers and adds none. The type is stored
        // here, and makeTargetText later picks its wording by it.
        resetEventOut(*policy, TySpDeviceInfo());
        policy->eventout_type = code;
    }
    setCellText(cell.row(), kTargetColumn, QString());
    box->setAddMoreButtonVisible(false);
    box->update();
    m_model->setData(cell, int(QEventTblModel::kComboBox), QEventTblModel::kKindRole);
}

void QEventTblView::slotClickedAddMoreButton(const QModelIndex &index)
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !index.model() || !m_model)
        return;
    qCDebug(lcSetupEvents) << "slot Add more btn!!" << index.row() << index.column();
    QStandardItem *item = m_model->item(index.row(), index.column());
    if (!item)
        return;
    const TySpEventPolicy policy = item->data(QEventTblModel::kPolicyRole).value<TySpEventPolicy>();
    if (!policy)
        return;
    switch (index.column()) {
    case kEventInColumn:
        editEventIn(policy, index.row());
        break;
    case kDeviceColumn:
        editDevices(policy, index.row());
        break;
    case kTargetColumn:
        editTarget(policy, index.row());
        break;
    default:
        break;
    }
}

void QEventTblView::editEventIn(const TySpEventPolicy &policy, int row)
{
    UI::QColorComboBox *box = comboAt(row, kEventInColumn);
    if (!box)
        return;
    std::unique_ptr<UI::QEventRadioDialog> dialog;
    const char *key = nullptr;
    switch (eventInCode(box->currentData().toInt())) {
    case 3:
        dialog.reset(new UI::QEventTriggerDialog(this));
        key = "TRIGGER";
        break;
    case 8:
        dialog.reset(new UI::QEventVALineDialog(this));
        key = "VALINE";
        break;
    case 9:
        dialog.reset(new UI::QEventVAFieldDialog(this));
        key = "VAFIELD";
        break;
    case 12:
        dialog.reset(new UI::QEventVAIntrusionDialog(this));
        key = "VAINTRUSION";
        break;
    default:
        return;
    }
    // The unique_ptr owns the dialog; deletion on close would free it a second time.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // A parameter not set yet opens as index 0. Only an accepted dialog (1) writes back; a
    // cancelled one leaves the map as it was.
    dialog->setSelectedIndex(valueOf(policy->eventin_map, key));
    if (ORVALITEV2::seams::runModal(dialog.get()) == 1)
        setValue(policy->eventin_map, key, dialog->getSelectedIndex());
}

void QEventTblView::editDevices(const TySpEventPolicy &policy, int row)
{
    const int trigger = policy->eventin_type == 3 ? valueOf(policy->eventin_map, "TRIGGER") : -1;
    std::unique_ptr<UI::QEventDeviceListDialog> dialog(
        new UI::QEventDeviceListDialog(policy->eventin_type, trigger, this));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setCheckedDevices(policy->eventin_devices);
    dialog->setFixedHeight(height() + kDeviceListExtra);
    dialog->move(dialogPosition(dialog->width()));
    if (ORVALITEV2::seams::runModal(dialog.get()) != 1)
        return;
    policy->eventin_devices = dialog->getCheckedDevices();
    policy->eventin_device_list = indexListText(policy->eventin_devices);
    setCellText(row, kDeviceColumn, makeDeviceListText(policy->eventin_devices));
}

void QEventTblView::editTarget(const TySpEventPolicy &policy, int row)
{
    UI::QColorComboBox *box = comboAt(row, kEventOutColumn);
    // The box has the say when there is one; a row without a box falls back on the type stored in
    // the policy.
    const int code = box ? eventOutCode(box->currentIndex()) : policy->eventout_type;
    const TySpDeviceInfo first = policy->eventout_devices.isEmpty() ? TySpDeviceInfo()
                                                                    : policy->eventout_devices.first();
    // A reference, not a copy: after resetEventOut it is an empty map, so stored values have to be
    // read before.
    const QMap<QString, QString> &values = policy->eventout_map;
    auto has = [&values](const char *key) { return values.contains(QString::fromLatin1(key)); };
    // Opens a tree dialog sized and placed over the view, with the current
    // device picked where asked; its device when accepted with one.
    auto run = [this, &first](UI::QEventTreeDialog *dialog, int extra, bool *accepted, bool pickFirst = false) {
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        if (pickFirst && first)
            dialog->setSelectedDevice(first);
        dialog->setFixedHeight(height() + extra);
        dialog->move(dialogPosition(dialog->width()));
        *accepted = ORVALITEV2::seams::runModal(dialog) == 1;
        // A null device means either cancelled or accepted with nothing picked; accepted tells the
        // two apart.
        return *accepted ? dialog->getSelectedDevice() : TySpDeviceInfo();
    };
    bool accepted = false;
    bool missingDevice = false;
    switch (code) {
    case 0: {
        UI::QEventPTZPresetDialog dialog(this);
        if (has("PTZ_PRESET"))
            dialog.setPresetIndex(valueOf(values, "PTZ_PRESET"));
        const TySpDeviceInfo device = run(&dialog, kPresetExtra, &accepted, true);
        missingDevice = accepted && !device;
        if (device) {
            // The reset wipes the keys of any former action before the new one is written. Index 4
            // is stored as "4" and the cell ends in "Preset 5".
            const int preset = dialog.getPresetIndex();
            resetEventOut(*policy, device);
            setValue(policy->eventout_map, "PTZ_PRESET", preset);
        }
        break;
    }
    case 1: {
        UI::QEventPopupWindowSettingDialog dialog(this);
        if (has("DWELL_TIME"))
            dialog.setDwellTimeIndex(valueOf(values, "DWELL_TIME"));
        if (has("MONITOR"))
            dialog.setMonitorIndex(valueOf(values, "MONITOR"));
        const TySpDeviceInfo device = run(&dialog, kPopupExtra, &accepted);
        missingDevice = accepted && !device;
        if (device) {
            const int dwell = dialog.getDwellTimeIndex();
            const int monitor = dialog.getMonitorIndex();
            resetEventOut(*policy, device);
            setValue(policy->eventout_map, "DWELL_TIME", dwell);
            setValue(policy->eventout_map, "MONITOR", monitor);
        }
        break;
    }
    case 2: {
        UI::QEventEventSpotDialog dialog(this);
        if (has("DWELL_TIME"))
            dialog.setDwellTimeIndex(valueOf(values, "DWELL_TIME"));
        if (has("WINDOW"))
            dialog.setWindowIndex(valueOf(values, "WINDOW"));
        const TySpDeviceInfo device = run(&dialog, kPopupExtra, &accepted);
        missingDevice = accepted && !device;
        if (device) {
            const int dwell = dialog.getDwellTimeIndex();
            const int window = dialog.getWindowIndex();
            resetEventOut(*policy, device);
            setValue(policy->eventout_map, "DWELL_TIME", dwell);
            setValue(policy->eventout_map, "WINDOW", window);
        }
        break;
    }
    case 3: {
        UI::QEventTriggerTargetDialog dialog(this);
        const TySpDeviceInfo device = run(&dialog, kTriggerExtra, &accepted);
        missingDevice = accepted && !device;
        if (device) {
            const int trigger = dialog.getTriggerIndex();
            resetEventOut(*policy, device);
            setValue(policy->eventout_map, "TRIGGER", trigger);
        }
        break;
    }
    case 4: {
        UI::QEventSoundDialog dialog(this);
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        if (has("SOUND_PATH"))
            dialog.setSoundPath(values.value(QStringLiteral("SOUND_PATH")));
        // No device is involved, so missingDevice stays false and the text is rebuilt below. The
        // whole path is stored; the cell shows just the file name.
        if (ORVALITEV2::seams::runModal(&dialog) == 1) {
            const QString path = dialog.getSoundPath();
            resetEventOut(*policy, TySpDeviceInfo());
            policy->eventout_map.insert(QStringLiteral("SOUND_TYPE"), QString());
            policy->eventout_map.insert(QStringLiteral("SOUND_PATH"), path);
        }
        break;
    }
    case 5: {
        UI::QEventERecordDialog dialog(this);
        const TySpDeviceInfo device = run(&dialog, kRecordExtra, &accepted, true);
        missingDevice = accepted && !device;
        if (device)
            resetEventOut(*policy, device);
        break;
    }
    default:
        return;
    }
    // Accepting without a device leaves both policy and text alone. After a cancel the text is
    // rebuilt from the unchanged policy and comes out the same.
    if (!missingDevice)
        setCellText(row, kTargetColumn, makeTargetText(policy));
}

bool QEventTblView::hasRows() const
{
    return m_model && m_model->rowCount() > 0;
}

void QEventTblView::paintCells(QPaintEvent *event)
{
    // The cells come first because the base class paints with its own painter on the viewport, and
    // a second one may open only after that has ended. Needs m_model, which is there whenever
    // hasRows is true.
    QTableView::paintEvent(event);
    QPainter painter(viewport());
    painter.setPen(QApplication::palette().color(QPalette::Highlight));
    const int y = m_model->rowCount() * m_rowHeight;
    painter.drawLine(0, y, viewport()->width() - 1, y);
}

void QEventTblView::keyReleaseEvent(QKeyEvent *event)
{
    // Escape drops the selection only; the ticks live in the model and stay. The event still goes
    // on to the base class.
    if (event->key() == Qt::Key_Escape)
        clearSelection();
    QTableView::keyReleaseEvent(event);
}

void QEventTblView::mouseMoveEvent(QMouseEvent *event)
{
    QTableView::mouseMoveEvent(event);
}

void QEventTblView::mousePressEvent(QMouseEvent *event)
{
    // Kept before the base class acts on the press. Other buttons leave the last left-press
    // position standing.
    if (event->button() == Qt::LeftButton)
        m_pressPosition = event->pos();
    QTableView::mousePressEvent(event);
}
