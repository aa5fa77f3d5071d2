/*
 * Builds the add or modify dialog for a device group and keeps two views of its members in step: a
 * map of chosen devices and the table that shows them. The constructor lays out the widgets, then
 * setGroups fills the parent choice and ends by loading both device lists through the opener's
 * callback. Ticking rows adds to or removes from the map and its table together. OK stores the
 * name and parent and raises the accepted flag; nothing is saved here, so the opener must check
 * that flag before it uses the results.
 */
#include "qaddgroupdlg.h"

#include "devicespagelog.h"

#include <setup/framework/setupcontext.h>
#include <setup/framework/setupwidgets.h>
#include <setup/tables/qcmnsetuptblview.h>

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colormessagebox.h>
#include <widgets/textcolorbutton.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivoralineedit.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivorasearch.h>
#include <widgets/kitstates.h>
#include <widgets/panelseams.h>
#include <widgets/widgetfactory.h>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QUuid>

namespace {

// Passing this many channels in one group is warned of.
constexpr int kPanelChannels = 64;

// The fixed width keeps the captions of different rows aligned, while the expanding height lets
// the text fill the height of its row.
QLabel *captionLabel(const QString &text, GUI_SKIN::CSkinEntry *skin, int fontId, int width, QWidget *parent)
{
    QLabel *out = setupui::paletteLabel(text, skin, fontId, width, parent);
    out->setContentsMargins(0, 0, 0, 0);
    out->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return out;
}

// Lays out one line with 20 pixel side margins. The second widget may be null, as for the hint
// line under the tables; the closing stretch keeps the content to the left.
QHBoxLayout *row(int spacingAfterFirst, QWidget *first, QWidget *second)
{
    auto *out = new QHBoxLayout;
    out->setContentsMargins(20, 0, 20, 0);
    out->setSpacing(0);
    out->addWidget(first);
    out->addSpacing(spacingAfterFirst);
    if (second)
        out->addWidget(second);
    out->addStretch(1);
    return out;
}

} // namespace

// A failed step returns early and leaves the later widgets null. The object stays usable as a data
// holder, which is why the other methods test the widget pointers before using them.
QAddGroupDlg::QAddGroupDlg(QWidget *parent, QAddGroupCallback *callback, bool modify)
    : SetupDialogFrame(parent, Qt::WindowFlags(), modify ? tr("Modify Group") : tr("Add Group")),
      m_callback(callback), m_modify(modify)
{
    if (!isFramed())
        return;
    // The skin entries are tested before any input widget is created, so a skin that lacks one
    // yields an empty frame and not a half-filled form.
    const GUI_SKIN::TEXT_BUTTON *editInfo = m_skin->get_text_button_info(GUI_SKIN::kTextButtonEdit);
    if (!m_skin->get_text_button_info(GUI_SKIN::kTextButtonPlain)
        || !m_skin->get_text_button_info(GUI_SKIN::kTextButtonCombo) || !editInfo
        || !(editInfo->flags & GUI_SKIN::SKIN_FLAG_COLOR_SET))
        return;
    m_combo = createComboBox(0, 0, this);
    m_nameEdit = createLineEdit(4, QString(), this);
    if (!m_combo || !m_nameEdit)
        return;
    m_combo->setFixedSize(305, 34);
    // The parent can be chosen only while adding; a group being modified keeps the parent that
    // setGroups preselects.
    m_combo->setEnabled(!modify);
    m_nameEdit->setFixedSize(305, 34);
    m_nameEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QVBoxLayout *body = bodyLayout();
    body->addLayout(row(16, captionLabel(tr("Group"), m_skin, GUI_SKIN::kFontSmall, 45, this), m_combo));
    body->addSpacing(8);
    body->addLayout(row(16, captionLabel(tr("Name"), m_skin, GUI_SKIN::kFontSmall, 45, this), m_nameEdit));
    body->addSpacing(17);
    if (!buildTables())
        return;
    body->addStretch(1);

    QHBoxLayout *buttons = nullptr;
    QWidget *bar = buttonBar(&buttons);
    buttons->setContentsMargins(20, 8, 20, 8);
    QIvoraButton *ok = createButton(1, 134, 34, tr("OK"), GUI_SKIN::kButtonPopup, kImageButton, bar);
    QIvoraButton *cancel = createButton(1, 134, 34, tr("Cancel"), GUI_SKIN::kButtonPopup, kImageButton, bar);
    if (!ok || !cancel)
        return;
    // The skin font is optional: without it the buttons keep their own font and the dialog still
    // works.
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontSmall)) {
        ok->setFont(*font);
        cancel->setFont(*font);
    }
    buttons->addWidget(ok);
    buttons->addSpacing(8);
    buttons->addWidget(cancel);
    body->addWidget(bar);
    connect(ok, &QAbstractButton::clicked, this, &QAddGroupDlg::slotOkButton);
    connect(cancel, &QAbstractButton::clicked, this, &QAddGroupDlg::slotCancelButton);
    connect(m_combo, &QIvoraCombobox::itemChange, this, &QAddGroupDlg::slotGroupSelectChanged);
    // With the size fixed here, separatorRows can work from height().
    setFixedSize(m_skin->get_coordinate_size(GUI_SKIN::kSizeAddGroupWidth),
                 m_skin->get_coordinate_size(GUI_SKIN::kSizeAddGroupHeight));
}

// Returns false before any table is created when the search box or the arrow's normal image is
// missing; that image is required because it sets the size of the arrow.
bool QAddGroupDlg::buildTables()
{
    m_search = createSearchWidget(1, tr("Search"), this);
    GUI_SKIN::BUTTONIMG *arrow = m_skin->get_button_image(GUI_SKIN::kButtonListToList);
    if (!m_search || !arrow || !arrow->normal)
        return false;
    m_search->setFixedSize(277, 34);
    QVBoxLayout *body = bodyLayout();
    body->addLayout(
        row(50, m_search, captionLabel(tr("Selected device list"), m_skin, GUI_SKIN::kFontSmall, 277, this)));
    body->addSpacing(8);

    // The owner stays null when the dialog has no setup context, and the tables are built all the
    // same.
    OvContainer *owner = m_context ? m_context->owner : nullptr;
    m_deviceTable = new QCmnSetupTblView(this, owner, true);
    m_selectedTable = new QCmnSetupTblView(this, owner, false);
    const QColor *c11 = m_skin->get_define_color(GUI_SKIN::kColorDeep);
    const QColor *c2 = m_skin->get_define_color(GUI_SKIN::kColorSelection);
    for (QCmnSetupTblView *table : {m_deviceTable, m_selectedTable}) {
        table->setFixedHeight(306);
        table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Row colours are set only if the skin defines both; otherwise the tables keep their
        // defaults.
        if (c11 && c2)
            table->setRowColors(*c11, *c2, *c2, *c2);
    }
    // The arrow between the lists is a picture only: it is disabled and has no handler, since
    // devices move by being ticked.
    auto *middle = new UI::QTextColorButton(this, 4, QString());
    middle->setStatePixmaps(arrow->normal, arrow->hover, arrow->pressed, arrow->disabled, arrow->fifth);
    middle->setFixedSize(arrow->normal->size());
    if (const QColor *c = m_skin->get_define_color(GUI_SKIN::kColorPanel))
        middle->setTextColors(*c, *c, *c, *c, *c);
    middle->setEnabled(false);
    auto *lists = new QHBoxLayout;
    lists->setContentsMargins(20, 0, 20, 0);
    lists->setSpacing(0);
    lists->addWidget(m_deviceTable);
    lists->addSpacing(12);
    lists->addWidget(middle);
    lists->addSpacing(12);
    lists->addWidget(m_selectedTable);
    body->addLayout(lists);
    body->addSpacing(40);
    body->addLayout(
        row(0,
            captionLabel(tr("Please select the device you want to add to the group"), m_skin,
                         GUI_SKIN::kFontBody, 470, this),
            nullptr));
    body->addSpacing(21);

    // Connected by signature strings, so Qt checks the pair at run time. Renaming either function
    // would still compile but stop the search, with just a runtime warning.
    connect(m_search, SIGNAL(sigTextChanged(QString)), m_deviceTable, SLOT(slotKeyboardSearch(QString)));
    connect(m_deviceTable, &QCmnSetupTblView::selectionAll, this, &QAddGroupDlg::slotCheckAllRow);
    return true;
}

QList<int> QAddGroupDlg::separatorRows() const
{
    // The second line follows the dialog's height, one button bar above the bottom edge.
    return {132, height() - kButtonBarHeight};
}

QAddGroupDlg::~QAddGroupDlg() = default;

// Prepares the parent choices and the edited group, then loads the device lists. Null groups are
// skipped, and a parent key that is empty or matches nothing leaves the root entry selected.
void QAddGroupDlg::setGroups(const QList<TySpDeviceGroupInfo> &groups, const QString &parentKey,
                             const QString &groupKey)
{
    if (!m_parent)
        m_parent.reset(new DEVICE_GROUP_INFO);
    if (!m_group)
        m_group.reset(new DEVICE_GROUP_INFO);
    TySpDeviceGroupInfo root(new DEVICE_GROUP_INFO);
    root->device_group_name = tr("Root Group");
    QList<TySpDeviceGroupInfo> choices{root};
    int current = 0;
    for (const TySpDeviceGroupInfo &g : groups) {
        if (!g)
            continue;
        // The group holding all devices is recognised by its translated name. It cannot be a
        // parent, but its key is kept because slotGroupSelectChanged reads the left table through
        // it.
        if (g->device_group_name == tr("All Group")) {
            m_allGroupKey = g->group_key;
            continue;
        }
        choices << g;
        if (!parentKey.isEmpty() && g->group_key == parentKey) {
            // The index counts choices and not groups, because the root entry is added and the All
            // Group left out. With groups All, A, B and parent B the choices are Root, A, B and
            // current becomes 2.
            current = choices.size() - 1;
            m_parent->unique_key = g->unique_key;
            m_parent->group_key = g->group_key;
            m_parent->device_group_name = g->device_group_name;
        }
        if (!groupKey.isEmpty() && g->group_key == groupKey) {
            if (m_modify && m_nameEdit)
                m_nameEdit->setText(g->device_group_name);
            // The fields are copied into the dialog's own record, so the new name that OK writes
            // does not alter the caller's group.
            m_group->unique_key = g->unique_key;
            m_group->group_key = g->group_key;
            m_group->device_group_name = g->device_group_name;
        }
    }
    if (m_combo) {
        for (const TySpDeviceGroupInfo &g : qAsConst(choices))
            m_combo->addItem(QIvoraComboboxItem::Text, g->device_group_name, QVariant::fromValue(g));
        m_combo->setCurrentIndex(current);
    } else if (current > 0) {
        // Without a combo box there is no item to read the parent from later, so it is taken from
        // the list here.
        m_parent = choices.at(current);
    }
    // Called directly so that the lists are loaded even when filling the combo box reports no
    // change.
    slotGroupSelectChanged();
}

int QAddGroupDlg::channelCount(const TySpDeviceInfo &device)
{
    if (!device)
        return 0;
    // A non-zero parent index marks a channel. A recorder with 16 child records therefore counts
    // 16, and one of its channels counts 1.
    return device->GetParentDeviceIndex() != 0 ? 1 : device->GetChildCount();
}

void QAddGroupDlg::addSelectedDevice(const TySpDeviceInfo &device)
{
    if (!device)
        return;
    // The same record is not entered twice; the test compares the shared pointers, not the
    // identifiers.
    for (const TySpDeviceInfo &d : qAsConst(m_selected))
        if (d == device)
            return;
    int total = 0;
    for (const TySpDeviceInfo &d : qAsConst(m_selected))
        total += channelCount(d);
    // Warns only on the step that crosses the limit, and adds the device regardless. From 60
    // channels, adding 4 gives 64 and is silent; adding 8 gives 68 and warns; a further device on
    // top of 68 is silent again.
    if (total <= kPanelChannels && total + channelCount(device) > kPanelChannels)
        ORVALITEV2::seams::messageBox(this, QColorMessageBox::KindQuestion, QString(), tr("Panel MAX.CH Over"),
                                      QColorMessageBox::Done);
    int key = 0;
    // Takes the first gap left by a removal: with keys 0, 1 and 3 in use the new device gets 2.
    while (m_selected.contains(key))
        ++key;
    m_selected.insert(key, device);
    if (m_selectedTable)
        m_selectedTable->addRecord(-1, device);
}

void QAddGroupDlg::removeSelectedDevice(const TySpDeviceInfo &device)
{
    if (!device)
        return;
    for (auto it = m_selected.begin(); it != m_selected.end(); ++it) {
        if (it.value() && it.value()->GetUuid() == device->GetUuid()) {
            // The match is by identifier, so the stored record may be another object than the
            // argument. It is copied before the erase, which invalidates the iterator, because the
            // table is asked to remove the stored one.
            const TySpDeviceInfo member = it.value();
            m_selected.erase(it);
            if (m_selectedTable)
                m_selectedTable->removeRecord(member);
            return;
        }
    }
}

void QAddGroupDlg::slotGroupSelectChanged()
{
    // The combo box item carries the group record itself, so the chosen parent needs no lookup by
    // name or key.
    if (m_combo && m_combo->currentItemData())
        m_parent = m_combo->currentItemData()->userData.value<TySpDeviceGroupInfo>();
    // Maps and tables are emptied together, before the callback test, so a dialog without a
    // callback shows no devices. While adding, a change of parent therefore also drops the devices
    // chosen so far.
    m_selected.clear();
    m_allDevices.clear();
    if (m_deviceTable)
        m_deviceTable->clearRows();
    if (m_selectedTable)
        m_selectedTable->clearRows();
    if (!m_callback)
        return;
    m_callback->getGroupDeviceList(m_allGroupKey, &m_allDevices);
    if (m_deviceTable)
        for (const TySpDeviceInfo &d : qAsConst(m_allDevices))
            m_deviceTable->addRecord(-1, d);
    // Members are loaded only for a modified group with a key. They go straight into the map,
    // bypassing addSelectedDevice, so opening a large group raises no warning. The left table must
    // be filled by now, or there would be no rows to tick.
    if (m_modify && m_group && !m_group->group_key.isEmpty()) {
        m_callback->getGroupDeviceList(m_group->group_key, &m_selected);
        for (const TySpDeviceInfo &d : qAsConst(m_selected)) {
            if (m_selectedTable)
                m_selectedTable->addRecord(-1, d);
            if (m_deviceTable)
                m_deviceTable->setRecordChecked(d, true);
        }
    }
}

void QAddGroupDlg::slotSearchEditButton() {}

void QAddGroupDlg::slotCheckClicked(int row, bool checked)
{
    if (!m_deviceTable)
        return;
    // Both branches ignore a null record, so a row without a device changes nothing.
    const TySpDeviceInfo device = m_deviceTable->deviceAt(row);
    if (checked)
        addSelectedDevice(device);
    else
        removeSelectedDevice(device);
}

// Works as a toggle: if any row is unticked, the missing devices are added and everything is
// ticked; only when all are ticked are they removed. With 5 rows of which 2 are unticked, the
// first call adds 2 devices and the next removes all 5.
void QAddGroupDlg::slotCheckAllRow()
{
    qCDebug(lcSetupDevices) << "check all";
    if (!m_deviceTable)
        return;
    QList<int> unticked;
    for (int r = 0; r < m_deviceTable->rowCount(); ++r)
        if (!m_deviceTable->isRowChecked(r))
            unticked << r;
    if (!unticked.isEmpty()) {
        for (int r : qAsConst(unticked))
            addSelectedDevice(m_deviceTable->listModel()->deviceOf(m_deviceTable->listModel()->index(r, 0)));
        m_deviceTable->setAllChecked(true);
        return;
    }
    for (int r = 0; r < m_deviceTable->rowCount(); ++r)
        removeSelectedDevice(m_deviceTable->listModel()->deviceOf(m_deviceTable->listModel()->index(r, 0)));
    m_deviceTable->setAllChecked(false);
}

void QAddGroupDlg::slotOkButton()
{
    const QString name = m_nameEdit ? m_nameEdit->text() : QString();
    // An empty name keeps the dialog open, with neither the flag nor the group record changed.
    if (name.isEmpty()) {
        ORVALITEV2::seams::messageBox(this, QColorMessageBox::KindQuestion, QString(),
                                      tr("Please enter the group name."), QColorMessageBox::Done);
        return;
    }
    if (m_combo && m_combo->currentItemData())
        m_parent = m_combo->currentItemData()->userData.value<TySpDeviceGroupInfo>();
    if (!m_group)
        m_group.reset(new DEVICE_GROUP_INFO);
    // Only a new group gets a fresh key; a modified one keeps its own, by which the opener can
    // find the stored group.
    if (!m_modify)
        m_group->group_key = QUuid::createUuid().toString();
    m_group->device_group_name = name;
    // Set before accept() so that the flag is already right for whatever reacts to the dialog
    // finishing.
    m_accepted = true;
    accept();
}

void QAddGroupDlg::slotCancelButton()
{
    // The group, parent and device maps are left as they are on cancel, so only the flag tells the
    // opener to discard them.
    m_accepted = false;
    reject();
}
