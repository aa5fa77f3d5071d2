/*
 * Builds a dock form that shows the selected map item and, in edit mode, lets the user change it,
 * save it or reload it. The form works on its own copies, m_item and m_group: refresh() empties
 * the form, copies in the given item and lays the rows out again. The controls write back through
 * their change slots, many of them into the XML text of m_item->_ext_info. Loading a form sets off
 * the same slots, so they write nothing while m_item is null. Only Save sends the copies to the
 * configuration.
 */
#include "propertiesdockwidget.h"

#include "devicepropertyview.h"
#include "mapcolors.h"
#include "mapcommander.h"
#include "mapfollowers.h"
#include "mapitemdescription.h"
#include "mapitemdialogs.h"

#include <config/globalconfig.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivoracommonwidget.h>
#include <widgets/ivoralabel.h>
#include <widgets/ivoralineedit.h>
#include <widgets/o2dwtitlebar.h>
#include <widgets/skinlook.h>
#include <widgets/vkscrollbar.h>
#include <widgets/widgetfactory.h>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QMutexLocker>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// How long a button's tool tip stays.
constexpr int kToolTipMs = 3000;

using MapDescription::kCamType;
using MapDescription::kLinkMapType;

// The index is shared with m_info and showInfo(), so a new order here must be made there too. In
// edit mode just the first three are laid out; the name and the group then have editable rows
// instead.
const char *const kInfoCaptions[5] = {
    QT_TRANSLATE_NOOP("PropertiesDockWidget", "Model : "),
    QT_TRANSLATE_NOOP("PropertiesDockWidget", "IP : "),
    QT_TRANSLATE_NOOP("PropertiesDockWidget", "MAC : "),
    QT_TRANSLATE_NOOP("PropertiesDockWidget", "Device Name : "),
    QT_TRANSLATE_NOOP("PropertiesDockWidget", "Device Group : "),
};

// One choice of the icon combo: the row's text and the resource path of its picture.
struct Icon {
    const char *name;
    const char *path;
};
// The path is also the row's data and the text written to the item's image element. Loading finds
// the row by comparing the two, so changing a path here leaves items stored with the former path
// without a matching row.
const Icon kIcons[] = {
    {"Box", ":/OrvaliteV2/images/ic_menu_list_device_press.png"},
    {"PTZ", ":/OrvaliteV2/images/ic_menu_list_ptz_press.png"},
    {"Bullet", ":/OrvaliteV2/images/ic_menu_list_bullet_press.png"},
    {"Dome", ":/OrvaliteV2/images/ic_menu_list_dome_press.png"},
    {"Fisheye", ":/OrvaliteV2/images/ic_menu_list_fisheye_press.png"},
};

// The limits of the alert time, used by the field's validator and again by
// sltleEventAlertTextChange(). The placeholder "1-3600" spells them out as text and has to be
// changed with them.
constexpr int kAlertMin = 1;
constexpr int kAlertMax = 3600;
// Shown when a camera's event element has no alert_sec. Setting the field runs its handler, so the
// working description then receives the 10 as well, provided it has an event element.
constexpr int kDefaultAlertSec = 10;

// Selects the row whose data text is data; false when none has it.
bool selectByData(QIvoraCombobox *combo, const QString &data)
{
    if (!combo)
        return false;
    const QList<QIvoraDroplistItem *> rows = combo->items();
    for (int i = 0; i < rows.size(); ++i) {
        const QIvoraComboboxItem *record = rows.at(i) ? rows.at(i)->itemData() : nullptr;
        // The isValid() test keeps the "None" row, whose data is an empty QVariant, from matching
        // an empty search text. When no row matches, the current selection stays as it was.
        if (record && record->userData.isValid() && record->userData.toString() == data) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// Gives an empty string for a null combo, for no current row and for the "None" row.
// sltcbGroupItemChange() takes that as "no group".
QString userKey(const QIvoraCombobox *combo)
{
    const QIvoraComboboxItem *row = combo ? combo->currentItemData() : nullptr;
    return row ? row->userData.toString() : QString();
}

// Accepts null, so the results of the widget factory can be passed on unchecked.
void sizeTo(QWidget *w, int width, int height)
{
    if (w)
        w->setFixedSize(width, height);
}

} // namespace

// The order matters: the skin is read before build() because the colours and fonts come from it,
// and the combos must exist before fillCombos(). The slots are already connected by then, but
// m_item is still null, so filling the lists edits nothing.
PropertiesDockWidget::PropertiesDockWidget(MapCommander *commander, const QString &title, QWidget *parent,
                                           Qt::WindowFlags flags)
    : QWidget(parent, flags), m_commander(commander),
      m_config(commander ? commander->config() : nullptr), m_title(title)
{
    m_skin = m_config ? m_config->getSkin() : nullptr;
    build(title);
    fillCombos();
    if (MapCommander *c = m_commander) {
        MapFollow::mapSwitch(c, this);
        MapFollow::mapItems(c, this);
        MapFollow::itemGroups(c, this);
        // Direct, so the working position is updated before the emitting call returns.
        connect(c, &MapCommander::sigPosChange, this, &PropertiesDockWidget::sltPosChange, Qt::DirectConnection);
    }
    // Queued, so the slot runs later from the event loop and not inside the code that changes the
    // preference.
    if (m_config)
        connect(m_config, &QGlobalConfig::signalPreferenceChange, this, &PropertiesDockWidget::sltPreferenceChange,
                Qt::QueuedConnection);
    clearItem();
    updateLayout();
}

PropertiesDockWidget::~PropertiesDockWidget() = default;

// Needs m_content as the parent, so the scroll area has to be built first. The result is never
// null, which is why callers use it unchecked. The label starts hidden, and updateLayout() decides
// whether it is shown.
QIvoraLabel *PropertiesDockWidget::makeLabel(const QString &text)
{
    auto *label = new QIvoraLabel(text, m_content, 0);
    label->setContentsMargins(0, 0, 0, 0);
    label->setIndent(0);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setTextColor(UI::defineColor(m_skin, GUI_SKIN::kColorText));
    if (QFont *font = UI::skinFont(m_skin, GUI_SKIN::kFontSetupCell))
        label->setTextFont(font);
    label->hide();
    return label;
}

// Bounds are applied only when top is greater than bottom: (0, 359) limits typing to whole numbers
// in that range, while (0, 0), as passed for the name, leaves the text free. Returns null when the
// factory gives no edit, so users of the result test it.
QIvoraLineEdit *PropertiesDockWidget::makeEdit(int bottom, int top, const QString &placeholder, int width)
{
    QIvoraLineEdit *edit = createLineEdit(1, QString(), m_content);
    if (!edit)
        return nullptr;
    if (top > bottom)
        edit->setValidator(new QIntValidator(bottom, top, edit));
    edit->setPlaceholderText(placeholder);
    sizeTo(edit, width, 22);
    edit->hide();
    return edit;
}

// Each step leans on the ones before it: the scroll area creates m_content, the parent of the
// labels and controls; the caption rows store pointers to finished controls; and the connections
// come last, when the widgets they join exist.
void PropertiesDockWidget::build(const QString &title)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, UI::defineColor(m_skin, GUI_SKIN::kColorGround));
    setPalette(pal);
    QVBoxLayout *stack = buildFrame(title, pal);
    buildScrollArea(stack, pal);
    buildInformation();
    buildControls();
    buildCaptionRows();
    buildButtonRow(stack);
    connectControls();
}

// The frame that stacks the dock's title bar, the form and the buttons.
QVBoxLayout *PropertiesDockWidget::buildFrame(const QString &title, const QPalette &pal)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_frame = new QWidget(this);
    m_frame->setAutoFillBackground(true);
    m_frame->setPalette(pal);
    outer->addWidget(m_frame);
    auto *stack = new QVBoxLayout(m_frame);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(new O2DWTitleBar(title, m_skin, m_frame));
    return stack;
}

// The scroll area whose content carries the form, with the kit's bar.
void PropertiesDockWidget::buildScrollArea(QVBoxLayout *stack, const QPalette &pal)
{
    m_scroll = new QScrollArea(m_frame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    m_scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // makeScrollBar() uses m_scroll as parent, so it can only be called once the area exists.
    m_scroll->setVerticalScrollBar(makeScrollBar());
    // Created without a parent because setWidget() hands it over to the scroll area, which then
    // owns it.
    m_content = new QWidget;
    m_content->setAutoFillBackground(true);
    m_content->setPalette(pal);
    m_scroll->setWidget(m_content);
    stack->addWidget(m_scroll);
}

UI::QVkScrollBar *PropertiesDockWidget::makeScrollBar()
{
    auto *bar = new UI::QVkScrollBar(Qt::Vertical, m_scroll);
    if (m_skin) {
        auto *style = new UI::QVkScrollBarStyle(static_cast<QStyle *>(nullptr));
        // QWidget::setStyle() does not take ownership, so the bar is made the style's parent and
        // deletes it along with itself.
        style->setParent(bar);
        style->setExtent(m_skin->get_coordinate_size(GUI_SKIN::kSizeScrollBarExtent));
        bar->setStyle(style);
        UI::dressScrollBar(bar, m_skin);
    }
    return bar;
}

// The five facts of the device and the line under them.
void PropertiesDockWidget::buildInformation()
{
    for (int i = 0; i < 5; ++i) {
        m_info[i] = makeLabel(tr(kInfoCaptions[i]));
        m_info[i]->setFixedHeight(22);
    }
    m_separator = createHLine(UI::defineColor(m_skin, GUI_SKIN::kColorDeepVeil), 2);
    if (m_separator) {
        m_separator->setParent(m_content);
        m_separator->setFixedHeight(2);
        m_separator->hide();
    }
}

// The controls of the form, in the order the rows show them.
void PropertiesDockWidget::buildControls()
{
    // Makes a hidden combo of the common size, or passes on null when the factory gives none.
    const auto combo = [&] {
        QIvoraCombobox *c = createComboBox(3, 2, m_content);
        sizeTo(c, 140, 22);
        if (c)
            c->hide();
        return c;
    };
    m_groupCombo = combo();
    m_groupColorCombo = combo();
    m_nameEdit = makeEdit(0, 0, QString(), 140);
    m_textColorCombo = combo();
    m_textAreaColorCombo = combo();
    m_iconCombo = combo();
    m_deviceColorCombo = combo();
    // The tick box and the seconds field share one widget, so that the pair can stand as the
    // single control of a row. Their widths fill it exactly: 20 for the box, 2 of spacing and 118
    // for the field make 140.
    m_alertRow = new QWidget(m_content);
    sizeTo(m_alertRow, 140, 22);
    auto *alertLayout = new QHBoxLayout(m_alertRow);
    alertLayout->setContentsMargins(0, 0, 0, 0);
    alertLayout->setSpacing(2);
    m_alertBox = createCheckBox(0, QString(), 15, m_alertRow);
    sizeTo(m_alertBox, 20, 22);
    m_alertEdit = createLineEdit(1, QString(), m_alertRow);
    if (m_alertEdit) {
        m_alertEdit->setValidator(new QIntValidator(kAlertMin, kAlertMax, m_alertEdit));
        m_alertEdit->setPlaceholderText(QStringLiteral("1-3600"));
        sizeTo(m_alertEdit, 118, 22);
    }
    if (m_alertBox)
        alertLayout->addWidget(m_alertBox);
    if (m_alertEdit)
        alertLayout->addWidget(m_alertEdit);
    m_alertRow->hide();
    // The three cone fields are narrower than the others because they sit in the first grid
    // column, under their captions and beside the editor.
    m_radiusEdit = makeEdit(0, 500, QStringLiteral("0-500"), 82);
    m_directionEdit = makeEdit(0, 359, QStringLiteral("0-359"), 82);
    m_angleEdit = makeEdit(0, 359, QStringLiteral("0-359"), 82);
    m_editor = new DevicePropertyView(m_content, m_config);
    m_editor->setEditable(true);
    sizeTo(m_editor, 140, 140);
    m_editor->hide();
}

// Each control with its caption and ":" label.
void PropertiesDockWidget::buildCaptionRows()
{
    // The control may be null; the labels may not, so updateLayout() tests only the control.
    const auto row = [&](const char *caption, QWidget *control) {
        Row r;
        r.caption = makeLabel(tr(caption));
        r.caption->setFixedHeight(20);
        r.colon = makeLabel(QStringLiteral(":"));
        r.colon->setFixedHeight(20);
        r.control = control;
        return r;
    };
    // The list order is the order on screen. updateLayout() counts grid rows from it, and the
    // fixed position of the editor depends on there being eight entries here.
    m_rows = {row(QT_TR_NOOP("Group Select"), m_groupCombo),       row(QT_TR_NOOP("Group Color"), m_groupColorCombo),
              row(QT_TR_NOOP("Device Name"), m_nameEdit),          row(QT_TR_NOOP("Text Color"), m_textColorCombo),
              row(QT_TR_NOOP("Text Area Color"), m_textAreaColorCombo), row(QT_TR_NOOP("Device Icon"), m_iconCombo),
              row(QT_TR_NOOP("Device Color"), m_deviceColorCombo), row(QT_TR_NOOP("Event Time (s)"), m_alertRow)};
    m_coneRows = {row(QT_TR_NOOP("Radius"), m_radiusEdit), row(QT_TR_NOOP("Direction"), m_directionEdit),
                  row(QT_TR_NOOP("Angle"), m_angleEdit)};
}

// "Reset" and "Save" below the scroll area.
void PropertiesDockWidget::buildButtonRow(QVBoxLayout *stack)
{
    // Placed in the outer stack and not in the scrolled content, so the buttons stay in view while
    // the form scrolls. The row is shown in edit mode only.
    m_buttonRow = new QWidget(m_frame);
    auto *buttons = new QHBoxLayout(m_buttonRow);
    buttons->setContentsMargins(8, 8, 8, 10);
    buttons->setSpacing(8);
    m_reset = createButton(2, 122, 34, tr("Reset"), 0, kImageIcon, m_buttonRow);
    m_save = createButton(2, 122, 34, tr("Save"), 0, kImageIcon, m_buttonRow);
    if (m_reset) {
        m_reset->setToolTip(tr("Reset"), kToolTipMs);
        buttons->addWidget(m_reset);
        connect(m_reset, &QAbstractButton::clicked, this, &PropertiesDockWidget::sltClickedBtnReset);
    }
    if (m_save) {
        m_save->setToolTip(tr("Save"), kToolTipMs);
        buttons->addWidget(m_save);
        connect(m_save, &QAbstractButton::clicked, this, &PropertiesDockWidget::sltClickedBtnSave);
    }
    stack->addWidget(m_buttonRow);
    m_buttonRow->hide();
}

// These signals also fire when the code itself sets a value, and loading relies on that to pass
// the direction, angle and colour on to m_editor. Controls the factory did not deliver are
// skipped; m_editor is made with new and needs no test.
void PropertiesDockWidget::connectControls()
{
    const auto onChange = [&](QIvoraCombobox *c, void (PropertiesDockWidget::*slot)()) {
        if (c)
            connect(c, &QIvoraCombobox::itemChange, this, slot);
    };
    onChange(m_groupCombo, &PropertiesDockWidget::sltcbGroupItemChange);
    onChange(m_groupColorCombo, &PropertiesDockWidget::sltcbGroupColorItemChange);
    onChange(m_textColorCombo, &PropertiesDockWidget::sltcbTextColorItemChange);
    onChange(m_textAreaColorCombo, &PropertiesDockWidget::sltcbTextAreaColorItemChange);
    onChange(m_iconCombo, &PropertiesDockWidget::sltcbDeviceIconItemChange);
    onChange(m_deviceColorCombo, &PropertiesDockWidget::sltcbDeviceColorItemChange);
    const auto onText = [&](QIvoraLineEdit *e, void (PropertiesDockWidget::*slot)(const QString &)) {
        if (e)
            connect(e, &QLineEdit::textChanged, this, slot);
    };
    onText(m_nameEdit, &PropertiesDockWidget::sltleDeviceNameTextChange);
    onText(m_radiusEdit, &PropertiesDockWidget::sltleDeviceRadiusTextChange);
    onText(m_directionEdit, &PropertiesDockWidget::sltleDeviceDirectionTextChange);
    onText(m_angleEdit, &PropertiesDockWidget::sltleDeviceAngleTextChange);
    onText(m_alertEdit, &PropertiesDockWidget::sltleEventAlertTextChange);
    if (m_alertBox)
        connect(m_alertBox, &QIvoraCheckBox::sigSelectChange, this, &PropertiesDockWidget::sltchEventAlertSelectChange);
    connect(m_editor, &DevicePropertyView::sigDirectionChange, this, &PropertiesDockWidget::sltDirChangeByView);
    connect(m_editor, &DevicePropertyView::sigAngleChange, this, &PropertiesDockWidget::sltAngleChangeByView);
}

// Compares with the text on display, which is the translated one, so the caller must pass the
// translated caption. Searches the main rows before the cone rows and returns null when nothing
// matches.
QIvoraLabel *PropertiesDockWidget::caption(const QString &text) const
{
    for (const QList<Row> *rows : {&m_rows, &m_coneRows})
        for (const Row &r : *rows)
            if (r.caption->text() == text)
                return r.caption;
    return nullptr;
}

// Runs once from the constructor, where the group list gets just "None", and again on each load,
// when the groups of the current map are added. Refilling drops the selections, so the loader has
// to select the item's values afterwards.
void PropertiesDockWidget::fillCombos()
{
    if (m_groupCombo) {
        m_groupCombo->clear();
        m_groupCombo->addItem(QIvoraComboboxItem::Text, tr("None"), QVariant());
        m_groupCombo->setCurrentIndex(0);
    }
    // A colour can be chosen only for a real group; selectGroupAndTextColors() or the group
    // handler enables the combo once there is one.
    if (m_groupColorCombo)
        m_groupColorCombo->setEnabled(false);
    // selectColor() uses a position in mapNamedColors() as the row number, so these combos have to
    // list the colours in that same order.
    for (QIvoraCombobox *c : {m_groupColorCombo, m_textColorCombo, m_textAreaColorCombo, m_deviceColorCombo})
        fillMapColorCombo(c);
    if (m_iconCombo) {
        m_iconCombo->clear();
        for (const Icon &icon : kIcons) {
            auto *row = new QIvoraComboboxItem(QIvoraComboboxItem::Icon);
            row->text = tr(icon.name);
            row->icon = QPixmap(QString::fromLatin1(icon.path));
            row->userData = QString::fromLatin1(icon.path);
            m_iconCombo->insertItemData(row);
        }
        m_iconCombo->setCurrentIndex(0);
    }
    // Group entries only while an item is being loaded.
    const tySpMap map = m_commander ? m_commander->getMap() : tySpMap();
    if (!m_item || !map || !m_config || !m_groupCombo)
        return;
    // A key whose group is no longer in the configuration is passed over, so the list offers only
    // groups that can be looked up.
    for (const QString &key : map->_item_group_keys)
        if (const tySpMapItemGroup group = m_config->getMapItemGroup(key))
            m_groupCombo->addItem(QIvoraComboboxItem::Text, group->_name, group->_key);
}

// Empties the form and drops the working copies, along with any unsaved edits. The form stays
// disabled until loadItem() has an item again.
void PropertiesDockWidget::clearItem()
{
    QMutexLocker locker(&m_mutex);
    for (int i = 0; i < 5; ++i)
        m_info[i]->setText(tr(kInfoCaptions[i]));
    // The handlers find no working item from here on.
    m_item.reset();
    // Goes together with m_item: handlers that have tested m_item go on to use *m_group without a
    // test of its own, so the two must be set and dropped as a pair.
    m_group.reset();
    for (QIvoraCombobox *c : {m_groupCombo, m_textColorCombo, m_textAreaColorCombo, m_iconCombo, m_deviceColorCombo})
        if (c)
            c->setCurrentIndex(0);
    // Clearing emits textChanged. With the item still in place, the name would be stored as empty
    // and the cone values as 0.
    for (QIvoraLineEdit *e : {m_nameEdit, m_radiusEdit, m_directionEdit, m_angleEdit})
        if (e)
            e->clear();
    setEnabled(false);
}

// Copies the item and its group into the working pair, then fills the form by type. A null item
// changes nothing. The lock is held while the handlers run, so they must not call clearItem() or
// loadItem(), which take the same mutex.
void PropertiesDockWidget::loadItem(const tySpMapItem &item)
{
    if (!item)
        return;
    QMutexLocker locker(&m_mutex);
    if (!m_item)
        m_item.reset(new st_map_item);
    if (!m_group)
        m_group.reset(new st_map_item_group);
    // Comes before the item is copied in: selecting "None" can run the group handler, which clears
    // _group_key. At this point that hits a value about to be overwritten; after the copy it would
    // take the loaded item out of its group.
    fillCombos();
    *m_item = *item;
    // An item with no group, or with one that cannot be found, gets a blank group, so no values of
    // a previously shown group remain.
    const tySpMapItemGroup group = m_config ? m_config->getMapItemGroup(m_item->_group_key) : tySpMapItemGroup();
    if (group)
        *m_group = *group;
    else
        *m_group = st_map_item_group();
    if (m_item->_type == kCamType)
        fillCamera();
    else if (m_item->_type == kLinkMapType)
        fillLinkMap();
    setEnabled(true);
}

// Selects the row for a stored colour, or leaves the combo alone when there is none.
void PropertiesDockWidget::selectColor(QIvoraCombobox *combo, const QColor &color)
{
    if (!combo)
        return;
    const auto colors = mapNamedColors();
    // rgba() includes the alpha, so 0x80ff0000 does not match an entry of 0xffff0000.
    for (int i = 0; i < colors.size(); ++i)
        if (colors[i].second.rgba() == color.rgba()) {
            combo->setCurrentIndex(i);
            return;
        }
    // A colour none of the nine is kept as stored, whatever the combo shows.
}

// Returns a null string when the item, the element or the attribute is missing. fillEventAlert()
// relies on this to tell a missing setting from a stored one.
QString PropertiesDockWidget::attributeAt(const QString &path, const QString &attribute) const
{
    if (!m_item)
        return {};
    const QDomElement e = MapCommander::elementByPath(MapDescription::parse(m_item->_ext_info), path);
    return e.isNull() ? QString() : e.attribute(attribute);
}

// Parses the description, changes one attribute and writes the whole text back, so successive
// calls build on each other. A missing attribute is added, but a missing element is not created:
// the value is then dropped without notice.
void PropertiesDockWidget::setAttributeAt(const QString &path, const QString &attribute, const QString &value)
{
    if (!m_item)
        return;
    QDomDocument doc = MapDescription::parse(m_item->_ext_info);
    QDomElement e = MapCommander::elementByPath(doc, path);
    if (e.isNull())
        return;
    e.setAttribute(attribute, value);
    m_item->_ext_info = MapDescription::serialize(doc);
}

// Prefixes the root element of the item's type: "text" becomes "cam/text" for a camera and
// "linkmap/text" otherwise. Without an item it also answers "linkmap/", so callers test m_item
// first.
QString PropertiesDockWidget::ownPath(const QString &tail) const
{
    return (isCamera() ? QStringLiteral("cam/") : QStringLiteral("linkmap/")) + tail;
}

bool PropertiesDockWidget::isCamera() const { return m_item && m_item->_type == kCamType; }

void PropertiesDockWidget::fillCamera()
{
    // Parsed once and read to the end of the method. The handlers that run in between replace
    // m_item->_ext_info, but not this document, so the values shown are those the item was loaded
    // with.
    const QDomDocument doc = MapDescription::parse(m_item->_ext_info);
    const QString deviceKey = MapDescription::readText(MapCommander::elementByPath(doc, QStringLiteral("cam/device")));
    const QString image = MapDescription::readText(MapCommander::elementByPath(doc, QStringLiteral("cam/image")));
    const TySpDeviceInfo device = m_config ? m_config->getDeviceInfoByUniqueKey(deviceKey) : TySpDeviceInfo();
    // A removed device: the captions alone, the item untouched.
    if (!device)
        return;
    // m_config needs no test here: without it device would be null and the method would have
    // returned.
    const tySpMapItemGroup group = m_config->getMapItemGroup(m_item->_group_key);
    showInfo(device->GetModelName(), device->GetAddress(), device->GetMacAddress(), group);
    // Selecting and setting run the handlers, which keep the working
    // description as stored (and push the values into the editor).
    selectGroupAndTextColors(doc, QStringLiteral("cam/text"));
    selectByData(m_iconCombo, image);
    selectColor(m_deviceColorCombo, MapDescription::readColor(
                                        MapCommander::elementByPath(doc, QStringLiteral("cam/bg/rect")),
                                        QStringLiteral("rgba")));
    const QDomElement event = MapCommander::elementByPath(doc, QStringLiteral("cam/event"));
    if (m_alertEdit)
        m_alertEdit->setText(event.hasAttribute(QStringLiteral("alert_sec")) ? event.attribute(QStringLiteral("alert_sec"))
                                                                              : QString::number(kDefaultAlertSec));
    // Reads the tick from the working description and settles whether the seconds field is
    // enabled. With the preference off, the field still shows the seconds set above, but greyed
    // out.
    fillEventAlert();
    const QDomElement cone = MapCommander::elementByPath(doc, QStringLiteral("cam/device"));
    // refresh() has just emptied these fields, so a stored text counts as a change and runs the
    // handler. A direction of "90", for example, turns the empty field into "90", and the handler
    // passes 90 on to m_editor.
    if (m_nameEdit)
        m_nameEdit->setText(m_item->_name);
    if (m_radiusEdit)
        m_radiusEdit->setText(cone.attribute(QStringLiteral("radius")));
    if (m_directionEdit)
        m_directionEdit->setText(cone.attribute(QStringLiteral("direction")));
    if (m_angleEdit)
        m_angleEdit->setText(cone.attribute(QStringLiteral("angle")));
    // The icon handler passes on only pictures from the combo's list; this call gives the editor
    // the stored one even when no row matches it.
    m_editor->setDeviceImage(image);
}

// Expects m_item to be set, since the name comes from it. A null group is shown as "-".
void PropertiesDockWidget::showInfo(const QString &model, const QString &address, const QString &mac,
                                    const tySpMapItemGroup &group)
{
    m_info[0]->setText(tr(kInfoCaptions[0]) + model);
    m_info[1]->setText(tr(kInfoCaptions[1]) + address);
    m_info[2]->setText(tr(kInfoCaptions[2]) + mac);
    m_info[3]->setText(tr(kInfoCaptions[3]) + m_item->_name);
    m_info[4]->setText(tr(kInfoCaptions[4]) + (group ? group->_name : QStringLiteral("-")));
}

// The group is selected before its colour because the group handler loads m_group afresh, and the
// colour is then read from it. The colour combo is enabled only when the item's group was found in
// the list.
void PropertiesDockWidget::selectGroupAndTextColors(const QDomDocument &doc, const QString &textPath)
{
    if (!m_item->_group_key.isEmpty() && selectByData(m_groupCombo, m_item->_group_key) && m_groupColorCombo)
        m_groupColorCombo->setEnabled(true);
    if (m_group)
        selectColor(m_groupColorCombo, QColor::fromRgba(m_group->_rgba));
    const QDomElement text = MapCommander::elementByPath(doc, textPath);
    selectColor(m_textColorCombo, MapDescription::readColor(text, QStringLiteral("rgba")));
    selectColor(m_textAreaColorCombo, MapDescription::readColor(text, QStringLiteral("bg_rgba")));
}

// A link has no device behind it, so its own name stands in the model line, with "-" for the
// address and the MAC. The icon, event time and cone fields are not filled; updateLayout() hides
// them for this type.
void PropertiesDockWidget::fillLinkMap()
{
    const QDomDocument doc = MapDescription::parse(m_item->_ext_info);
    const tySpMapItemGroup group = m_config ? m_config->getMapItemGroup(m_item->_group_key) : tySpMapItemGroup();
    showInfo(m_item->_name, QStringLiteral("-"), QStringLiteral("-"), group);
    selectGroupAndTextColors(doc, QStringLiteral("linkmap/text"));
    selectColor(m_deviceColorCombo, MapDescription::readColor(
                                        MapCommander::elementByPath(doc, QStringLiteral("linkmap/bg/rect")),
                                        QStringLiteral("rgba")));
    if (m_nameEdit)
        m_nameEdit->setText(m_item->_name);
}

// Brings the event time row in line with the global preference first and the item's setting
// second. It is called on loading a camera and whenever the preferences change.
void PropertiesDockWidget::fillEventAlert()
{
    const bool on = m_config && m_config->m_preference.event_alert;
    if (!on) {
        // Shown off, but the item's own setting is not rewritten: it comes
        // back with the preference.
        if (m_alertBox) {
            // Without the blocker, removing the tick would run sltchEventAlertSelectChange() and
            // store use_alert as 0 in the working item.
            const QSignalBlocker quiet(m_alertBox);
            m_alertBox->setChecked(false);
        }
        if (m_alertEdit)
            m_alertEdit->setEnabled(false);
        m_alertRow->setEnabled(false);
        return;
    }
    m_alertRow->setEnabled(true);
    if (!m_item)
        return;
    const QString use = attributeAt(QStringLiteral("cam/event"), QStringLiteral("use_alert"));
    // A missing use_alert counts as on. Of the stored values only 1 means on; "0" or text that is
    // not a number gives off.
    const bool checked = use.isNull() || use.toInt() == 1;
    if (m_alertBox)
        m_alertBox->setChecked(checked);
    if (m_alertEdit)
        m_alertEdit->setEnabled(checked);
}

// Rebuilds the grid for the access mode and the item type. View mode lists the five facts, edit
// mode shows the form with its buttons, and any other mode leaves the dock empty. Without a
// commander the view layout is used. Field values are not touched.
void PropertiesDockWidget::updateLayout()
{
    if (m_grid) {
        // Deleting a layout item does not delete its widget; the widgets remain children of
        // m_content and are placed again below. The old grid itself has to go too, because a
        // widget accepts a new layout only when it has none.
        while (QLayoutItem *item = m_grid->takeAt(0))
            delete item;
        delete m_grid;
    }
    m_grid = new QGridLayout(m_content);
    m_grid->setContentsMargins(8, 10, 8, 0);
    m_grid->setSpacing(0);
    m_grid->setAlignment(Qt::AlignTop);
    QList<QWidget *> all;
    for (QIvoraLabel *l : m_info)
        all << l;
    all << m_separator << m_editor;
    for (const QList<Row> *rows : {&m_rows, &m_coneRows})
        for (const Row &r : *rows)
            all << r.caption << r.colon << r.control;
    // Hiding everything first means each branch below only has to show what it needs. The colons
    // of the cone rows are never shown again, as those rows do without them.
    for (QWidget *w : qAsConst(all))
        if (w)
            w->hide();
    m_buttonRow->hide();
    const int mode = m_commander ? m_commander->getAccessMode() : eMapAccessView;
    if (mode == eMapAccessView) {
        for (int i = 0; i < 5; ++i) {
            m_grid->addWidget(m_info[i], i, 0);
            m_info[i]->show();
        }
        return;
    }
    if (mode != eMapAccessEdit)
        return;
    for (int i = 0; i < 3; ++i) {
        m_grid->addWidget(m_info[i], i, 0, 1, 3);
        m_info[i]->show();
    }
    if (m_separator) {
        m_grid->addWidget(m_separator, 3, 0, 1, 3);
        m_separator->show();
    }
    const bool link = m_item && m_item->_type == kLinkMapType;
    // Rows 0 to 2 hold the facts and row 3 the line. The eight entries then take every second row,
    // 4, 6 and so on up to 18, with a gap 6 high after each, which leaves rowIndex at 20.
    int rowIndex = 4;
    for (const Row &r : qAsConst(m_rows)) {
        const bool cameraOnly = r.control == m_iconCombo || r.control == m_alertRow;
        m_grid->addWidget(r.caption, rowIndex, 0);
        m_grid->addWidget(r.colon, rowIndex, 1, Qt::AlignCenter);
        if (r.control)
            m_grid->addWidget(r.control, rowIndex, 2, Qt::AlignLeft | Qt::AlignVCenter);
        m_grid->setRowMinimumHeight(rowIndex + 1, 6);
        const bool shown = !(cameraOnly && link);
        r.caption->setVisible(shown);
        r.colon->setVisible(shown);
        if (r.control)
            r.control->setVisible(shown);
        rowIndex += 2;
    }
    // Caption and field stand one above the other here: captions in rows 20, 22 and 24, fields in
    // 21, 23 and 25.
    for (const Row &r : qAsConst(m_coneRows)) {
        m_grid->addWidget(r.caption, rowIndex, 0);
        if (r.control)
            m_grid->addWidget(r.control, rowIndex + 1, 0);
        r.caption->setVisible(!link);
        if (r.control)
            r.control->setVisible(!link);
        rowIndex += 2;
    }
    // Spans the six cone rows, 20 to 25, in the third column. The 20 is written out, so adding or
    // removing an entry in m_rows means changing it as well.
    m_grid->addWidget(m_editor, 20, 2, 6, 1, Qt::AlignCenter);
    m_editor->setVisible(!link);
    m_buttonRow->show();
}

// Clearing comes first, so that the former item's values cannot be written into the new one. A
// null item leaves the form empty and disabled. Updates are off in between, so the half-filled
// form is not painted.
void PropertiesDockWidget::refresh(const tySpMapItem &item)
{
    setUpdatesEnabled(false);
    clearItem();
    loadItem(item);
    updateLayout();
    setUpdatesEnabled(true);
}

// ---- slots

void PropertiesDockWidget::sltAssignedMap(const tySpMap &) { clearItem(); }
void PropertiesDockWidget::sltClearMap() { clearItem(); }
// Only the layout changes; the working item and its unsaved edits survive a switch of mode.
void PropertiesDockWidget::sltAccessModeChange(eMapAccessMode) { updateLayout(); }

// A null selection is ignored and the last item stays in the form. Selecting an item replaces the
// working copy, so unsaved edits to the one shown before are lost.
void PropertiesDockWidget::sltSelectMapItem(const tySpMapItem &spMapItem)
{
    if (spMapItem)
        refresh(spMapItem);
}

// Reacts only to the item in the form, compared by key. The changed record replaces the working
// copy, unsaved edits included.
void PropertiesDockWidget::sltChangeMapItem(const tySpMapItem &spMapItem)
{
    if (spMapItem && m_item && m_item->_key == spMapItem->_key)
        refresh(spMapItem);
}

void PropertiesDockWidget::sltDeleteMapItem(const tySpMapItem &spMapItem)
{
    if (spMapItem && m_item && m_item->_key == spMapItem->_key)
        clearItem();
}

// Any group of the current map counts, not just the item's own, because the combo lists them all
// by name. The item is passed as a fresh copy since refresh() destroys *m_item before it loads.
void PropertiesDockWidget::sltChangeMapItemGroup(const tySpMapItemGroup &spMapItemGroup)
{
    const tySpMap map = m_commander ? m_commander->getMap() : tySpMap();
    if (!spMapItemGroup || !map || !m_item || !map->_item_group_keys.contains(spMapItemGroup->_key))
        return;
    // Unsaved item edits survive; the group values are read again.
    refresh(tySpMapItem(new st_map_item(*m_item)));
}

void PropertiesDockWidget::sltDeleteMapItemGroup(const tySpMapItemGroup &spMapItemGroup)
{
    sltChangeMapItemGroup(spMapItemGroup);
}

// Keeps the working position in step with the map. Save stores the whole description, so without
// this it would put an item moved since loading back to its former place.
void PropertiesDockWidget::sltPosChange(const tySpMapItem &spMapItem, const QPointF &pt)
{
    if (!m_commander || !m_commander->getMap() || !spMapItem || !m_item || m_item->_key != spMapItem->_key)
        return;
    const QString pos = ownPath(QStringLiteral("pos"));
    setAttributeAt(pos, QStringLiteral("x"), MapDescription::realText(pt.x()));
    setAttributeAt(pos, QStringLiteral("y"), MapDescription::realText(pt.y()));
}

// Loads the stored item again and so discards the edits. If the configuration no longer has the
// item, the form stays as it is.
void PropertiesDockWidget::sltClickedBtnReset()
{
    if (!m_item || !m_config)
        return;
    if (const tySpMapItem stored = m_config->getMapItem(m_item->_key))
        refresh(stored);
}

// Saves in three steps: the former group gives up the item, the item is stored, then its group
// gets the edited colour. For a move from group A to B, A loses the key, the item is stored with
// B, and B's record is read again and recoloured. Nothing is saved when the item is no longer in
// the configuration.
void PropertiesDockWidget::sltClickedBtnSave()
{
    if (!m_item || !m_config)
        return;
    // The values are taken before the first upsert and m_item and m_group are not read again,
    // because refresh() and clearItem() replace them.
    const st_map_item working = *m_item;
    const int rgba = m_group ? int(m_group->_rgba) : 0;
    const bool grouped = m_group && !m_group->_key.isEmpty();
    const tySpMapItem stored = m_config->getMapItem(working._key);
    if (!stored)
        return;
    // The hub rewrites a group's relation rows from its key list: the former
    // group gives the item up, or it would stand in two groups.
    if (!stored->_group_key.isEmpty() && stored->_group_key != working._group_key)
        if (const tySpMapItemGroup former = m_config->getMapItemGroup(stored->_group_key)) {
            tySpMapItemGroup left(new st_map_item_group(*former));
            left->_item_keys.removeAll(working._key);
            m_config->upsertMapItemGroup(left, true);
        }
    m_config->upsertMapItem(tySpMapItem(new st_map_item(working)), true);
    // Only the edited colour goes into the stored group: its key list is the
    // hub's, which now holds the item.
    if (const tySpMapItemGroup group = grouped ? m_config->getMapItemGroup(working._group_key) : tySpMapItemGroup()) {
        tySpMapItemGroup recoloured(new st_map_item_group(*group));
        recoloured->_rgba = quint32(rgba);
        m_config->upsertMapItemGroup(recoloured, true);
    }
}

// Moves the working item to the chosen group and loads that group's stored values, which drops an
// unsaved colour of the previous one. A key the configuration cannot resolve leaves the item's
// group unchanged. Group records themselves change only on Save.
void PropertiesDockWidget::sltcbGroupItemChange()
{
    if (!m_item)
        return;
    const QString key = userKey(m_groupCombo);
    if (!key.isEmpty()) {
        if (m_groupColorCombo)
            m_groupColorCombo->setEnabled(true);
        if (const tySpMapItemGroup group = m_config ? m_config->getMapItemGroup(key) : tySpMapItemGroup()) {
            *m_group = *group;
            m_item->_group_key = key;
        }
    } else {
        if (m_groupColorCombo)
            m_groupColorCombo->setEnabled(false);
        *m_group = st_map_item_group();
        m_item->_group_key.clear();
    }
}

// The colour belongs to the group and not to the item, so saving it affects the other items of
// that group too.
void PropertiesDockWidget::sltcbGroupColorItemChange()
{
    if (!m_item || !m_group)
        return;
    const QColor c = mapComboColor(m_groupColorCombo);
    if (c.isValid())
        m_group->_rgba = c.rgba();
}

void PropertiesDockWidget::sltcbTextColorItemChange()
{
    const QColor c = mapComboColor(m_textColorCombo);
    if (m_item && c.isValid())
        setAttributeAt(ownPath(QStringLiteral("text")), QStringLiteral("rgba"), MapDescription::colorText(c));
}

void PropertiesDockWidget::sltcbTextAreaColorItemChange()
{
    const QColor c = mapComboColor(m_textAreaColorCombo);
    if (m_item && c.isValid())
        setAttributeAt(ownPath(QStringLiteral("text")), QStringLiteral("bg_rgba"), MapDescription::colorText(c));
}

// Stores the path as the text of the image element, unlike the colours, which are attributes;
// hence its own parse and serialize. A description without that element is left alone.
void PropertiesDockWidget::sltcbDeviceIconItemChange()
{
    if (!m_item || !m_iconCombo || !m_iconCombo->currentItemData())
        return;
    const QString path = m_iconCombo->currentItemData()->userData.toString();
    QDomDocument doc = MapDescription::parse(m_item->_ext_info);
    QDomElement e = MapCommander::elementByPath(doc, ownPath(QStringLiteral("image")));
    if (e.isNull())
        return;
    MapDescription::setText(e, path);
    m_item->_ext_info = MapDescription::serialize(doc);
    if (isCamera())
        m_editor->setDeviceImage(path);
}

void PropertiesDockWidget::sltcbDeviceColorItemChange()
{
    const QColor c = mapComboColor(m_deviceColorCombo);
    if (!m_item || !c.isValid())
        return;
    if (!isCamera()) {
        setAttributeAt(QStringLiteral("linkmap/bg/rect"), QStringLiteral("rgba"), MapDescription::colorText(c));
        return;
    }
    setAttributeAt(QStringLiteral("cam/bg/rect"), QStringLiteral("rgba"), MapDescription::colorText(c));
    m_editor->setColor(c);
    // The cone is drawn in see-through shades of the device colour: the range gets an alpha of 0.2
    // and the pie 0.4, or 51 and 102 out of 255. They are derived here on each change, so a cone
    // colour stored earlier is replaced.
    QColor range = c;
    range.setAlphaF(0.2);
    QColor pie = c;
    pie.setAlphaF(0.4);
    setAttributeAt(QStringLiteral("cam/device"), QStringLiteral("range_rgba"), MapDescription::colorText(range));
    setAttributeAt(QStringLiteral("cam/device"), QStringLiteral("pie_rgba"), MapDescription::colorText(pie));
}

void PropertiesDockWidget::sltleDeviceNameTextChange(const QString &text)
{
    if (m_item)
        m_item->_name = text;
}

// Text that is not a number, an empty field included, reads as 0 and is stored as such; the alert
// time, by contrast, keeps its old value.
void PropertiesDockWidget::sltleDeviceRadiusTextChange(const QString &text)
{
    if (m_item)
        setAttributeAt(QStringLiteral("cam/device"), QStringLiteral("radius"), MapDescription::realText(text.toDouble()));
}

// Stores the value and turns the editor's cone with it. This runs for typed text, for loading and
// for a drag in the editor, which arrives through sltDirChangeByView().
void PropertiesDockWidget::sltleDeviceDirectionTextChange(const QString &text)
{
    if (!m_item)
        return;
    setAttributeAt(QStringLiteral("cam/device"), QStringLiteral("direction"), MapDescription::realText(text.toDouble()));
    m_editor->setDirection(text.toDouble());
}

void PropertiesDockWidget::sltleDeviceAngleTextChange(const QString &text)
{
    if (!m_item)
        return;
    setAttributeAt(QStringLiteral("cam/device"), QStringLiteral("angle"), MapDescription::realText(text.toDouble()));
    m_editor->setAngle(text.toDouble());
}

void PropertiesDockWidget::sltleEventAlertTextChange(const QString &text)
{
    if (!m_item)
        return;
    bool ok = false;
    const int seconds = text.toInt(&ok);
    // A cleared or out-of-range field keeps what is stored.
    if (!ok || seconds < kAlertMin || seconds > kAlertMax)
        return;
    setAttributeAt(QStringLiteral("cam/event"), QStringLiteral("alert_sec"), QString::number(seconds));
}

// Also runs while a camera is loaded, when a missing use_alert may be written out as 1. Unticking
// only greys the seconds out; their value is kept.
void PropertiesDockWidget::sltchEventAlertSelectChange(bool checked)
{
    if (!m_item)
        return;
    setAttributeAt(QStringLiteral("cam/event"), QStringLiteral("use_alert"), checked ? QStringLiteral("1")
                                                                                    : QStringLiteral("0"));
    if (m_alertEdit)
        m_alertEdit->setEnabled(checked);
}

// Goes through the text field, whose handler stores the value and hands it back to the editor. Six
// digits are kept, so 123.456789 becomes "123.457". Should the editor report that value again, the
// text is unchanged, no signal follows and the exchange ends.
void PropertiesDockWidget::sltDirChangeByView(const qreal direction)
{
    if (m_directionEdit)
        m_directionEdit->setText(QString::number(direction, 'g', 6));
}

void PropertiesDockWidget::sltAngleChangeByView(const qreal angle)
{
    if (m_angleEdit)
        m_angleEdit->setText(QString::number(angle, 'g', 6));
}

// Turning the preference off greys the row out and removes the tick; turning it on reads the
// working item's own setting back.
void PropertiesDockWidget::sltPreferenceChange()
{
    const bool on = m_config && m_config->m_preference.event_alert;
    if (on && !m_item) {
        m_alertRow->setEnabled(true);
        return;
    }
    fillEventAlert();
}
