/*
 * Two forms are built here: one asks for a new item group's name and colour, the other picks one
 * of the map's groups and its colour. The second can open the first; the new group is then created
 * through the commander and comes back by the commander's signal, upon which the rows are refilled
 * and the new one chosen. Nothing is written to the configuration until OK in the second form,
 * which stores a changed copy of the group and then announces it. The commander is held by a
 * guarded pointer and checked before use, as it may go away while the form is open.
 */
#include "mapitemdialogs.h"

#include "mapcolors.h"
#include "mapcommander.h"

#include <config/globalconfig.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivoralabel.h>
#include <widgets/ivoralineedit.h>
#include <widgets/panelseams.h>
#include <widgets/widgetfactory.h>

#include <QGridLayout>

namespace {

// Skin colour and font are both optional: without a defined colour the text is white, and without
// the font the label keeps its own.
QIvoraLabel *formLabel(const QString &text, QWidget *parent, GUI_SKIN::CSkinEntry *skin)
{
    auto *label = new QIvoraLabel(text, parent, 1);
    const QColor *c = skin ? skin->get_define_color(GUI_SKIN::kColorText) : nullptr;
    label->setTextColor(c ? *c : QColor(Qt::white));
    if (skin && skin->get_font(GUI_SKIN::kFontSetupCell))
        label->setTextFont(skin->get_font(GUI_SKIN::kFontSetupCell));
    label->setFixedHeight(28);
    label->setMinimumWidth(68);
    return label;
}

} // namespace

// Rows go in by the order of mapNamedColors(), and sltcbGroupItemChange() uses an index into that
// list as a row number. Adding a row of another kind, or sorting, would make it choose the wrong
// colour.
void fillMapColorCombo(QIvoraCombobox *combo)
{
    if (!combo)
        return;
    combo->clear();
    for (const auto &named : mapNamedColors()) {
        auto *row = new QIvoraComboboxItem(QIvoraComboboxItem::Color);
        row->text = named.first;
        row->color = named.second;
        row->userData = named.second;
        combo->insertItemData(row);
    }
    combo->setCurrentIndex(0);
}

QColor mapComboColor(const QIvoraCombobox *combo)
{
    const QIvoraComboboxItem *row = combo ? combo->currentItemData() : nullptr;
    return row ? row->color : QColor();
}

// ---- "Add Item Group"

AddMapItemGroupDialog::AddMapItemGroupDialog(QWidget *parent)
    : UI::QStandardDialog(parent, tr("Add Item Group"), Dismissal::Reject)
{
    // Called from this constructor and not left to the base one, since a virtual call made while
    // the base is being constructed would not reach initBody() of this class.
    assemble();
}

void AddMapItemGroupDialog::initBody()
{
    m_bodyLayout->setVerticalSpacing(6);
    m_bodyLayout->setHorizontalSpacing(8);
    m_bodyLayout->addWidget(formLabel(tr("Group Name"), m_bodyWidget, m_skinObject), 0, 0);
    m_nameEdit = createLineEdit(0, QString(), m_bodyWidget);
    m_nameEdit->setFixedHeight(28);
    m_bodyLayout->addWidget(m_nameEdit, 0, 1);
    m_bodyLayout->addWidget(formLabel(tr("Group Color"), m_bodyWidget, m_skinObject), 1, 0);
    m_colorCombo = createComboBox(4, 2, m_bodyWidget);
    if (m_colorCombo) {
        m_colorCombo->setFixedSize(206, 28);
        fillMapColorCombo(m_colorCombo);
        m_bodyLayout->addWidget(m_colorCombo, 1, 1);
    }
}

// An empty name shows the message and leaves the form open for another try. Otherwise the signal
// goes out before done(1), so directly connected receivers have run by the time the form closes.
void AddMapItemGroupDialog::slotClickedBtnOk()
{
    const QString name = m_nameEdit->text();
    if (name.isEmpty()) {
        ORVALITEV2::seams::messageBox(this, 2, QString(), tr("Please insert group name"), 2);
        return;
    }
    emit sigCreateMapItemGroup(name, mapComboColor(m_colorCombo));
    done(1);
}

// ---- "Set Item Group"

SetMapItemGroupDialog::SetMapItemGroupDialog(MapCommander *commander, QWidget *parent)
    : UI::QStandardDialog(parent, tr("Set Item Group"), Dismissal::Reject), m_commander(commander)
{
    // The order matters: assemble() has to provide the combos before fill() puts rows in them, as
    // fill() gives up when the group combo is missing.
    assemble();
    if (commander)
        connect(commander, &MapCommander::sigCreateMapItemGroup, this,
                &SetMapItemGroupDialog::sltCreateMapItemGroupFromCommander);
    fill();
}

void SetMapItemGroupDialog::initBody()
{
    m_bodyLayout->setVerticalSpacing(6);
    m_bodyLayout->setHorizontalSpacing(8);
    m_bodyLayout->addWidget(formLabel(tr("Group Name"), m_bodyWidget, m_skinObject), 0, 0);
    m_groupCombo = createComboBox(4, 2, m_bodyWidget);
    if (m_groupCombo) {
        m_groupCombo->setFixedSize(206, 28);
        m_bodyLayout->addWidget(m_groupCombo, 0, 1);
        connect(m_groupCombo, &QIvoraCombobox::itemChange, this, &SetMapItemGroupDialog::sltcbGroupItemChange);
    }
    m_groupAdd = createButton(8, 22, 22, QString(), 22, kImageButton, m_bodyWidget);
    if (m_groupAdd) {
        m_groupAdd->setObjectName(QStringLiteral("Group Add"));
        m_groupAdd->setToolTip(tr("Group Add"), 3000);
        m_bodyLayout->addWidget(m_groupAdd, 0, 2);
        connect(m_groupAdd, &QAbstractButton::clicked, this, &SetMapItemGroupDialog::sltClickedGroupAdd);
    }
    m_bodyLayout->addWidget(formLabel(tr("Group Color"), m_bodyWidget, m_skinObject), 1, 0);
    m_colorCombo = createComboBox(4, 2, m_bodyWidget);
    if (m_colorCombo) {
        m_colorCombo->setFixedSize(206, 28);
        // Spans columns 1 and 2, so the colour row reaches under both the group combo and the add
        // button.
        m_bodyLayout->addWidget(m_colorCombo, 1, 1, 1, 2);
    }
}

// Rebuilds both combos from the commander's current map. Row 0 is "None" with an empty key, and
// keys the configuration does not know are skipped: three keys with one unknown give three rows,
// "None" and two groups. Row numbers therefore do not match positions in _item_group_keys, and a
// group has to be found by its row's key.
void SetMapItemGroupDialog::fill()
{
    const tySpMap map = m_commander ? m_commander->getMap() : tySpMap();
    if (!map || !m_groupCombo)
        return;
    const QGlobalConfig *hub = m_commander->config();
    m_groupCombo->clear();
    m_groupCombo->addItem(QIvoraComboboxItem::Text, tr("None"), QString());
    for (const QString &key : QStringList(map->_item_group_keys))
        if (const tySpMapItemGroup group = hub ? hub->getMapItemGroup(key) : tySpMapItemGroup())
            m_groupCombo->addItem(QIvoraComboboxItem::Text, group->_name, group->_key);
    m_groupCombo->setCurrentIndex(0);
    fillMapColorCombo(m_colorCombo);
}

QString SetMapItemGroupDialog::selectedGroupKey() const
{
    const QIvoraComboboxItem *row = m_groupCombo ? m_groupCombo->currentItemData() : nullptr;
    return row ? row->userData.toString() : QString();
}

// Tries the rows one by one by making each current and reading its key back through
// selectedGroupKey(). When none matches, the choice ends on row 0 and not on the row that was
// current before.
bool SetMapItemGroupDialog::selectGroup(const QString &key)
{
    if (!m_groupCombo)
        return false;
    const QList<QIvoraDroplistItem *> rows = m_groupCombo->items();
    for (int i = 0; i < rows.size(); ++i) {
        m_groupCombo->setCurrentIndex(i);
        if (selectedGroupKey() == key) {
            // Called directly so that the colour follows the group without relying on the combo to
            // emit itemChange for a change made in code.
            sltcbGroupItemChange();
            return true;
        }
    }
    m_groupCombo->setCurrentIndex(0);
    return false;
}

// Moves the colour combo to the chosen group's stored colour. The "None" row has an empty key,
// finds no group and leaves the colour alone.
void SetMapItemGroupDialog::sltcbGroupItemChange()
{
    const QString key = selectedGroupKey();
    const QGlobalConfig *hub = m_commander ? m_commander->config() : nullptr;
    const tySpMapItemGroup group = key.isEmpty() || !hub ? tySpMapItemGroup() : hub->getMapItemGroup(key);
    if (!group || !m_colorCombo)
        return;
    const auto colors = mapNamedColors();
    // Compares whole ARGB values, so the alpha has to agree as well as the colour.
    for (int i = 0; i < colors.size(); ++i)
        if (colors[i].second.rgba() == group->_rgba) {
            m_colorCombo->setCurrentIndex(i);
            return;
        }
}

void SetMapItemGroupDialog::sltClickedGroupAdd()
{
    // Lives on the stack, so it must stay modal: its signal is handled while runModal() is still
    // running.
    AddMapItemGroupDialog add(this);
    connect(&add, &AddMapItemGroupDialog::sigCreateMapItemGroup, this,
            &SetMapItemGroupDialog::sltCreateMapItemGroup);
    ORVALITEV2::seams::runModal(&add);
}

void SetMapItemGroupDialog::sltCreateMapItemGroup(const QString name, const QColor color)
{
    if (m_commander)
        m_commander->createMapItemGroup(name, color);
}

void SetMapItemGroupDialog::sltCreateMapItemGroupFromCommander(const tySpMapItemGroup &spMapItemGroup)
{
    if (!spMapItemGroup)
        return;
    // Refilling resets the choice to "None" and the first colour, so the new group can only be
    // selected afterwards.
    fill();
    selectGroup(spMapItemGroup->_key);
}

// Looks the group up again at this moment, so "None" and a group that has since gone both end in
// the message with the form still open.
void SetMapItemGroupDialog::slotClickedBtnOk()
{
    const QString key = selectedGroupKey();
    QGlobalConfig *hub = m_commander ? m_commander->config() : nullptr;
    const tySpMapItemGroup stored = key.isEmpty() || !hub ? tySpMapItemGroup() : hub->getMapItemGroup(key);
    if (!stored) {
        ORVALITEV2::seams::messageBox(this, 2, QString(), tr("Please select group"), 2);
        return;
    }
    // The colour is set on a copy, leaving the shared stored record untouched until the upsert.
    // The signal follows the upsert, so a receiver that reads the configuration finds the new
    // colour.
    tySpMapItemGroup group(new st_map_item_group(*stored));
    group->_rgba = mapComboColor(m_colorCombo).rgba();
    hub->upsertMapItemGroup(group, true);
    emit sigSetMapItemGroup(group);
    done(1);
}
