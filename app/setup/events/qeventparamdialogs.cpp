/*
 * Implements the small dialogs that set the parameters of an event or its action: radio choices,
 * device trees with optional lists, a checkable device list and a sound chooser. They share a
 * two-step construction, in which the constructor of a derived class calls build(), and only then
 * do the widgets made by initBody() exist. Tree dialogs add their own lists in initSettings() and
 * filter devices through acceptsDevice() and acceptsChannel(). Callers set and read the choice
 * through indexes, devices or a path.
 */
#include "qeventparamdialogs.h"

#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QGridLayout>
#include <QSignalBlocker>
#include <QSpacerItem>

namespace UI {

// A QWidget holds one layout at a time, and Qt refuses a second. The standard body layout
// therefore has to go before initBody() installs another.
QEventParamDialog::QEventParamDialog(QWidget *parent, const QString &title)
    : QStandardDialog(parent, title)
{
    // The body takes a layout of each dialog's own.
    delete m_bodyLayout;
    m_bodyLayout = nullptr;
}

QEventParamDialog::~QEventParamDialog() = default;

// To be called from a derived constructor, not from this class's own: during construction a
// virtual call reaches only the class being constructed, so initBody() of the derived dialog would
// not be found.
void QEventParamDialog::build()
{
    assemble();
}

// 1 is QDialog::Accepted, so a modal caller sees the same result as after accept().
void QEventParamDialog::slotClickedBtnOk()
{
    done(1);
}

// The texts are stored before build() runs, because initBody() makes one radio box from each. The
// boxes are connected afterwards, when they exist.
QEventRadioDialog::QEventRadioDialog(QWidget *parent, const QString &title, const QStringList &texts)
    : QEventParamDialog(parent, title), m_texts(texts)
{
    build();
    for (QIvoraRadioBox *box : qAsConst(m_boxes))
        connect(box, SIGNAL(sigSelectChange(bool)), this, SLOT(slotRadioButtonSelected(bool)));
}

QEventRadioDialog::~QEventRadioDialog() = default;

void QEventRadioDialog::initBody()
{
    auto *layout = new QHBoxLayout(m_bodyWidget);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(0);
    for (const QString &text : qAsConst(m_texts)) {
        QIvoraRadioBox *box = createRadioBox(1, text, m_bodyWidget);
        if (!box)
            continue;
        m_boxes << box;
        layout->addWidget(box);
        layout->addItem(new QSpacerItem(20, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
    }
}

// The position among the boxes made, counted from 0, or -1 when none is checked.
int QEventRadioDialog::getSelectedIndex() const
{
    for (int i = 0; i < m_boxes.size(); ++i)
        if (m_boxes[i]->isChecked())
            return i;
    return -1;
}

// Clears all boxes with their signals blocked, then checks the chosen one with signals on. An
// index outside the list, such as -1, leaves no box checked.
void QEventRadioDialog::setSelectedIndex(int index)
{
    for (QIvoraRadioBox *box : qAsConst(m_boxes)) {
        const QSignalBlocker quiet(box);
        box->setChecked(false);
    }
    if (index >= 0 && index < m_boxes.size())
        m_boxes[index]->setChecked(true);
}

// Makes the separate boxes behave as one group. The others are cleared whatever the state is, so a
// sender that was unchecked leaves the group without a choice.
void QEventRadioDialog::slotRadioButtonSelected(bool state)
{
    auto *sender = qobject_cast<QIvoraRadioBox *>(this->sender());
    // The others are cleared quietly: their own signal would clear the sender.
    for (QIvoraRadioBox *box : qAsConst(m_boxes)) {
        if (box == sender)
            continue;
        const QSignalBlocker quiet(box);
        box->setChecked(false);
    }
    if (sender) {
        // Blocked so that setting the sender's state does not call this slot again.
        const QSignalBlocker quiet(sender);
        sender->setChecked(state);
    }
}

// The index is one less than the number shown: choosing "3" gives 2.
QEventTriggerDialog::QEventTriggerDialog(QWidget *parent)
    : QEventRadioDialog(parent, tr("Trigger"), {tr("1"), tr("2"), tr("3"), tr("4")})
{
}

// The order of the texts defines the index callers get: Any is 0, Clockwise 1, CounterClockwise 2.
// Reordering them changes what an index means.
QEventVALineDialog::QEventVALineDialog(QWidget *parent)
    : QEventRadioDialog(parent, tr("VA Line"), {tr("Any"), tr("Clockwise"), tr("CounterClockwise")})
{
}

// Indexes run from 0 for Any to 4 for Disappear.
QEventVAFieldDialog::QEventVAFieldDialog(QWidget *parent)
    : QEventRadioDialog(parent, tr("VA Field"), {tr("Any"), tr("Enter"), tr("Exit"), tr("Appear"), tr("Disappear")})
{
}

// Same order as the first four entries of the VA Field dialog, so an index from 0 to 3 means the
// same in both.
QEventVAIntrusionDialog::QEventVAIntrusionDialog(QWidget *parent)
    : QEventRadioDialog(parent, tr("VA Intrusion"), {tr("Any"), tr("Enter"), tr("Exit"), tr("Appear")})
{
}

} // namespace UI

// ---- action dialogs over a device tree ---------------------------------------

#include <setup/framework/setupcontext.h>
#include <setup/trees/qsetupdevicetreelistmodel.h>
#include <setup/trees/qsetupdevicetreeview.h>

#include <config/globalconfig.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colorcombobox.h>
#include <widgets/ivoralabel.h>
#include <widgets/skinlook.h>
#include <widgets/ovcontainer.h>
#include <widgets/vklabel.h>

#include <QGuiApplication>
#include <QScreen>

namespace UI {

// Does not call build(): initSettings() belongs to the derived dialogs and could not be reached
// from here. Each of them calls build() first in its own constructor.
QEventTreeDialog::QEventTreeDialog(QWidget *parent, const QString &title) : QEventParamDialog(parent, title) {}

QEventTreeDialog::~QEventTreeDialog() = default;

// Places the tree on top and, below a thin line, whatever the derived dialog adds in
// initSettings().
void QEventTreeDialog::initBody()
{
    auto *layout = new QVBoxLayout(m_bodyWidget);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(0);
    m_treeContainer = new QWidget(m_bodyWidget);
    auto *treeLayout = new QVBoxLayout(m_treeContainer);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    m_tree = new QSetupDeviceTreeView(m_treeContainer, 3, SetupContext::instance()->owner);
    treeLayout->addWidget(m_tree);
    layout->addWidget(m_treeContainer);
    m_settingsContainer = new QWidget(m_bodyWidget);
    auto *settings = new QVBoxLayout(m_settingsContainer);
    settings->setContentsMargins(0, 8, 0, 0);
    settings->setSpacing(12);
    initSettings(settings);
    // A dialog without settings gets neither the line nor an empty gap. The container is deleted
    // at once and its pointer cleared, so rows can be added only from within initSettings().
    if (settings->count() == 0) {
        delete m_settingsContainer;
        m_settingsContainer = nullptr;
        return;
    }
    if (QFrame *line = createHLine(QColor(24, 42, 60), 1))
        layout->addWidget(line);
    layout->addWidget(m_settingsContainer);
}

namespace {

// The dialogs' lists: skin font 19, no border, text-button 4's colours.
void styleList(QColorComboBox *list)
{
    GUI_SKIN::CSkinEntry *skin = currentSkin();
    if (QFont *font = skinFont(skin, GUI_SKIN::kFontSmall))
        list->setFont(*font);
    list->setBorderVisible(false);
    list->setAutoFillBackground(true);
    // The colours are applied only if the skin has the entry, its flag says colours are set and
    // both colour tables are present. Otherwise the list keeps its own.
    if (const GUI_SKIN::TEXT_BUTTON *info =
            skin ? skin->get_text_button_info(GUI_SKIN::kTextButtonCombo) : nullptr)
        if ((info->flags & GUI_SKIN::SKIN_FLAG_COLOR_SET) && info->buttonColors && info->textColors) {
            const GUI_SKIN::BUTTONCOLOR &b = *info->buttonColors;
            const GUI_SKIN::BUTTONCOLOR &t = *info->textColors;
            list->setColors(b.normal, b.hover, b.pressed, b.fifth, b.disabled, b.normal);
            list->setListColors(t.normal, t.hover, t.pressed, t.fifth, t.disabled);
        }
}

} // namespace

// Both widgets are children of m_settingsContainer, which must exist already. The fixed caption
// width lines up the lists of successive rows, and the expanding spacer keeps them to the left.
QColorComboBox *QEventTreeDialog::addListRow(QBoxLayout *row, const QString &label)
{
    GUI_SKIN::CSkinEntry *skin = currentSkin();
    auto *text = new QVkLabel(label, m_settingsContainer);
    text->setTextColor(QColor(89, 106, 119));
    if (QFont *font = skinFont(skin, GUI_SKIN::kFontSmall)) {
        text->setFont(*font);
    }
    text->setFixedSize(94, 34);
    auto *list = new QColorComboBox(m_settingsContainer, SetupContext::instance()->owner);
    list->setFixedSize(120, 34);
    styleList(list);
    row->addWidget(text);
    row->addWidget(list);
    row->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return list;
}

QColorComboBox *QEventTreeDialog::addListLine(QVBoxLayout *layout, const QString &label)
{
    auto *row = new QHBoxLayout;
    QColorComboBox *list = addListRow(row, label);
    layout->addLayout(row);
    return list;
}

// A missing list reads the same as one with no current entry: -1.
int QEventTreeDialog::indexOf(const QColorComboBox *list)
{
    return list ? list->currentIndex() : -1;
}

void QEventTreeDialog::setIndex(QColorComboBox *list, int index)
{
    // An index beyond the list leaves none current.
    if (list)
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

// Two passes over the same list: stand-alone devices and recorders first, channels second, because
// a channel can be added only under a recorder that already has its row. The filters are virtual,
// so this is called from the derived constructors, where their overrides are in effect.
void QEventTreeDialog::loadDevices()
{
    QGlobalConfig *config = SetupContext::instance()->config;
    if (!m_tree || !config)
        return;
    // Only what the logged-in user may see.
    const QList<TySpDeviceInfo> devices = config->getDeviceList(false);
    for (const TySpDeviceInfo &device : devices)
        if (device && !DEVICE_INFO::IsChildType(device->GetDeviceType()) && acceptsDevice(device))
            m_tree->addDevice(device, 0);
    // A dialog that lists no channels is finished after the first pass.
    if (!listsChannels())
        return;
    for (const TySpDeviceInfo &channel : devices) {
        if (!channel || !DEVICE_INFO::IsChildType(channel->GetDeviceType()) || !acceptsChannel(channel))
            continue;
        // Found by the parent identifier in the channel's record. If acceptsDevice() turned the
        // recorder down, its channels drop out too, even those acceptsChannel() would take.
        const TySpDeviceInfo recorder = config->getDeviceInfo(channel->GetParentUuid());
        // A channel whose recorder has no row has no place in the tree.
        if (recorder && m_tree->getModel() && m_tree->getModel()->findItem(recorder))
            m_tree->addDeviceItem(recorder, channel);
    }
}

TySpDeviceInfo QEventTreeDialog::getSelectedDevice() const
{
    return m_tree ? m_tree->getCurrentDevice() : TySpDeviceInfo();
}

// Does nothing for a null device or one without a row, so the present selection stays.
void QEventTreeDialog::setSelectedDevice(const TySpDeviceInfo &device)
{
    if (!device || !m_tree || !m_tree->getModel())
        return;
    QStandardItem *item = m_tree->getModel()->findItem(device);
    if (!item)
        return;
    // findItem() searches the source model but the view shows the proxy, so the index has to be
    // mapped before the view can use it.
    const QModelIndex shown = m_tree->proxyModel()->mapFromSource(item->index());
    m_tree->scrollTo(shown, QAbstractItemView::EnsureVisible);
    m_tree->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::Select | QItemSelectionModel::Current);
}

// Moves the selection from a recorder on to its first channel: clicking a recorder with four
// channels expands it and makes the first one current. Rows without children are left as they are,
// which also ends the chain if this slot is called again for the channel.
void QEventTreeDialog::slotTreeViewChangeSelected(bool empty)
{
    if (empty || !m_tree)
        return;
    const QModelIndex current = m_tree->currentIndex();
    if (!current.isValid() || !m_tree->model()->hasChildren(current.sibling(current.row(), 0)))
        return;
    // Child rows hang from column 0, whichever column was clicked.
    const QModelIndex row = current.sibling(current.row(), 0);
    m_tree->expand(row);
    m_tree->selectionModel()->setCurrentIndex(m_tree->model()->index(0, 0, row),
                                              QItemSelectionModel::Select | QItemSelectionModel::Current);
}

namespace {

// Channels of a recorder as the working copy holds them.
bool anyPtzChannel(const TySpDeviceInfo &recorder)
{
    // A null entry among the children is passed over; a recorder without children gives false.
    for (const TySpDeviceInfo &channel : recorder->GetChildren())
        if (channel && channel->IsPtzEnable())
            return true;
    return false;
}

void fill(QColorComboBox *list, const QString &format, int count)
{
    // Numbering starts at 1 while list indexes start at 0, so index 0 shows 1 and, with a count of
    // 256, index 255 shows 256.
    for (int i = 1; i <= count; ++i)
        list->addItem(format.arg(i));
}

} // namespace

QEventPTZPresetDialog::QEventPTZPresetDialog(QWidget *parent) : QEventTreeDialog(parent, tr("PTZ Preset"))
{
    // Comes first because the tree and the preset list used below are created inside it.
    build();
    connect(m_tree, SIGNAL(selectionHasChanged(bool)), this, SLOT(slotTreeViewChangeSelected(bool)));
    loadDevices();
    fill(m_presets, QStringLiteral("Preset %1"), 256);
    m_presets->setMaxVisibleItems(7);
}

void QEventPTZPresetDialog::initSettings(QVBoxLayout *layout)
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(16);
    m_presets = addListRow(row, tr("Preset"));
    layout->addLayout(row);
}

// A recorder is offered as soon as one of its channels has PTZ. acceptsChannel() then lists only
// those channels, so a recorder never appears for nothing.
bool QEventPTZPresetDialog::acceptsDevice(const TySpDeviceInfo &device) const
{
    return DEVICE_INFO::IsRecorderType(device->GetDeviceType()) ? anyPtzChannel(device) : device->IsPtzEnable();
}

bool QEventPTZPresetDialog::acceptsChannel(const TySpDeviceInfo &channel) const
{
    return channel->IsPtzEnable();
}

// Returns a reference to one shared function, so assigning to it replaces the source of the screen
// list for dialogs made later. While it is empty, the real screens are used.
std::function<QList<bool>()> &QEventPopupWindowSettingDialog::screenSource()
{
    static std::function<QList<bool>()> source;
    return source;
}

QEventPopupWindowSettingDialog::QEventPopupWindowSettingDialog(QWidget *parent)
    : QEventTreeDialog(parent, tr("Popup Window"))
{
    build();
    connect(m_tree, SIGNAL(selectionHasChanged(bool)), this, SLOT(slotTreeViewChangeSelected(bool)));
    fill(m_dwell, QStringLiteral("%1 sec"), 180);
    QList<bool> primary;
    // One flag for each screen, true for the primary. The flags true, false become "1 Monitor(P)"
    // and "2 Monitor", so the list index is the screen's position.
    if (screenSource()) {
        primary = screenSource()();
    } else {
        for (QScreen *screen : QGuiApplication::screens())
            primary << (screen == QGuiApplication::primaryScreen());
    }
    for (int i = 0; i < primary.size(); ++i)
        m_monitors->addItem(primary[i] ? QStringLiteral("%1 Monitor(P)").arg(i + 1) : QStringLiteral("%1 Monitor").arg(i + 1));
    loadDevices();
}

void QEventPopupWindowSettingDialog::initSettings(QVBoxLayout *layout)
{
    m_dwell = addListLine(layout, tr("Dwell Time"));
    m_monitors = addListLine(layout, tr("Monitor"));
}

QEventEventSpotDialog::QEventEventSpotDialog(QWidget *parent) : QEventTreeDialog(parent, tr("Event Spot"))
{
    build();
    connect(m_tree, SIGNAL(selectionHasChanged(bool)), this, SLOT(slotTreeViewChangeSelected(bool)));
    // Index 0 stands for 1 second and index 179 for 180.
    fill(m_dwell, QStringLiteral("%1 sec"), 180);
    fill(m_windows, QStringLiteral("Live %1"), 4);
    loadDevices();
}

void QEventEventSpotDialog::initSettings(QVBoxLayout *layout)
{
    m_dwell = addListLine(layout, tr("Dwell Time"));
    m_windows = addListLine(layout, tr("Window"));
}

// The list is filled and set to its first entry before it is connected, so the tree is loaded just
// once here, by the direct call. After that each change of the list reloads it.
QEventTriggerTargetDialog::QEventTriggerTargetDialog(QWidget *parent) : QEventTreeDialog(parent, tr("Trigger"))
{
    build();
    connect(m_tree, SIGNAL(selectionHasChanged(bool)), this, SLOT(slotTreeViewChangeSelected(bool)));
    sltTriggerIndexChange(0);
    fill(m_triggers, QStringLiteral("%1"), 4);
    m_triggers->setCurrentIndex(0);
    connect(m_triggers, SIGNAL(currentIndexChanged(int)), this, SLOT(sltTriggerIndexChange(int)));
}

void QEventTriggerTargetDialog::initSettings(QVBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    m_triggers = addListRow(row, tr("Trigger"));
    layout->addLayout(row);
}

// The index is stored before loading because acceptsDevice() reads it. The tree is emptied first,
// otherwise devices would be added to the rows of the previous output.
void QEventTriggerTargetDialog::sltTriggerIndexChange(int index)
{
    m_triggerIndex = index;
    if (!m_tree)
        return;
    m_tree->clear();
    loadDevices();
}

bool QEventTriggerTargetDialog::acceptsDevice(const TySpDeviceInfo &device) const
{
    // No output chosen (an index beyond the list) offers nothing.
    if (m_triggerIndex < 0 || DEVICE_INFO::IsRecorderType(device->GetDeviceType()) || !device->HasManualTrigger())
        return false;
    // Decimal; absent or not a number counts as none.
    const int outputs = device->GetConfigValue(QStringLiteral("total_manual_trigger")).toInt();
    // The index counts from 0 and the configured total from 1: index 2, the third output, needs a
    // total of at least 3.
    return outputs >= m_triggerIndex + 1;
}

// Uses the tree alone, with no lists below it, and a starting size of its own.
QEventERecordDialog::QEventERecordDialog(QWidget *parent) : QEventTreeDialog(parent, tr("Emergency Record"))
{
    build();
    connect(m_tree, SIGNAL(selectionHasChanged(bool)), this, SLOT(slotTreeViewChangeSelected(bool)));
    resize(330, 586);
    loadDevices();
}

// Builds this dialog's own title bar, with white text in the dialog's font. It runs inside
// build(), so m_titleBar and m_titleLayout must be there by then.
void QEventERecordDialog::initTitle()
{
    m_titleLabel = makeLabel(tr("Emergency Record"), m_titleBar, GUI_SKIN::kColorBright,
                             GUI_SKIN::kFontConnectionCaption);
    QPalette pal = m_titleLabel->palette();
    pal.setColor(QPalette::WindowText, QColor(255, 255, 255));
    m_titleLabel->setPalette(pal);
    m_titleLabel->setFont(font());
    m_closeButton = makeButton(QString(), GUI_SKIN::kButtonExit, 42, 42, m_titleBar);
    m_titleBar->setFixedHeight(40);
    m_titleLayout->setContentsMargins(20, 0, 15, 0);
    m_titleLayout->addWidget(m_titleLabel);
    m_titleLayout->addItem(new QSpacerItem(20, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_titleLayout->addWidget(m_closeButton);
}

void QEventERecordDialog::initButtons()
{
    buildButtonRow(tr("Ok"), tr("Cancel"));
}

} // namespace UI

namespace UI {

// Code and trigger index are stored before loadDevices(), since accepts() decides by them. Both
// stay fixed for the life of the dialog.
QEventDeviceListDialog::QEventDeviceListDialog(int eventInCode, int triggerIndex, QWidget *parent)
    : QEventParamDialog(parent, tr("Device List")), m_code(eventInCode), m_triggerIndex(triggerIndex)
{
    build();
    loadDevices();
}

QEventDeviceListDialog::~QEventDeviceListDialog() = default;

void QEventDeviceListDialog::initBody()
{
    auto *layout = new QHBoxLayout(m_bodyWidget);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(0);
    m_tree = new QSetupDeviceTreeView(m_bodyWidget, 2, SetupContext::instance()->owner);
    layout->addWidget(m_tree);
}

namespace {

// Camera alarms and the trigger list stand-alone cameras only.
bool camerasOnly(int code)
{
    // Code 3 is the one among these that accepts() narrows further, by the number of trigger
    // outputs.
    return code == 0 || code == 1 || code == 3 || code == 18 || code == 19;
}

} // namespace

// Code 16 takes recorders only, 20 everything except cameras, the camerasOnly() codes just
// cameras, and other codes every device. For code 3 a camera also needs enough outputs: trigger
// index 0 requires a total of at least 1, index 3 at least 4.
bool QEventDeviceListDialog::accepts(const TySpDeviceInfo &device) const
{
    const int type = device->GetDeviceType();
    if (m_code == 16)
        return DEVICE_INFO::IsRecorderType(type);
    if (m_code == 20)
        return !DEVICE_INFO::IsCameraType(type);
    if (!camerasOnly(m_code))
        return true;
    if (!DEVICE_INFO::IsCameraType(type))
        return false;
    if (m_code != 3)
        return true;
    // Decimal; absent or not a number counts as none.
    return device->HasManualTrigger()
           && device->GetConfigValue(QStringLiteral("total_manual_trigger")).toInt() >= m_triggerIndex + 1;
}

// Fills the tree in two passes, recorders before their channels, because a channel needs its
// recorder's row.
void QEventDeviceListDialog::loadDevices()
{
    QGlobalConfig *config = SetupContext::instance()->config;
    if (!m_tree || !config)
        return;
    // Only what the logged-in user may see, as the page's other dialogs.
    const QList<TySpDeviceInfo> devices = config->getDeviceList(false);
    for (const TySpDeviceInfo &device : devices)
        if (device && !DEVICE_INFO::IsChildType(device->GetDeviceType()) && accepts(device))
            m_tree->addDevice(device, 0);
    // For these codes the list ends with the top-level devices; channels are not offered.
    if (camerasOnly(m_code) || m_code == 16)
        return;
    for (const TySpDeviceInfo &channel : devices) {
        if (!channel || !DEVICE_INFO::IsChildType(channel->GetDeviceType()))
            continue;
        const TySpDeviceInfo recorder = config->getDeviceInfo(channel->GetParentUuid());
        // A channel whose recorder has no row has no place in the tree.
        if (recorder && m_tree->getModel() && m_tree->getModel()->findItem(recorder))
            m_tree->addDeviceItem(recorder, channel);
    }
}

// Adds check marks and removes none, so marks set earlier stay. Checking a recorder checks its
// channels as well, but a device whose state cannot be set is skipped together with its channels.
void QEventDeviceListDialog::setCheckedDevices(const QList<TySpDeviceInfo> &devices)
{
    QSetupDeviceTreeListModel *model = m_tree ? m_tree->getModel() : nullptr;
    if (!model)
        return;
    for (const TySpDeviceInfo &device : devices) {
        if (!device || !model->setDeviceCheckState(device, true))
            continue;
        for (const TySpDeviceInfo &channel : device->GetChildren())
            if (channel)
                model->setDeviceCheckState(channel, true);
    }
    // Repaints once after all changes instead of after each.
    m_tree->viewport()->update();
}

QList<TySpDeviceInfo> QEventDeviceListDialog::getCheckedDevices() const
{
    QList<TySpDeviceInfo> out;
    if (!m_tree)
        return out;
    // Rows for which the tree returns no device are left out of the result.
    for (const QModelIndex &index : m_tree->getCheckedDevices(true, true))
        if (const TySpDeviceInfo device = m_tree->getDevice(index))
            out << device;
    return out;
}

} // namespace UI

#include <widgets/ivoralineedit.h>
#include <widgets/panelseams.h>

#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace UI {

// The list's signal is already connected by build(), so filling the list below also sets the path
// and the field.
QEventSoundDialog::QEventSoundDialog(QWidget *parent) : QEventParamDialog(parent, tr("Sound"))
{
    build();
    GUI_SKIN::CSkinEntry *skin = currentSkin();
    // Entry 0 becomes current as it is added and so loads the built-in path.
    m_list->addItem(QStringLiteral("ORVALITE %1").arg(1),
                    skin ? skin->get_wav_path(GUI_SKIN::kSoundEvent) : QString());
    m_list->addItem(tr("USER MODE"));
    m_list->setCurrentIndex(0);
    // Covers the case in which adding the entry set no path. Without a skin the path is empty
    // after this too, and the field stays blank.
    if (m_path.isEmpty())
        slotComboBoxIndexChanged(0);
}

QEventSoundDialog::~QEventSoundDialog() = default;

void QEventSoundDialog::initBody()
{
    auto *layout = new QVBoxLayout(m_bodyWidget);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(0);
    m_list = new QColorComboBox(m_bodyWidget, SetupContext::instance()->owner);
    m_list->setFixedSize(276, 28);
    styleList(m_list);
    layout->addWidget(m_list);
    layout->addSpacing(6);
    auto *row = new QWidget(m_bodyWidget);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);
    m_field = createLineEdit(4, QString(), row);
    m_field->setFixedSize(208, 28);
    m_folderButton = createButton(8, 28, 28, QString(), GUI_SKIN::kButtonFolder, kImageButton, row);
    m_playButton = createButton(8, 28, 28, QString(), GUI_SKIN::kButtonSound, kImageButton, row);
    rowLayout->addWidget(m_field);
    rowLayout->addWidget(m_folderButton);
    rowLayout->addWidget(m_playButton);
    layout->addWidget(row);
    connect(m_list, SIGNAL(currentIndexChanged(int)), this, SLOT(slotComboBoxIndexChanged(int)));
    connect(m_folderButton, SIGNAL(clicked()), this, SLOT(slotClickedBtnFolder()));
    connect(m_playButton, SIGNAL(clicked()), this, SLOT(slotClickedBtnSound()));
}

// Keeps the full path but shows only the file name: "sounds/alarm.wav" appears as "alarm.wav".
// Playing uses m_path, not the text of the field.
void QEventSoundDialog::setSoundPath(const QString &path)
{
    m_path = path;
    if (m_field)
        m_field->setText(QFileInfo(path).fileName());
}

// The user entry carries no data, so choosing it clears path and field until a file is picked with
// the folder button.
void QEventSoundDialog::slotComboBoxIndexChanged(int index)
{
    const QVariant data = m_list ? m_list->itemData(index) : QVariant();
    setSoundPath(data.isValid() ? data.toString() : QString());
}

void QEventSoundDialog::slotClickedBtnFolder()
{
    const QString path = ORVALITEV2::seams::openFileName(nullptr, tr("Select Sound file"), QString(),
                                                         tr("wav files (*.wav);;All files (*.*)"));
    // An empty result means that the file dialog was cancelled, and the earlier choice stays.
    if (path.isEmpty())
        return;
    m_path = path;
    if (m_field)
        m_field->setText(path);
}

// Plays through the hook if one is set, otherwise through a player made on first use and owned by
// the dialog. In the second case a sound still playing is stopped first, even when there is no
// path to play next.
void QEventSoundDialog::slotClickedBtnSound()
{
    const auto &hook = ORVALITEV2::PanelSeams::current().playSound;
    if (!hook) {
        if (!m_player)
            m_player = new QMediaPlayer(this);
        m_player->stop();
    }
    if (m_path.isEmpty())
        return;
    // Chosen by the path: a URL scheme ("qrc:", ...) as it is, else a file.
    const QUrl asUrl(m_path);
    // A one-letter scheme is a Windows drive: "C:/a.wav" parses with scheme "c" and is treated as
    // a file, while "qrc:/a.wav" passes as a URL.
    const bool isUrl = asUrl.isValid() && asUrl.scheme().size() > 1;
    const QUrl url = isUrl ? asUrl : QUrl::fromLocalFile(m_path);
    if (hook) {
        hook(url, 50);
        return;
    }
    // The player exists here, as it was created above whenever no hook was set, and the hook's
    // branch has returned.
    m_player->setMedia(url);
    m_player->setVolume(50);
    m_player->play();
}

} // namespace UI
