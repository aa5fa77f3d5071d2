/*
 * Builds one map window from a title bar, a view, a side panel and a bottom bar, all handed the
 * same commander. A click becomes a setter call on that commander, and the commander's signals
 * come back to the slots here, which bring buttons, combo and visibility into line. Because a
 * setter can lead back into the slot that called it, buttons are set from the commander's state,
 * and the side toggle compares before it writes. The commander must exist before the parts are
 * built and outlive them.
 */
#include "mapwidget.h"

#include "eventdockwidget.h"
#include "mapcommander.h"
#include "mapfollowers.h"
#include "mapgraphicsview.h"
#include "mapslog.h"
#include "propertiesdockwidget.h"

#include <config/globalconfig.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivoracommonwidget.h>
#include <widgets/ivoralabel.h>
#include <widgets/skinlook.h>
#include <widgets/topcolumn.h>
#include <widgets/widgetfactory.h>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// How long a button's tool tip stays.
constexpr int kToolTipMs = 3000;

// Reads the skin that is current at the call. The callers keep a plain QColor, so a later change
// of skin does not reach a palette or label already filled.
QColor defined(GUI_SKIN::DefineColorId id)
{
    return UI::defineColor(UI::currentSkin(), id);
}

// A child widget does not paint its palette's Window colour unless autoFillBackground is on, so
// the palette alone would change nothing. QPalette::All also covers the inactive and disabled
// groups.
void paintWindow(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::All, QPalette::Window, defined(GUI_SKIN::kColorDeep));
    pal.setColor(QPalette::All, QPalette::WindowText, defined(GUI_SKIN::kColorBright));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// Callers pass only the horizontal alignment, as the vertical centring is added here. The height
// of 28 equals the title bar's own fixed height.
QIvoraLabel *titleText(const QString &text, Qt::Alignment align, QWidget *parent)
{
    auto *label = new QIvoraLabel(text, parent, 0);
    label->setFixedHeight(28);
    label->setTextColor(defined(GUI_SKIN::kColorBright));
    label->setTextFont(UI::skinFont(UI::currentSkin(), GUI_SKIN::kFontSetupCell));
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

// The switch shows all five state pictures of that skin entry.
void setButtonImage(QIvoraButton *button, quint32 id)
{
    // A missing skin, picture or button leaves things as they are, so callers need not test the
    // button first.
    GUI_SKIN::CSkinEntry *skin = UI::currentSkin();
    const GUI_SKIN::BUTTONIMG *image = skin ? skin->get_button_image(id) : nullptr;
    if (button && image)
        button->setStatePixmaps(image->normal, image->hover, image->pressed, image->fifth,
                                image->disabled);
}

} // namespace

// ---- title bar

MapWidgetTitle::MapWidgetTitle(QString title, MapCommander *commander, QWidget *parent)
    : QWidget(parent), m_owner(parent), m_commander(commander)
{
    setWindowTitle(QString());
    m_titleLabel = titleText(title, Qt::AlignLeft, this);
    m_modeLabel = titleText(tr("Edit Mode"), Qt::AlignRight, this);
    m_editSwitch = createButton(8, 40, 22, QString(), GUI_SKIN::kButtonMapEditOff, kImageButton, this);
    m_closeButton = createButton(8, 22, 22, QString(), GUI_SKIN::kButtonPanelClose, kImageButton, this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_modeLabel);
    // The factory's result is tested before use. Without a switch the bar still works, and
    // updateEditImages() does nothing.
    if (m_editSwitch) {
        m_editSwitch->setToolTip(tr("Edit On/Off"), kToolTipMs);
        layout->addWidget(m_editSwitch);
        connect(m_editSwitch, &QAbstractButton::clicked, this, &MapWidgetTitle::sltClickedEditSwitch);
    }
    if (m_closeButton) {
        m_closeButton->setToolTip(tr("Close"), kToolTipMs);
        layout->addWidget(m_closeButton);
        connect(m_closeButton, &QAbstractButton::clicked, this, &MapWidgetTitle::sltClickedClose);
    }
    paintWindow(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFixedHeight(28);
    // Asks for queued delivery, so news of the map reaches this bar from the event loop, after the
    // commander's call has returned. Queued arguments are copied, which needs their types known to
    // the meta-type system.
    if (m_commander)
        MapFollow::mapSwitch(m_commander, this, Qt::QueuedConnection);
}

// The picture is not bound to m_editState, so each slot that writes the flag calls this
// afterwards. The constructor needs no call, as it creates the switch with the "off" picture and
// the flag starts false.
void MapWidgetTitle::updateEditImages()
{
    setButtonImage(m_editSwitch, m_editState ? GUI_SKIN::kButtonMapEditOn : GUI_SKIN::kButtonMapEditOff);
}

// The map's name reaches the label through MapWidget::setTitles(), so nothing is left to do here.
void MapWidgetTitle::sltAssignedMap(tySpMap) {}

// The mode is read back from the commander, since clearing a map need not mean view mode. Without
// a commander the switch shows "off".
void MapWidgetTitle::sltClearMap()
{
    m_editState = m_commander && m_commander->getAccessMode() != eMapAccessView;
    updateEditImages();
}

// Any mode other than view counts as editing.
void MapWidgetTitle::sltAccessModeChange(eMapAccessMode eMode)
{
    m_editState = eMode != eMapAccessView;
    updateEditImages();
}

void MapWidgetTitle::sltClickedEditSwitch()
{
    // Without a map there is nothing to edit: not even the picture changes.
    if (!m_commander || !m_commander->getMap())
        return;
    // The direction comes from this bar's own flag, which is updated at once so that the picture
    // follows the click. The commander's later signal overwrites it with the announced mode in
    // sltAccessModeChange().
    if (m_editState) {
        m_commander->setAccessMode(eMapAccessView);
        m_editState = false;
    } else {
        m_commander->setAccessMode(eMapAccessEdit);
        m_editState = true;
    }
    updateEditImages();
}

// Closing empties the cell and does not remove it: MapWidget answers sigClose with clearMap().
void MapWidgetTitle::sltClickedClose()
{
    m_normalState = true;
    emit sigClose();
}

void MapWidgetTitle::sltClickedMaxAndRestore()
{
    if (m_normalState) {
        emit sigMaximized();
        m_normalState = false;
    } else {
        emit sigRestore();
        m_normalState = true;
    }
    if (m_maxRestoreButton) {
        setButtonImage(m_maxRestoreButton,
                       m_normalState ? GUI_SKIN::kButtonMapMaximize : GUI_SKIN::kButtonMapRestore);
        m_maxRestoreButton->setToolTip(m_normalState ? tr("Maximized") : tr("Restore"), kToolTipMs);
    }
}

void MapWidgetTitle::sltClickedMin() { emit sigMinimized(); }

// ---- bottom bar

MapBottomControl::MapBottomControl(MapCommander *commander, QWidget *parent)
    : UI::PixmapWidget(parent), m_commander(commander)
{
    setBackgroundColor(defined(GUI_SKIN::kColorGround));
    m_sideToggle = createButton(0, 42, 42, QString(), GUI_SKIN::kButtonMapSideToggle, kImageButton, this,
                                QIvoraButton::Toggle);
    m_accessModeToggle = createButton(0, 42, 42, QString(), GUI_SKIN::kButtonMapAccessMode, kImageButton,
                                      this, QIvoraButton::Toggle);
    if (m_sideToggle)
        m_sideToggle->setToolTip(tr("Show/Hide Side Menu"), kToolTipMs);
    if (m_accessModeToggle)
        m_accessModeToggle->setToolTip(tr("View / Edit Mode Change"), kToolTipMs);
    m_showGroupColor = createCheckBox(1, tr("Show Group Color"), 15, this);
    m_showDeviceName = createCheckBox(1, tr("Show Device Name"), 15, this);
    m_groupCombo = createComboBox(0, 0, this);
    if (m_groupCombo) {
        m_groupCombo->setFixedWidth(220);
        m_groupCombo->setMaximumHeight(28);
    }
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // One spacer serves every layout: arrange() takes it out and puts it back, so it is made here
    // once.
    m_spacer = new QSpacerItem(1, 1, QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);

    // Filled before itemChange is connected below, so these first rows cannot reach
    // sltcbShowGroup() and set a filter.
    if (m_commander)
        addGroupEntries(m_commander->getMap());
    if (m_sideToggle)
        connect(m_sideToggle, &QIvoraButton::signalSelectChange, this, &MapBottomControl::sltClickedSideToggle);
    if (m_accessModeToggle)
        connect(m_accessModeToggle, &QIvoraButton::signalSelectChange, this,
                &MapBottomControl::sltClickedAccessModeToggle);
    if (m_showGroupColor)
        connect(m_showGroupColor, &QIvoraCheckBox::sigSelectChange, this,
                &MapBottomControl::sltShowGroupColorChange);
    if (m_showDeviceName)
        connect(m_showDeviceName, &QIvoraCheckBox::sigSelectChange, this,
                &MapBottomControl::sltShowDeviceNameChange);
    if (m_groupCombo)
        connect(m_groupCombo, &QIvoraCombobox::itemChange, this, &MapBottomControl::sltcbShowGroup);
    // Direct connections run these slots inside the commander's own call, so the bar is already up
    // to date when a setter returns.
    if (MapCommander *c = m_commander) {
        MapFollow::mapSwitch(c, this);
        connect(c, &MapCommander::sigCreateMapItemGroup, this, &MapBottomControl::sltCreateMapItemGroup,
                Qt::DirectConnection);
        MapFollow::itemGroups(c, this);
        connect(c, &MapCommander::sigShowSideChange, this, &MapBottomControl::sltShowSideChange,
                Qt::DirectConnection);
    }
    // Gives the empty layout its first content, and needs m_layout and m_spacer to exist.
    arrange(m_commander ? m_commander->getAccessMode() : eMapAccessView);
    setFixedHeight(42);
}

// Empties the row and lays it out again for the mode. View mode gives combo, colour box, name box,
// spacer, side toggle, mode toggle. Edit mode gives the same without the side toggle. Any other
// value leaves the row empty. A new widget counts as hidden in Qt, so the constructor's call ends
// in setVisible(false), and the bar appears only when it is shown explicitly, as
// MapWidget::sltShowBottomChange() does.
void MapBottomControl::arrange(int mode)
{
    // Painting stops while the row is empty and half built, and must be turned on again at the
    // end.
    setUpdatesEnabled(false);
    // Whether the bar itself is hidden, not whether its window shows.
    const bool shown = !isHidden();
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        // The spacer is ours to keep; the widgets stay children of the bar.
        if (item != m_spacer)
            delete item;
    }
    const auto centred = Qt::AlignVCenter;
    if (mode == eMapAccessView || mode == eMapAccessEdit) {
        // The casts give the braced list a single element type. Without them its type cannot be
        // deduced.
        for (QWidget *w : {static_cast<QWidget *>(m_groupCombo), static_cast<QWidget *>(m_showGroupColor),
                           static_cast<QWidget *>(m_showDeviceName), static_cast<QWidget *>(m_accessModeToggle)})
            if (w)
                w->show();
        // Leaving the toggle out of the layout is not enough in edit mode: as a child of the bar
        // it would stay visible at its old place.
        if (m_sideToggle)
            m_sideToggle->setVisible(mode == eMapAccessView);
        m_layout->addSpacing(12);
        if (m_groupCombo)
            m_layout->addWidget(m_groupCombo, 0, Qt::AlignLeft | centred);
        m_layout->addSpacing(20);
        if (m_showGroupColor)
            m_layout->addWidget(m_showGroupColor);
        m_layout->addSpacing(20);
        if (m_showDeviceName)
            m_layout->addWidget(m_showDeviceName);
        // Takes up the free width and so pushes the buttons after it to the right edge.
        m_layout->addItem(m_spacer);
        if (mode == eMapAccessView && m_sideToggle)
            m_layout->addWidget(m_sideToggle, 0, Qt::AlignRight | centred);
        if (m_accessModeToggle)
            m_layout->addWidget(m_accessModeToggle, 0, Qt::AlignRight | centred);
    }
    setVisible(shown);
    setUpdatesEnabled(true);
}

// Appends without clearing, so the combo has to be empty beforehand. Without a map or hub not even
// "All" is added.
void MapBottomControl::addGroupEntries(const tySpMap &map)
{
    const QGlobalConfig *hub = m_commander ? m_commander->config() : nullptr;
    if (!m_groupCombo || !map || !hub)
        return;
    // The empty QVariant marks this row as "no group", and sltcbShowGroup() turns it into an empty
    // filter.
    m_groupCombo->addItem(QIvoraComboboxItem::Text, tr("All"), QVariant());
    // A key the hub has no group for gets no row, so row numbers do not follow key positions. With
    // keys A, B, C and B missing, the rows are "All", A, C, and C is row 2. Look rows up by their
    // userData.
    for (const QString &key : map->_item_group_keys)
        if (const tySpMapItemGroup group = hub->getMapItemGroup(key))
            m_groupCombo->addItem(QIvoraComboboxItem::Text, group->_name, group->_key);
}

// Only the box is set here. The commander is reached through sltShowGroupColorChange() when the
// box reports a change.
void MapBottomControl::sltShowGroupColor(bool bShow)
{
    if (m_showGroupColor)
        m_showGroupColor->setChecked(bShow);
}

void MapBottomControl::sltShowDeviceName(bool bShow)
{
    if (m_showDeviceName)
        m_showDeviceName->setChecked(bShow);
}

void MapBottomControl::sltShowSideToggle()
{
    // Through the button, so the commander hears of it once.
    if (m_commander && m_sideToggle)
        m_sideToggle->setSelected(!m_sideToggle->isSelected());
}

// Selected means the panel is hidden, hence the negation. The comparison ends the loop with
// sltShowSideChange(): with the side shown, bSelected true gives show false and setShowSide(false)
// is called. The echo selects the button again, and if that is reported too, show equals what the
// commander already holds.
void MapBottomControl::sltClickedSideToggle(bool bSelected)
{
    qCDebug(lcMaps) << "sltClickedSideToggle";
    const bool show = !bSelected;
    if (m_commander && show != m_commander->isShowSide())
        m_commander->setShowSide(show);
}

// Selected stands for edit mode. When the mode changes elsewhere, as through the title bar's
// switch, sltAccessModeChange() brings this button into line.
void MapBottomControl::sltClickedAccessModeToggle(bool bSelected)
{
    qCDebug(lcMaps) << "sltClickedAccessModeToggle";
    if (m_commander)
        m_commander->setAccessMode(bSelected ? eMapAccessEdit : eMapAccessView);
}

// The filter holds either one group key or nothing, and nothing means all groups. "All" has an
// invalid userData and ends as an empty list, as does a combo without a current row.
void MapBottomControl::sltcbShowGroup()
{
    qCDebug(lcMaps) << "sltcbShowGroup";
    QStringList filter;
    const QIvoraComboboxItem *chosen = m_groupCombo ? m_groupCombo->currentItemData() : nullptr;
    if (chosen && chosen->userData.isValid() && !chosen->userData.isNull()
        && !chosen->userData.toString().isEmpty())
        filter << chosen->userData.toString();
    if (m_commander)
        m_commander->setItemGroupFilter(filter);
}

// A null map is ignored and the old rows stay. Otherwise the rows come from the commander's map
// and not from the argument, so the commander must already hold the new map when it signals.
void MapBottomControl::sltAssignedMap(tySpMap spMap)
{
    if (!spMap)
        return;
    sltClearMap();
    if (!m_commander || !m_commander->getMap())
        return;
    addGroupEntries(m_commander->getMap());
    // Row 0 is "All", so a new map starts without a group chosen.
    if (m_groupCombo)
        m_groupCombo->setCurrentIndex(0);
    // Set after sltClearMap(), which empties it.
    m_mapKey = m_commander->getMap()->_key;
}

// Resets the bar for no map, and is also the first step of sltAssignedMap(), which relies on the
// combo being empty afterwards.
void MapBottomControl::sltClearMap()
{
    m_mapKey.clear();
    if (m_groupCombo)
        m_groupCombo->clear();
    if (m_showGroupColor)
        m_showGroupColor->refresh();
    if (m_showDeviceName)
        m_showDeviceName->refresh();
    // The two buttons act through their own signals when their state changes: selecting this one
    // asks the commander to hide the side panel, unselecting the next asks for view mode. The
    // layout comes last, so that it uses the mode that results.
    if (m_sideToggle)
        m_sideToggle->setSelected(true);
    if (m_accessModeToggle)
        m_accessModeToggle->setSelected(false);
    arrange(m_commander ? m_commander->getAccessMode() : eMapAccessView);
}

// The row is rebuilt because the side toggle belongs to view mode only. The button is set from the
// commander, so a change it reports back repeats the mode already held.
void MapBottomControl::sltAccessModeChange(eMapAccessMode eMode)
{
    arrange(eMode);
    if (m_accessModeToggle && m_commander)
        m_accessModeToggle->setSelected(m_commander->getAccessMode() != eMapAccessView);
}

void MapBottomControl::sltShowGroupColorChange(bool bSelected)
{
    if (m_commander)
        m_commander->setShowGroupColor(bSelected);
}

void MapBottomControl::sltShowDeviceNameChange(bool bSelected)
{
    if (m_commander)
        m_commander->setShowName(bSelected);
}

// A new group leaves the other rows as they are, so it is appended and no refill is needed.
// Without a map it is ignored.
void MapBottomControl::sltCreateMapItemGroup(tySpMapItemGroup spMapItemGroup)
{
    if (m_commander && m_commander->getMap() && spMapItemGroup && m_groupCombo)
        m_groupCombo->addItem(QIvoraComboboxItem::Text, spMapItemGroup->_name, spMapItemGroup->_key);
}

// Rebuilds the rows from the hub and selects the group chosen before by its key, since its row may
// have moved. With "All", A, B and B chosen, losing A gives "All", B, and the index goes from 0 to
// 1. A group whose key the map does not list leaves the combo untouched.
void MapBottomControl::refillKeepingSelection(const tySpMapItemGroup &group)
{
    const tySpMap map = m_commander ? m_commander->getMap() : tySpMap();
    if (!group || !map || !m_groupCombo || !map->_item_group_keys.contains(group->_key))
        return;
    const QIvoraComboboxItem *chosen = m_groupCombo->currentItemData();
    // Copied out before clear(), because the chosen record need not outlive its row. "All" yields
    // an empty string, which matches row 0 again.
    const QString kept = chosen ? chosen->userData.toString() : QString();
    m_groupCombo->clear();
    addGroupEntries(map);
    // The fallback: if the chosen group is gone, no row below matches and "All" stays selected.
    m_groupCombo->setCurrentIndex(0);
    const QList<QIvoraDroplistItem *> rows = m_groupCombo->items();
    for (int i = 0; i < rows.size(); ++i) {
        const QIvoraComboboxItem *record = rows.at(i) ? rows.at(i)->itemData() : nullptr;
        if (record && record->userData.toString() == kept)
            m_groupCombo->setCurrentIndex(i);
    }
}

// A new name shows up because the refill reads every group from the hub again.
void MapBottomControl::sltChangeMapItemGroup(tySpMapItemGroup spMapItemGroup)
{
    refillKeepingSelection(spMapItemGroup);
}

void MapBottomControl::sltDeleteMapItemGroup(tySpMapItemGroup spMapItemGroup)
{
    refillKeepingSelection(spMapItemGroup);
}

// The inverse of sltClickedSideToggle(): a shown panel means an unselected button.
void MapBottomControl::sltShowSideChange(bool bShow)
{
    if (m_sideToggle)
        m_sideToggle->setSelected(!bShow);
}

// ---- side panel

MapSidePanel::MapSidePanel(MapCommander *commander, QWidget *parent)
    : UI::PixmapWidget(parent), m_commander(commander)
{
    const QGlobalConfig *hub = commander ? commander->config() : nullptr;
    m_skin = hub ? hub->getSkin() : nullptr;
    // The cap leaves any further width of the window to the map view beside it.
    setMaximumWidth(268);
    setContentsMargins(0, 0, 0, 0);
    m_eventDock = new EventDockWidget(commander, tr("Event"), this);
    m_propertiesDock = new PropertiesDockWidget(commander, tr("Properties"), this);
    m_eventDock->setContentsMargins(0, 0, 0, 0);
    m_propertiesDock->setContentsMargins(0, 0, 0, 0);
    auto *layout = UI::topColumn(this, 0, 0, 0, 0);
    layout->addWidget(m_eventDock);
    layout->addWidget(m_propertiesDock);
    // Without a commander the panel still builds, but its docks no longer follow the access mode.
    if (m_commander) {
        connect(m_commander, &MapCommander::sigAccessModeChange, this, &MapSidePanel::sltAccessModeChange,
                Qt::DirectConnection);
        connect(m_commander, &MapCommander::sigSelectMapItem, this, &MapSidePanel::sltSelectMapItem,
                Qt::DirectConnection);
        connect(m_commander, &MapCommander::sigDeleteMapItem, this, &MapSidePanel::sltDeleteMapItem,
                Qt::DirectConnection);
    }
}

void MapSidePanel::sltSetVisibleProperties(bool bShow)
{
    m_propertiesVisible = bShow;
    m_propertiesDock->setVisible(bShow);
}

void MapSidePanel::sltSetVisibleEvent(bool bShow)
{
    m_eventVisible = bShow;
    m_eventDock->setVisible(bShow);
}

// View mode shows the event dock above the properties. Edit mode hides it and lets the properties
// dock expand into the freed height. The policy is set before the visibility, so it already holds
// when the column is laid out again. An unknown mode changes nothing.
void MapSidePanel::sltAccessModeChange(eMapAccessMode eMode)
{
    if (eMode == eMapAccessView) {
        m_propertiesDock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        sltSetVisibleEvent(true);
    } else if (eMode == eMapAccessEdit) {
        m_propertiesDock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        sltSetVisibleEvent(false);
    }
}

void MapSidePanel::sltSelectMapItem(tySpMapItem) {}
void MapSidePanel::sltDeleteMapItem(tySpMapItem) {}

// ---- the window

MapWidget::MapWidget(QGlobalConfig *hub, QWidget *parent) : QWidget(parent)
{
    paintWindow(this);
    // The commander has no Qt parent: the window owns it.
    m_commander = new MapCommander(hub);
    // The parts connect themselves to the commander in their constructors. Qt calls direct slots
    // in the order of connection, so those parts react to a signal before the window's slots
    // below.
    m_title = new MapWidgetTitle(tr(""), m_commander, this);
    m_view = new MapGraphicsView(m_commander, this);
    m_sidePanel = new MapSidePanel(m_commander, this);
    m_bottom = new MapBottomControl(m_commander, this);
    // Adding the view and the side panel to this layout makes them children of m_centre, although
    // they are created with the window as parent.
    m_centre = new QWidget(this);
    auto *centre = new QHBoxLayout(m_centre);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    centre->addWidget(m_view);
    centre->addWidget(m_sidePanel);
    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);
    m_mainLayout->addWidget(m_title);
    m_mainLayout->addWidget(m_centre);
    m_mainLayout->addWidget(m_bottom);

    MapCommander *c = m_commander;
    connect(m_title, &MapWidgetTitle::sigClose, this, &MapWidget::sltTitleClose);
    connect(c, &MapCommander::sigAssignedMap, this, &MapWidget::sltAssignedMap, Qt::DirectConnection);
    connect(c, &MapCommander::sigClearMap, this, &MapWidget::sltClearMap, Qt::DirectConnection);
    connect(c, &MapCommander::sigViewModeChange, this, &MapWidget::sltViewModeChange, Qt::DirectConnection);
    connect(m_view, &MapGraphicsView::sigSnapShot, this, &MapWidget::sltSnapShot, Qt::DirectConnection);
    // The view's menu does not set these switches itself: its request goes to the bottom bar,
    // whose box or button passes the change to the commander, so the bar and the map stay in step.
    connect(m_view, &MapGraphicsView::sigShowGroupColor, m_bottom, &MapBottomControl::sltShowGroupColor,
            Qt::DirectConnection);
    connect(m_view, &MapGraphicsView::sigShowDeviceName, m_bottom, &MapBottomControl::sltShowDeviceName,
            Qt::DirectConnection);
    connect(m_view, &MapGraphicsView::sigShowSideToggle, m_bottom, &MapBottomControl::sltShowSideToggle,
            Qt::DirectConnection);
    connect(m_view, &MapGraphicsView::sigNeedRepaint, this, &MapWidget::sigNeedRepaint);
    connect(m_view, &MapGraphicsView::sigFullScreen, this, &MapWidget::sltFullScreen);
    connect(m_view, &MapGraphicsView::sigCloseFullScreen, this, &MapWidget::sltCloseFullScreen);
    // The hub is taken from the commander and may be null, in which case login changes are not
    // followed.
    if (QGlobalConfig *hub = c->config())
        connect(hub, &QGlobalConfig::ChangeLogginStatus, this, &MapWidget::sltChangeLoginStatus);
    connect(c, &MapCommander::sigShowSideChange, this, &MapWidget::sltShowSideChange, Qt::DirectConnection);
    connect(c, &MapCommander::sigShowBottomChange, this, &MapWidget::sltShowBottomChange, Qt::DirectConnection);

    // The commander signals its values once, so every part starts from them.
    sltViewModeChange(c->getViewMode());
    // Writing a value back to itself is done for the signal, which sets the visibility of the
    // bars. It therefore has to follow the connections above, and sltViewModeChange(), which
    // settles whether the bottom bar is wanted.
    c->setShowBottom(c->isShowBottom());
    c->setShowSide(c->isShowSide());
}

// Left to ~QWidget, the children would be deleted after this body, with the commander already
// gone.
MapWidget::~MapWidget()
{
    // Every child holds the commander: they go first.
    const QList<QWidget *> children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // Only direct children are listed: the view and side panel go with m_centre, and deleting them
    // here as well would free them twice.
    for (QWidget *child : children)
        delete child;
    delete m_commander;
}

// The mode is set first: its direct signal shows or hides the bottom bar, which changes the room
// the view is then refitted to. The channel number is not used.
void MapWidget::sltMapViewModeChange(int, int eViewMode)
{
    m_commander->setViewMode(eMapViewMode(eViewMode));
    m_view->refitKeepZoom();
}

// The bars are hidden on the widgets themselves, without going through setShowBottom(). On
// leaving, the bottom bar is therefore worked out again from the view mode: it returns with one
// window and stays hidden with several, while the title returns in both cases.
void MapWidget::sltFullModeChange(bool bFullMode)
{
    if (bFullMode) {
        m_bottom->hide();
        m_title->hide();
    } else {
        m_bottom->setVisible(m_commander->getViewMode() == eMapViewOne);
        m_title->show();
    }
    m_commander->setFullMode(bFullMode);
}

// Only passes the request on with the cell index. The window changes when sltFullModeChange() is
// called.
void MapWidget::sltFullScreen() { emit sigFullView(m_index); }
void MapWidget::sltCloseFullScreen() { emit sigCloseFullView(m_index); }
void MapWidget::sltSnapShot() { emit sigSnapShot(m_index); }
// Takes ownership: the event must be made with new, not be one that Qt is delivering.
void MapWidget::sltTitleEvent(QEvent *event) { delete event; }
// The window stays open, and sigClearMap then blanks its titles through sltClearMap().
void MapWidget::sltTitleClose() { m_commander->clearMap(); }
void MapWidget::sltNormal() { showNormal(); }
void MapWidget::sltRestore() { showNormal(); }
void MapWidget::sltMinimized() { showMinimized(); }
void MapWidget::sltMaximized() { showMaximized(); }

void MapWidget::setTitles(const QString &text)
{
    setWindowTitle(text);
    m_title->titleLabel()->setText(text);
    m_title->setWindowTitle(text);
}

// A null map keeps the present titles.
void MapWidget::sltAssignedMap(tySpMap spMap)
{
    if (spMap)
        setTitles(spMap->_name);
}

void MapWidget::sltClearMap() { setTitles(QStringLiteral(" ")); }

// The bottom bar is wanted only with one window outside full mode: one and normal gives true, one
// and full gives false, several gives false. In full mode the title is left as sltFullModeChange()
// put it.
void MapWidget::sltViewModeChange(eMapViewMode eMode)
{
    if (!m_commander)
        return;
    const bool full = m_commander->isFullMode();
    if (eMode == eMapViewOne) {
        if (!full)
            m_title->show();
        m_commander->setShowBottom(!full);
    } else if (eMode == eMapViewSeveral) {
        if (!full)
            m_title->show();
        m_commander->setShowBottom(false);
    }
}

void MapWidget::sltEventOccur(QString, VKDEVICE_EVENT_INFO_T) {}
// Runs for logging in and out alike, as the flag is not read.
void MapWidget::sltChangeLoginStatus(bool)
{
    // The next user sees only the cameras he may.
    m_view->sltShowItemGroupFilter({});
}
void MapWidget::sltShowSideChange(bool bShow) { m_sidePanel->setVisible(bShow); }
void MapWidget::sltShowBottomChange(bool bShow) { m_bottom->setVisible(bShow); }

// The signal goes out before the base class handles the event, so directly connected receivers
// still find the window open.
void MapWidget::closeEvent(QCloseEvent *event)
{
    emit sigClose(m_index);
    QWidget::closeEvent(event);
}

// Qt has the layout place the children before it calls this handler, so the view already has its
// new size when it is refitted.
void MapWidget::resizeEvent(QResizeEvent *event)
{
    m_view->refitKeepZoom();
    QWidget::resizeEvent(event);
}
