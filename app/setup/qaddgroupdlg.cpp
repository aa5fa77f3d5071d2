/*
 * Collects the parent and the name for a device group, either a new one or an existing one being
 * modified. After construction, setGroups fills the parent list and the group record. It then runs
 * slotGroupSelectChanged, which also runs on each later combo change and reloads two device maps
 * through the callback. OK writes the name into the group record, sets the accepted flag and
 * closes; the outcome stays in the members.
 */
#include "qaddgroupdlg.h"

#include "setupcontext.h"
#include "setupwidgets.h"

#include <skin/skinentry.h>
#include <widgets/colormessagebox.h>
#include <widgets/textcolorbutton.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivoralineedit.h>
#include <widgets/panelseams.h>
#include <widgets/widgetfactory.h>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QUuid>

QAddGroupDlg::QAddGroupDlg(QWidget *parent, QAddGroupCallback *callback, bool modify)
    : SetupDialogFrame(parent, Qt::WindowFlags(), modify ? tr("Modify Group") : tr("Add Group")),
      m_callback(callback), m_modify(modify)
{
    // Each early return leaves a dialog without its form, so the later methods test m_combo and
    // m_nameEdit before using them.
    if (!isFramed())
        return;
    m_combo = createComboBox(0, 0, this);
    m_nameEdit = createLineEdit(4, QString(), this);
    if (!m_combo || !m_nameEdit)
        return;
    m_combo->setFixedSize(305, 34);
    // An existing group cannot be moved to another parent here: its parent is shown but the combo
    // is locked.
    m_combo->setEnabled(!modify);
    m_nameEdit->setFixedSize(305, 34);
    QVBoxLayout *body = bodyLayout();
    auto *form = new QVBoxLayout;
    form->setContentsMargins(20, 0, 20, 0);
    form->setSpacing(8);
    form->addLayout(formRow(setupui::label(tr("Group"), m_skin, 19, 8, this), m_combo));
    form->addLayout(formRow(setupui::label(tr("Name"), m_skin, 19, 8, this), m_nameEdit));
    body->addLayout(form);
    body->addStretch(1);
    QHBoxLayout *buttons = nullptr;
    QWidget *bar = buttonBar(&buttons);
    buttons->setContentsMargins(20, 8, 20, 8);
    QAbstractButton *ok = setupui::textButton(tr("OK"), m_skin, this);
    QAbstractButton *cancel = setupui::textButton(tr("Cancel"), m_skin, this);
    buttons->addWidget(ok);
    buttons->addSpacing(8);
    buttons->addWidget(cancel);
    body->addWidget(bar);
    connect(ok, &QAbstractButton::clicked, this, &QAddGroupDlg::slotOkButton);
    connect(cancel, &QAbstractButton::clicked, this, &QAddGroupDlg::slotCancelButton);
    connect(m_combo, &QIvoraCombobox::itemChange, this, &QAddGroupDlg::slotGroupSelectChanged);
    setFixedSize(m_skin->get_coordinate_size(46), m_skin->get_coordinate_size(47));
}

QAddGroupDlg::~QAddGroupDlg() = default;

void QAddGroupDlg::setGroups(const QList<TySpDeviceGroupInfo> &groups, const QString &parentKey,
                             const QString &groupKey)
{
    if (!m_parent)
        m_parent.reset(new DEVICE_GROUP_INFO);
    if (!m_group)
        m_group.reset(new DEVICE_GROUP_INFO);
    // The root choice gets only a name and always takes index 0. A parentKey that is empty or
    // matches no listed group therefore ends up showing "Root Group".
    TySpDeviceGroupInfo root(new DEVICE_GROUP_INFO);
    root->device_group_name = tr("Root Group");
    QList<TySpDeviceGroupInfo> choices{root};
    int current = 0;
    for (const TySpDeviceGroupInfo &g : groups) {
        if (!g)
            continue;
        // This entry is recognised by its translated name. It is not offered as a parent; its key
        // is kept because slotGroupSelectChanged asks for the full device list with it.
        if (g->device_group_name == tr("All Group")) {
            m_allGroupKey = g->group_key;
            continue;
        }
        choices << g;
        if (!parentKey.isEmpty() && g->group_key == parentKey) {
            // The group was appended just above, so its index is the new size less one: the first
            // group kept after the root makes the size 2 and the index 1.
            current = choices.size() - 1;
            m_parent->unique_key = g->unique_key;
            m_parent->group_key = g->group_key;
            m_parent->device_group_name = g->device_group_name;
        }
        if (!groupKey.isEmpty() && g->group_key == groupKey) {
            if (m_modify && m_nameEdit)
                m_nameEdit->setText(g->device_group_name);
            // The fields are copied rather than the listed record shared, so the name that OK
            // writes into m_group later does not change the caller's list.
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
        m_parent = choices.at(current);
    }
    // Called directly so that the device maps are loaded even without a combo, or when setting the
    // index changed nothing and no itemChange came.
    slotGroupSelectChanged();
}

void QAddGroupDlg::addSelectedDevice(const TySpDeviceInfo &device)
{
    if (!device)
        return;
    // The comparison is between pointers: the same record is taken once, while two records
    // describing one device would both be added.
    for (const TySpDeviceInfo &d : qAsConst(m_selected))
        if (d == device)
            return;
    // Takes the lowest free key, filling gaps: with 0, 1 and 3 in use the device gets 2.
    int key = 0;
    while (m_selected.contains(key))
        ++key;
    m_selected.insert(key, device);
}

void QAddGroupDlg::slotGroupSelectChanged()
{
    if (m_combo && m_combo->currentItemData())
        m_parent = m_combo->currentItemData()->userData.value<TySpDeviceGroupInfo>();
    // Both maps are emptied before the callback is tested, so devices added through
    // addSelectedDevice do not outlast a group change, and without a callback both maps stay
    // empty.
    m_selected.clear();
    m_allDevices.clear();
    if (!m_callback)
        return;
    m_callback->getGroupDeviceList(m_allGroupKey, &m_allDevices);
    // Only a group being modified has members to load; a new one starts with no selected device.
    if (m_modify && m_group && !m_group->group_key.isEmpty())
        m_callback->getGroupDeviceList(m_group->group_key, &m_selected);
}

void QAddGroupDlg::slotOkButton()
{
    const QString name = m_nameEdit ? m_nameEdit->text() : QString();
    // A missing edit field counts as an empty name too. The dialog stays open after the message so
    // the user can go on typing.
    if (name.isEmpty()) {
        ORVALITEV2::seams::messageBox(this, QColorMessageBox::KindQuestion, QString(),
                                      tr("Please enter the group name."), QColorMessageBox::Done);
        return;
    }
    // The combo is read again so that m_parent matches the entry shown at the moment of OK,
    // whatever signals came before.
    if (m_combo && m_combo->currentItemData())
        m_parent = m_combo->currentItemData()->userData.value<TySpDeviceGroupInfo>();
    if (!m_group)
        m_group.reset(new DEVICE_GROUP_INFO);
    // Only a new group gets a fresh key. A modified one keeps the key setGroups copied, which
    // still identifies the existing group.
    if (!m_modify)
        m_group->group_key = QUuid::createUuid().toString();
    m_group->device_group_name = name;
    m_accepted = true;
    accept();
}

void QAddGroupDlg::slotCancelButton()
{
    m_accepted = false;
    reject();
}
