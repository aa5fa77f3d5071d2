/*
 * Provides two forms: name and level for a user group, and group, name, login ID and password for
 * a user. A setter keeps the record and the lists to compare with, and fills the fields. saveData
 * checks the fields first and writes to the record only when they pass; a refused entry leaves the
 * record as it was, puts the message in m_text and returns -2. Changes of level or group are also
 * signalled at once, before any save. The constructors stop early when a skin entry is missing, so
 * later methods test the widgets for null.
 */
#include "qusernamedlg.h"

#include <setup/framework/setupcontext.h>
#include <setup/framework/setupwidgets.h>

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ovcontainer.h>
#include <widgets/colorcombobox.h>
#include <widgets/colorlineedit.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivoralineedit.h>
#include <widgets/kitstates.h>
#include <widgets/topcolumn.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// Mode 0 has no name here because the group form treats any mode other than ModeModifyGroup as
// adding.
enum { ModeModifyGroup = 1, ModeAddUser = 2, ModeModifyUser = 3 };

// Accepts null, so the result of a skin lookup can be passed in directly.
bool hasColourSet(const GUI_SKIN::TEXT_BUTTON *info)
{
    return info && (info->flags & GUI_SKIN::SKIN_FLAG_COLOR_SET);
}

// A row of label, 16 pixels and field, followed by a 12-pixel gap.
void addRow(QVBoxLayout *box, QWidget *label, QWidget *field)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setAlignment(Qt::AlignLeft);
    row->setSpacing(0);
    row->addWidget(label);
    row->addSpacing(16);
    row->addWidget(field);
    box->addLayout(row);
    box->addSpacing(12);
}

QVBoxLayout *pageBox(QWidget *page)
{
    return UI::topColumn(page, 20, 15, 20, 15);
}

void paintPage(QWidget *page, const QColor &background, const QPen &pen)
{
    QPainter painter(page);
    painter.fillRect(page->rect(), background);
    painter.setPen(pen);
    painter.drawLine(page->rect().topLeft(), page->rect().topRight());
}

// With WA_DeleteOnClose the page deletes itself once it is closed, so a pointer to it must not be
// used after that.
void makePageFlags(QDialog *page)
{
    page->setWindowFlags(page->windowFlags() | Qt::FramelessWindowHint);
    page->setAttribute(Qt::WA_TranslucentBackground, false);
    page->setAttribute(Qt::WA_DeleteOnClose, true);
}

} // namespace

QUserGroupNameDlg::QUserGroupNameDlg(QWidget *parent, Qt::WindowFlags flags) : QMenuDialog(parent, flags)
{
    makePageFlags(this);
    // Without a coloured edit entry the page gets no fields and no layout; m_name and m_level stay
    // null.
    if (!m_skin || !hasColourSet(m_skin->get_text_button_info(GUI_SKIN::kTextButtonEdit)))
        return;
    m_name = new QColorLineEdit(this);
    setupui::styleEdit(m_name, m_skin, GUI_SKIN::kTextButtonEdit, 305, 34);
    m_name->setEditButtonEnabled(true);

    const GUI_SKIN::TEXT_BUTTON *levelLook = m_skin->get_text_button_info(GUI_SKIN::kTextButtonCombo);
    // From here m_name exists while m_level may not. saveData then stores the name and leaves the
    // record's level alone.
    if (!levelLook)
        return;
    m_level = new UI::QColorComboBox(this, m_context->owner);
    if (hasColourSet(levelLook) && levelLook->buttonColors && levelLook->textColors) {
        const GUI_SKIN::BUTTONCOLOR &b = *levelLook->buttonColors;
        const GUI_SKIN::BUTTONCOLOR &t = *levelLook->textColors;
        m_level->setColors(b.normal, b.hover, b.pressed, b.fifth, b.disabled, b.normal);
        m_level->setListColors(t.normal, t.hover, t.pressed, t.fifth, t.disabled);
    }
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontUserLevel))
        m_level->setFont(*font);
    // A skin height of 0 or less falls back to 34, the height of the name field.
    m_level->setFixedSize(305, levelLook->height > 0 ? levelLook->height : 34);
    // The entry's data is the permission level. slotUserGroupChanged sends the entry's index while
    // saveData stores its data, so each entry must stand at the position equal to its level: 0
    // first, then 1.
    m_level->addItem(tr("Administrator"), 0);
    m_level->addItem(tr("User"), 1);
    connect(m_level, SIGNAL(activated(int)), this, SLOT(slotUserGroupChanged(int)));

    QLabel *nameLabel =
        setupui::label(tr("Name"), m_skin, GUI_SKIN::kFontStrongCaption, GUI_SKIN::kTextFieldCaption, this);
    QLabel *levelLabel =
        setupui::label(tr("Level"), m_skin, GUI_SKIN::kFontStrongCaption, GUI_SKIN::kTextFieldCaption, this);
    nameLabel->setFixedWidth(102);
    levelLabel->setFixedWidth(102);
    QVBoxLayout *box = pageBox(this);
    addRow(box, nameLabel, m_name);
    addRow(box, levelLabel, m_level);
}

int QUserGroupNameDlg::setUserGroupInfo(int mode, QList<TySpDeviceInfo> *, QList<TySpDeviceGroupInfo> *,
                                        QList<TySpFavoriteInfo> *, QList<TySpUserGroupInfo> *userGroups,
                                        TySpUserGroupInfo group)
{
    if (!group)
        return -1;
    m_editMode = mode;
    m_group = group;
    m_userGroups = userGroups;
    // An existing group shows its level but cannot change it, and its name is remembered so that
    // saveData can tell a rename from an unchanged name. A new group starts at the first entry,
    // Administrator.
    if (mode == ModeModifyGroup) {
        if (m_level)
            m_level->setEnabled(false);
        if (m_name)
            m_name->setText(group->user_group_name);
        m_startName = group->user_group_name;
        if (m_level) {
            // findData returns -1 for a level without an entry, such as 2; passing that on would
            // clear the selection.
            const int entry = m_level->findData(group->permission_level);
            if (entry >= 0)
                m_level->setCurrentIndex(entry);
        }
    } else if (m_level) {
        m_level->setCurrentIndex(0);
    }
    return 0;
}

int QUserGroupNameDlg::saveData()
{
    if (!m_group)
        return -1;
    // A missing name field reads as an empty name, so the save is refused rather than storing
    // nothing.
    const QString name = m_name ? m_name->text() : QString();
    QString refusal;
    if (name.isEmpty()) {
        refusal = tr("Empty name field.");
    } else if (!(m_editMode == ModeModifyGroup && name == m_startName) && m_userGroups) {
        // Reached for a new group or a changed name. An unchanged name skips the search, because
        // the group's own entry in the list would match it. The comparison is case-sensitive:
        // "staff" is accepted beside "Staff". Without a list no duplicate is looked for.
        for (const TySpUserGroupInfo &g : qAsConst(*m_userGroups))
            if (g && g->user_group_name == name) {
                refusal = tr("The user group name is already in use.");
                break;
            }
    }
    if (!refusal.isEmpty()) {
        m_text = refusal;
        return -2;
    }
    m_group->user_group_name = name;
    // With nothing selected currentData holds no level and would convert to 0, Administrator, so
    // the record keeps its own.
    if (m_level && m_level->currentIndex() >= 0)
        m_group->permission_level = m_level->currentData().toInt();
    return 0;
}

void QUserGroupNameDlg::slotUserGroupChanged(int index)
{
    // The index serves as the permission level, which works because the entries stand in level
    // order.
    emit signalChangePermissionLevel(index);
}

void QUserGroupNameDlg::paintEvent(QPaintEvent *)
{
    paintPage(this, m_backgroundColor, m_borderPen);
}

QUserNameDlg::QUserNameDlg(QWidget *parent, Qt::WindowFlags flags) : QMenuDialog(parent, flags)
{
    makePageFlags(this);
    if (!m_skin || !hasColourSet(m_skin->get_text_button_info(GUI_SKIN::kTextButtonEdit)))
        return;
    // Pointers to the members let one loop create and size all four fields while each result still
    // lands in its own member.
    QIvoraLineEdit **fields[] = {&m_name, &m_id, &m_password, &m_confirm};
    for (QIvoraLineEdit **field : fields) {
        *field = createLineEdit(4, QString(), this);
        if (*field)
            (*field)->setFixedSize(305, 34);
    }
    // The fields are used as a set from here on; if one is missing, the page gets no group box and
    // no layout.
    if (!m_name || !m_id || !m_password || !m_confirm)
        return;
    m_password->setEchoMode(QLineEdit::Password);
    m_confirm->setEchoMode(QLineEdit::Password);

    if (!m_skin->get_text_button_info(GUI_SKIN::kTextButtonCombo))
        return;
    m_groupBox = createComboBox(0, 0, this);
    if (!m_groupBox)
        return;
    m_groupBox->setFixedSize(305, 34);
    connect(m_groupBox, SIGNAL(itemChange()), this, SLOT(slotUserGroupChanged()));

    const QColor *labelColour = m_skin->get_define_color(GUI_SKIN::kColorText);
    auto label = [&](const QString &text) {
        QLabel *out = setupui::label(text, m_skin, GUI_SKIN::kFontSmall, -1, this);
        if (labelColour)
            UI::setRoleBrush(out, QPalette::WindowText, QBrush(*labelColour));
        out->setFixedWidth(94);
        return out;
    };
    QVBoxLayout *box = pageBox(this);
    addRow(box, label(tr("Group")), m_groupBox);
    addRow(box, label(tr("Name")), m_name);
    addRow(box, label(tr("Login ID")), m_id);
    addRow(box, label(tr("Password")), m_password);
    addRow(box, label(tr("Confirm")), m_confirm);
}

int QUserNameDlg::setUserInfo(int mode, QList<TySpDeviceInfo> *, QList<TySpDeviceGroupInfo> *,
                              QList<TySpFavoriteInfo> *, QList<TySpUserGroupInfo> *userGroups,
                              QList<TySpUserInfo> *users, TySpUserGroupInfo group, TySpUserInfo user)
{
    // A null user returns 0 here, where the group form returns -1 for a null group, and leaves the
    // earlier state in place.
    if (!user)
        return 0;
    m_user = user;
    m_editMode = mode;
    m_userGroups = userGroups;
    m_users = users;
    if (m_groupBox) {
        // The group can be chosen only while the user is being added.
        if (mode == ModeModifyUser)
            m_groupBox->setEnabled(false);
        int chosen = 0;
        // Counts the entries added, not the list positions, since null groups are skipped: for a
        // list of A, null, B with the user in B, chosen is 1. Without a match the first entry is
        // selected. Entries are appended without clearing the box, so the count fits only when the
        // box starts empty.
        int entry = 0;
        if (userGroups) {
            for (const TySpUserGroupInfo &g : qAsConst(*userGroups)) {
                if (!g)
                    continue;
                m_groupBox->addItem(QIvoraComboboxItem::Text, g->user_group_name, g->user_group_key);
                if (group && g->user_group_key == group->user_group_key)
                    chosen = entry;
                ++entry;
            }
        }
        m_groupBox->setCurrentIndex(chosen);
    }
    if (m_name) {
        m_name->setText(user->user_name);
        m_id->setText(user->id);
        // Both fields start with the stored password, so leaving them untouched saves the same one
        // again.
        m_password->setText(user->password);
        m_confirm->setText(user->password);
    }
    return 0;
}

// Returns the refusal message, or an empty string when the ID can be used, which saveData takes as
// passed. It reads m_user in modify mode, so the caller must have tested that first.
QString QUserNameDlg::checkLoginId(const QString &id) const
{
    if (id.isEmpty())
        return tr("Empty login id field.");
    if (m_users)
        for (const TySpUserInfo &u : qAsConst(*m_users)) {
            // The user being edited keeps its own ID.
            if (!u || (m_editMode == ModeModifyUser && u->user_key == m_user->user_key))
                continue;
            // Case-sensitive, so "Anna" and "anna" count as two different IDs.
            if (u->id == id)
                return tr("The user ID is already in use.");
        }
    return QString();
}

int QUserNameDlg::saveData()
{
    if (!m_user)
        return -1;
    if (!m_name)
        return -2;
    const QString name = m_name->text();
    const QString id = m_id->text();
    const QString password = m_password->text();
    const QString confirm = m_confirm->text();
    const QString before = m_user->previous_password;
    QString refusal;
    if (name.isEmpty())
        refusal = tr("Empty name field.");
    else
        refusal = checkLoginId(id);
    if (refusal.isEmpty()) {
        // A new user needs both password fields filled and equal. For an existing user an empty
        // password passes, because the last step of the save puts the stored one back.
        if (m_editMode == ModeAddUser) {
            if (password.isEmpty() || confirm.isEmpty())
                refusal = tr(" Empty password & confirm field.");
            else if (confirm != password)
                refusal = tr(" The password confirmation does not match.");
        } else if (!password.isEmpty() && password != before && confirm != password) {
            refusal = tr(" The password confirmation does not match.");
        }
    }
    if (!refusal.isEmpty()) {
        m_text = refusal;
        return -2;
    }
    if (m_groupBox && m_userGroups) {
        // Each entry carries its group's key. The key is stored only if a group in the list still
        // has it; otherwise the user stays in the present group.
        const QIvoraComboboxItem *entry = m_groupBox->currentItemData();
        const QString key = entry ? entry->userData.toString() : QString();
        for (const TySpUserGroupInfo &g : qAsConst(*m_userGroups))
            if (g && !key.isEmpty() && g->user_group_key == key) {
                m_user->user_group_key = g->user_group_key;
                break;
            }
    }
    // Must be read before the password is overwritten below, as it supplies both previous_password
    // and the fallback. With "a" stored and "b" entered and confirmed, the record ends with
    // previous_password "a" and password "b".
    const QString start = m_user->password;
    m_user->user_name = name;
    m_user->id = id;
    m_user->previous_password = start;
    m_user->password = password;
    // Clearing the fields of an existing user means no change: with "a" stored, the empty entry
    // written above is replaced by "a" again.
    if (m_editMode == ModeModifyUser && (confirm.isEmpty() || password.isEmpty()))
        m_user->password = start;
    return 0;
}

void QUserNameDlg::slotUserGroupChanged()
{
    // Without a selected entry the signal carries an empty key, so a receiver must expect one that
    // matches no group.
    const QIvoraComboboxItem *entry = m_groupBox ? m_groupBox->currentItemData() : nullptr;
    emit signalChangeGroup(entry ? entry->userData.toString() : QString());
}

void QUserNameDlg::paintEvent(QPaintEvent *)
{
    paintPage(this, m_backgroundColor, m_borderPen);
}
