/*
 * Turns a rights mask into ticked rows and back. A setter stores the edit mode and the edited
 * record and ticks the rows from its mask, changeGroup ticks them again when the level or the
 * group changes, and saveData folds the ticked rows into the record that the mode selects. Both
 * therefore depend on a setter having run first.
 */
#include "quserauthoritydlg.h"

#include "qauthtblview.h"

#include <config/rights.h>
#include <setup/framework/setupcontext.h>
#include <widgets/ovcontainer.h>
#include <widgets/topcolumn.h>

#include <QBoxLayout>
#include <QPainter>

namespace {

// The bits the page walks: the ten that the rights table names.
constexpr quint64 kNamedRights[] = {Rights::kLive,     Rights::kPtz,      Rights::kAudio,
                                    Rights::kEmergencyRecording, Rights::kSnapshot,
                                    Rights::kPlayback, Rights::kBackup,   Rights::kStatus,
                                    Rights::kLog,      Rights::kLogBackup};

// A user holds at least one of these; the high three no row sets, so a
// user record the hub widened is not refused for them.
constexpr quint64 kViewingRights = Rights::kLive | Rights::kPlayback | Rights::kStatus
    | Rights::kMap | Rights::kEvent | Rights::kDecoder;

enum { ModeAddGroup = 0, ModeModifyGroup = 1, ModeAddUser = 2, ModeModifyUser = 3 };

} // namespace

// Built on the first call and then shared, so the returned reference stays valid. The constructor
// adds the rows in this order.
const QList<quint64> &QUserAuthorityDlg::shownRights()
{
    // Emergency Recording and Log Backup have no row.
    static const QList<quint64> rights{Rights::kLive,     Rights::kPtz,    Rights::kAudio,
                                       Rights::kSnapshot, Rights::kPlayback, Rights::kBackup,
                                       Rights::kStatus,   Rights::kLog};
    return rights;
}

// Level 0 gets Rights::kAll and level 1 a fixed set without playback, backup, status or logs;
// another level gets 0, which unticks the rows when changeGroup applies it.
quint64 QUserAuthorityDlg::defaultAuthority(int permissionLevel)
{
    switch (permissionLevel) {
    case 0:
        return Rights::kAll;
    case 1:
        return Rights::kLive | Rights::kPtz | Rights::kAudio | Rights::kEmergencyRecording
            | Rights::kSnapshot | Rights::kMap;
    default:
        return 0;
    }
}

QUserAuthorityDlg::QUserAuthorityDlg(QWidget *parent, Qt::WindowFlags flags) : QMenuDialog(parent, flags)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAttribute(Qt::WA_DeleteOnClose, true);
    // The nothrow form gives null when memory runs out; the constructor then stops, and the
    // setters, changeGroup and saveData test m_table before they use it.
    m_table = new (std::nothrow) QAuthTblView(this, m_context ? m_context->owner : nullptr);
    if (!m_table)
        return;
    m_table->setFixedHeight(418);
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QVBoxLayout *box = UI::topColumn(this, 20, 0, 20, 0);
    box->addSpacing(16);
    box->addWidget(m_table);
    box->addSpacerItem(new QSpacerItem(10, 35, QSizePolicy::Expanding, QSizePolicy::Fixed));
    for (quint64 bit : shownRights())
        m_table->addAuthority(-1, bit, false);
}

// Walks all ten named bits, so a right missing from the mask is switched off as well: with Live
// and Playback in the mask, those two are enabled and the other eight disabled. Only the low 32
// bits count.
void QUserAuthorityDlg::enableByMask(quint64 mask)
{
    for (quint64 bit : kNamedRights)
        m_table->setAuthorityEnabled(bit, (mask & 0xFFFFFFFFu & bit) != 0);
}

void QUserAuthorityDlg::checkByMask(quint64 mask)
{
    for (quint64 bit : kNamedRights)
        m_table->setAuthorityChecked(bit, (mask & 0xFFFFFFFFu & bit) != 0);
}

// Starts from zero and takes bits only from ticked rows, so a right without a row does not reach
// the result.
quint64 QUserAuthorityDlg::checkedMask() const
{
    quint64 mask = 0;
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (m_table->isChecked(row))
            mask |= m_table->authorityAt(row);
    return mask;
}

int QUserAuthorityDlg::setUserGroupInfo(int mode, QList<TySpDeviceInfo> *, QList<TySpDeviceGroupInfo> *,
                                        QList<TySpFavoriteInfo> *, QList<TySpUserGroupInfo> *,
                                        TySpUserGroupInfo group)
{
    m_editMode = mode;
    if (!group)
        return -1;
    m_group = group;
    if (!m_table)
        return -2;
    checkByMask(quint64(group->authority));
    return 0;
}

int QUserAuthorityDlg::setUserInfo(int mode, QList<TySpDeviceInfo> *, QList<TySpDeviceGroupInfo> *,
                                   QList<TySpFavoriteInfo> *, QList<TySpUserGroupInfo> *,
                                   QList<TySpUserInfo> *, TySpUserGroupInfo group, TySpUserInfo user)
{
    m_editMode = mode;
    if (!group)
        return -1;
    m_group = group;
    if (!m_table)
        return -2;
    if (!user)
        return -3;
    m_user = user;
    const quint64 groupMask = quint64(group->authority);
    enableByMask(groupMask);
    // A right the group lacks is not ticked even when the user's record has it. Group Live and
    // Playback with user Live and PTZ gives one tick, Live, and PTZ is disabled.
    checkByMask(user->authority & groupMask);
    return 0;
}

int QUserAuthorityDlg::changeGroup(TySpUserGroupInfo group)
{
    if (!m_table)
        return -1;
    if (!group)
        return -2;
    // For a group the level's default goes straight into the passed record, before any save. For a
    // user only the rows change: they take the new group's full mask, and the earlier ticks are
    // lost.
    switch (m_editMode) {
    case ModeAddGroup:
    case ModeModifyGroup:
        group->authority = qint64(defaultAuthority(group->permission_level) & 0xFFFFFFFFu);
        checkByMask(quint64(group->authority));
        break;
    case ModeAddUser:
    case ModeModifyUser:
        enableByMask(quint64(group->authority));
        checkByMask(quint64(group->authority));
        break;
    default:
        break;
    }
    return 0;
}

int QUserAuthorityDlg::saveData()
{
    switch (m_editMode) {
    case ModeAddGroup:
    case ModeModifyGroup:
        if (!m_group || !m_table)
            return -1;
        m_group->authority = qint64(checkedMask());
        return 0;
    case ModeAddUser:
    case ModeModifyUser:
        if (!m_user || !m_table)
            return -1;
        m_user->authority = checkedMask();
        // PTZ and Audio alone give 0 here and are refused; adding Live is enough to pass.
        if ((m_user->authority & 0xFFFFFFFFu & kViewingRights) == 0) {
            m_text = tr("you have to choice one of \"live\" or \"playback\" or \"status\".");
            return -5;
        }
        return 0;
    default:
        return -4;
    }
}

void QUserAuthorityDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
    painter.setPen(m_borderPen);
    painter.drawLine(rect().topLeft(), rect().topRight());
}
