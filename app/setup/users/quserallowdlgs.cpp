/*
 * Lets the administrator pick the devices, device groups and favorites that a user or user group
 * may use. Each page has a left list of what is on offer and a right list of what is chosen;
 * ticking an entry on the left adds it on the right, and unticking removes it. The setUserInfo and
 * setUserGroupInfo methods fill both lists and remember the mode and the object being edited, so
 * they must run before saveData. saveData empties the object's map and rebuilds it from the right
 * list. The base class supplies the shared layout, with the search field tied to the left list.
 */
#include "quserallowdlgs.h"

#include <setup/framework/setupcontext.h>
#include <setup/framework/setupwidgets.h>
#include <setup/tables/qcmnsetuptblview.h>
#include <setup/trees/qgrouptreeview.h>

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ovcontainer.h>
#include <widgets/ivorasearch.h>
#include <widgets/kitstates.h>
#include <widgets/textcolorbutton.h>
#include <widgets/topcolumn.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {

// The values are those the editors pass in: 0 and 1 from the user-group editor, 2 and 3 from the
// user editor. saveData uses them to choose between the group's map and the user's.
enum { ModeAddGroup = 0, ModeModifyGroup = 1, ModeAddUser = 2, ModeModifyUser = 3 };

// Group nesting deeper than this is not followed.
constexpr int kMaxDepth = 64;

// QMap hands out its values in key order, and the stable sort keeps that order among equal
// indexes. Keys a, b, c with indexes 2, 1, 1 come out as b, c, a.
template <typename Map, typename Index>
auto sortedValues(const Map &map, Index index)
{
    auto values = map.values();
    std::stable_sort(values.begin(), values.end(),
                     [&](const auto &a, const auto &b) { return index(a) < index(b); });
    return values;
}

QList<TySpDeviceInfo> sortedDevices(const QMap<QString, TySpDeviceInfo> &map)
{
    // Null entries count as index 0 here instead of being dropped; the callers' isTopDevice test
    // filters them out.
    return sortedValues(map, [](const TySpDeviceInfo &d) { return d ? d->GetDeviceIndex() : 0; });
}

// A device with a parent is a channel of that parent. Channels get no row of their own;
// QUserDeviceDlg::saveData adds them back along with their parent.
bool isTopDevice(const TySpDeviceInfo &d)
{
    return d && d->GetParentUuid().isEmpty();
}


} // namespace

QUserAllowListDlg::QUserAllowListDlg(QWidget *parent, Qt::WindowFlags flags) : QMenuDialog(parent, flags)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, false);
    // close() destroys the page, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose, true);
}

// Checks the lists and the skin's parts before making any widget and returns false when something
// is missing, in which case the page gets no layout. The lists come from a non-throwing new and
// may be null here.
bool QUserAllowListDlg::build(int searchInfoId, const QString &title, const QString &hint, QWidget *left,
                              QWidget *right)
{
    m_left = left;
    m_right = right;
    if (!m_skin || !left || !right || !m_skin->get_text_button_info(quint32(searchInfoId)))
        return false;
    // The normal picture is required because its size becomes the fixed size of the arrow between
    // the lists.
    GUI_SKIN::BUTTONIMG *arrow = m_skin->get_button_image(GUI_SKIN::kButtonListToList);
    if (!arrow || !arrow->normal)
        return false;
    m_search = createSearchWidget(1, tr("Search"), this);
    if (!m_search)
        return false;
    m_search->setFixedSize(277, 34);
    QLabel *titleLabel = setupui::paletteLabel(title, m_skin, GUI_SKIN::kFontSmall, 277, this);
    QLabel *hintLabel = setupui::paletteLabel(hint, m_skin, GUI_SKIN::kFontBody, 470, this);
    auto *middle = new UI::QTextColorButton(this, 4, QString());
    middle->setStatePixmaps(arrow->normal, arrow->hover, arrow->pressed, arrow->disabled, arrow->fifth);
    middle->setFixedSize(arrow->normal->size());
    if (const QColor *c = m_skin->get_define_color(GUI_SKIN::kColorPanel))
        middle->setTextColors(*c, *c, *c, *c, *c);
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontSmall))
        middle->setFont(*font);
    // The arrow is only a picture between the lists; disabled, it takes no clicks.
    middle->setEnabled(false);
    for (QWidget *list : {left, right}) {
        list->setFixedHeight(306);
        list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QVBoxLayout *box = UI::topColumn(this, 0, 0, 0, 0);
    box->addSpacing(16);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(20, 0, 20, 0);
    top->addWidget(m_search);
    top->addSpacing(50);
    top->addWidget(titleLabel);
    top->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding));
    box->addLayout(top);
    box->addSpacing(8);
    auto *lists = new QHBoxLayout;
    lists->setContentsMargins(20, 0, 20, 0);
    lists->addWidget(left);
    lists->addSpacing(12);
    lists->addWidget(middle);
    lists->addSpacing(12);
    lists->addWidget(right);
    box->addLayout(lists);
    box->addSpacing(75);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(20, 17, 20, 17);
    bottom->addWidget(hintLabel);
    bottom->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding));
    box->addLayout(bottom);
    // Connected by name at run time, so a class used as the left list must declare
    // slotKeyboardSearch(QString) as a slot. A mismatch would compile and show up only as a Qt
    // warning, with the search doing nothing.
    connect(m_search, SIGNAL(sigTextChanged(QString)), left, SLOT(slotKeyboardSearch(QString)));
    return true;
}

void QUserAllowListDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
    painter.setPen(m_borderPen);
    painter.drawLine(rect().topLeft(), rect().topRight());
}

// Devices.

QUserAllowTableDlg::QUserAllowTableDlg(QWidget *parent, Qt::WindowFlags flags, const QString &title,
                                       const QString &hint)
    : QUserAllowListDlg(parent, flags)
{
    OvContainer *owner = m_context ? m_context->owner : nullptr;
    m_source = new (std::nothrow) QCmnSetupTblView(this, owner, true);
    m_selected = new (std::nothrow) QCmnSetupTblView(this, owner, false);
    build(GUI_SKIN::kTextButtonEdit, title, hint, m_source, m_selected);
}

QUserDeviceDlg::QUserDeviceDlg(QWidget *parent, Qt::WindowFlags flags)
    : QUserAllowTableDlg(parent, flags, tr("Selected device list"),
                         tr("Please select the device you want to add to the User"))
{
}

// For a group the left table offers every top-level device in the working list, whereas
// setUserInfo narrows the offer to what the group allows. A null group is refused before anything
// is kept.
int QUserDeviceDlg::setUserGroupInfo(int mode, QList<TySpDeviceInfo> *devices, QList<TySpDeviceGroupInfo> *,
                                     QList<TySpFavoriteInfo> *, QList<TySpUserGroupInfo> *,
                                     TySpUserGroupInfo group)
{
    if (!group)
        return -1;
    m_editMode = mode;
    m_group = group;
    m_devices = devices;
    if (!m_source || !m_selected)
        return 0;
    if (devices)
        for (const TySpDeviceInfo &d : qAsConst(*devices))
            if (isTopDevice(d))
                m_source->addRecord(-1, d);
    if (mode == ModeModifyGroup)
        for (const TySpDeviceInfo &d : sortedDevices(group->allowed_devices))
            if (isTopDevice(d)) {
                m_selected->addRecord(-1, d);
                // The tick on the left stands for the row on the right. checkClicked keeps the two
                // in step later, so they have to agree from the start.
                m_source->setRecordChecked(d, true);
            }
    return 0;
}

int QUserDeviceDlg::setUserInfo(int mode, QList<TySpDeviceInfo> *devices, QList<TySpDeviceGroupInfo> *,
                                QList<TySpFavoriteInfo> *, QList<TySpUserGroupInfo> *, QList<TySpUserInfo> *,
                                TySpUserGroupInfo group, TySpUserInfo user)
{
    if (!user)
        return -1;
    if (!group)
        return -2;
    m_editMode = mode;
    m_user = user;
    m_group = group;
    m_devices = devices;
    if (!m_source || !m_selected)
        return 0;
    // A user can be given no more than the group allows, so the group's devices are the whole
    // offer.
    const QList<TySpDeviceInfo> offered = sortedDevices(group->allowed_devices);
    for (const TySpDeviceInfo &d : offered)
        if (isTopDevice(d))
            m_source->addRecord(-1, d);
    // Devices the user holds but the group does not allow are left out on the right, and the next
    // save drops them. If the group allows A and B and the user has B and C, the left shows A and
    // B with B ticked, the right shows B, and saving keeps B.
    if (mode == ModeModifyUser)
        for (const TySpDeviceInfo &d : sortedDevices(user->allowed_devices))
            if (isTopDevice(d) && offered.contains(d)) {
                m_selected->addRecord(-1, d);
                m_source->setRecordChecked(d, true);
            }
    return 0;
}

// Writes directly into the allowed_devices of the group or user handed in, without a copy in
// between. A mode outside the four gives -4, a missing target -1.
int QUserDeviceDlg::saveData()
{
    QMap<QString, TySpDeviceInfo> *map = nullptr;
    switch (m_editMode) {
    case ModeAddGroup:
    case ModeModifyGroup:
        map = m_group ? &m_group->allowed_devices : nullptr;
        break;
    case ModeAddUser:
    case ModeModifyUser:
        map = m_user ? &m_user->allowed_devices : nullptr;
        break;
    default:
        return -4;
    }
    if (!map)
        return -1;
    // The right table holds the complete choice, so the map starts empty; otherwise devices that
    // were unticked would remain in it.
    map->clear();
    if (!m_selected)
        return 0;
    for (int row = 0; row < m_selected->rowCount(); ++row) {
        const TySpDeviceInfo d = m_selected->deviceAt(row);
        if (!d)
            continue;
        map->insert(d->GetUuid(), d);
        // The table lists top-level devices, but the map also needs their channels. A device with
        // four channels makes five entries, each under its own uuid.
        for (const TySpDeviceInfo &channel : d->GetChildren())
            if (channel)
                map->insert(channel->GetUuid(), channel);
    }
    return 0;
}

// The row counts in the left table, so the device is looked up there and then added to or removed
// from the right one.
void QUserDeviceDlg::checkClicked(int row, bool checked)
{
    if (!m_source || !m_selected)
        return;
    const TySpDeviceInfo d = m_source->deviceAt(row);
    if (!d)
        return;
    if (checked)
        m_selected->addRecord(-1, d);
    else
        m_selected->removeRecord(d);
}

// Device groups.

QUserDeviceGroupDlg::QUserDeviceGroupDlg(QWidget *parent, Qt::WindowFlags flags)
    : QUserAllowListDlg(parent, flags)
{
    OvContainer *owner = m_context ? m_context->owner : nullptr;
    m_source = new (std::nothrow) QGroupTreeView(this, owner, 34, true, true);
    m_selected = new (std::nothrow) QGroupTreeView(this, owner, 34, false, true);
    for (QGroupTreeView *tree : {m_source, m_selected})
        if (tree)
            tree->setHeaderHidden(true);
    build(GUI_SKIN::kTextButtonGroupList, tr("Selected device group list"),
          tr("Please select the device group you want to add to the User"), m_source, m_selected);
}

// The offer is the full list of device groups; the user's group must be present but does not
// narrow it.
int QUserDeviceGroupDlg::setUserInfo(int mode, QList<TySpDeviceInfo> *, QList<TySpDeviceGroupInfo> *deviceGroups,
                                     QList<TySpFavoriteInfo> *, QList<TySpUserGroupInfo> *,
                                     QList<TySpUserInfo> *, TySpUserGroupInfo group, TySpUserInfo user)
{
    if (!deviceGroups)
        return -1;
    if (!group || !user)
        return -2;
    m_editMode = mode;
    m_deviceGroups = deviceGroups;
    m_group = group;
    m_user = user;
    if (!m_source || !m_selected)
        return 0;
    // Finds the parent by key in the full list. An unknown key gives an empty pointer, the same
    // value top-level groups are added with.
    auto parentOf = [&](const TySpDeviceGroupInfo &g) {
        TySpDeviceGroupInfo parent;
        for (const TySpDeviceGroupInfo &p : qAsConst(*deviceGroups))
            if (p && p->group_key == g->parent_group_key)
                parent = p;
        return parent;
    };
    // Top-level groups go in first, so that they are already in the tree when their children are
    // added with them as parent. The second loop adds the deeper ones in list order.
    for (const TySpDeviceGroupInfo &g : qAsConst(*deviceGroups))
        if (g && g->parent_group_key.isEmpty())
            m_source->addGroup(TySpDeviceGroupInfo(), g);
    for (const TySpDeviceGroupInfo &g : qAsConst(*deviceGroups))
        if (g && !g->parent_group_key.isEmpty())
            m_source->addGroup(parentOf(g), g);
    if (mode == ModeModifyUser) {
        const QList<TySpDeviceGroupInfo> allowed = sortedValues(
            user->allowed_device_groups, [](const TySpDeviceGroupInfo &g) { return g ? g->device_group_index : 0; });
        for (const TySpDeviceGroupInfo &g : allowed)
            if (g && g->parent_group_key.isEmpty()) {
                m_selected->addGroup(TySpDeviceGroupInfo(), g);
                m_source->setGroupChecked(g, true);
            }
        // The same two steps for the right tree. parentOf searches the full list, so the parent
        // passed along need not be one of the user's allowed groups.
        for (const TySpDeviceGroupInfo &g : allowed)
            if (g && !g->parent_group_key.isEmpty()) {
                m_selected->addGroup(parentOf(g), g);
                m_source->setGroupChecked(g, true);
            }
    }
    return 0;
}

int QUserDeviceGroupDlg::saveData()
{
    if (m_editMode != ModeAddUser && m_editMode != ModeModifyUser)
        return -4;
    if (!m_user)
        return -1;
    m_user->allowed_device_groups.clear();
    if (!m_deviceGroups || !m_selected)
        return 0;
    // Walks the flat list and asks the right tree about each group, so nested groups are stored
    // one by one under their own keys and no walk through the tree is needed.
    for (const TySpDeviceGroupInfo &g : qAsConst(*m_deviceGroups))
        if (g && m_selected->hasGroup(g))
            m_user->allowed_device_groups.insert(g->group_key, g);
    return 0;
}

void QUserDeviceGroupDlg::slotCheckClicked(QModelIndex index, bool checked)
{
    if (!m_source || !m_selected)
        return;
    const TySpDeviceGroupInfo group = m_source->groupAt(index);
    if (!group)
        return;
    if (!checked) {
        m_selected->removeGroup(group);
        return;
    }
    // The group goes in under its parent first. gatherChildren can then hang the ticked subgroups
    // below it, including those that were ticked earlier and stand elsewhere in the tree.
    m_selected->addGroup(m_source->findGroup(group->parent_group_key), group);
    gatherChildren(group, 0);
}

// Brings the right tree in line with the ticks below a group. The descent follows ticked children:
// with A ticked and B not, A is added again and its children are visited, while B is taken out if
// present and its children are not looked at.
void QUserDeviceGroupDlg::gatherChildren(const TySpDeviceGroupInfo &group, int depth)
{
    // The first call has depth 0, so up to 64 levels below the clicked group are handled. The
    // limit also ends the recursion if child_groups should form a loop.
    if (depth >= kMaxDepth)
        return;
    for (const TySpDeviceGroupInfo &child : group->child_groups) {
        if (!child)
            continue;
        // Removing the child first keeps it from standing twice in the tree when it is added again
        // under its parent.
        if (m_selected->hasGroup(child))
            m_selected->removeGroup(child);
        if (m_source->isGroupChecked(child)) {
            m_selected->addGroup(m_source->findGroup(child->parent_group_key), child);
            gatherChildren(child, depth + 1);
        }
    }
}

// Favourites.

QUserFavoriteDlg::QUserFavoriteDlg(QWidget *parent, Qt::WindowFlags flags)
    : QUserAllowTableDlg(parent, flags, tr("Selected favorite list"),
                         tr("Please select the Favorite you want to add to the User"))
{
}

// The offer is the whole favorites list, whatever the user's group is. A missing user or list is
// no error here and just leaves the tables emptier.
int QUserFavoriteDlg::setUserInfo(int mode, QList<TySpDeviceInfo> *, QList<TySpDeviceGroupInfo> *,
                                  QList<TySpFavoriteInfo> *favorites, QList<TySpUserGroupInfo> *,
                                  QList<TySpUserInfo> *, TySpUserGroupInfo, TySpUserInfo user)
{
    m_editMode = mode;
    m_favorites = favorites;
    m_user = user;
    if (!m_source || !m_selected)
        return 0;
    if (favorites)
        for (const TySpFavoriteInfo &f : qAsConst(*favorites))
            if (f)
                m_source->addRecord(-1, f);
    if (mode == ModeModifyUser && user)
        for (const TySpFavoriteInfo &f : sortedValues(user->allowed_favorites,
                                                       [](const TySpFavoriteInfo &f) { return f ? f->favorite_index : 0; }))
            if (f && !f->favorite_key.isEmpty()) {
                m_selected->addRecord(-1, f);
                m_source->setRecordChecked(f, true);
            }
    return 0;
}

int QUserFavoriteDlg::saveData()
{
    if (!m_user)
        return -1;
    m_user->allowed_favorites.clear();
    if (!m_favorites || !m_selected)
        return 0;
    // Goes through the working list instead of the right table, so a favorite that is no longer in
    // that list is not stored, even if the user had it before.
    for (const TySpFavoriteInfo &f : qAsConst(*m_favorites))
        if (f && m_selected->hasRecord(f))
            m_user->allowed_favorites.insert(f->favorite_key, f);
    return 0;
}

// Works like the device page: the row belongs to the left table, and the favorite found there is
// added to or taken from the right one.
void QUserFavoriteDlg::checkClicked(int row, bool checked)
{
    if (!m_source || !m_selected)
        return;
    const TySpFavoriteInfo f = m_source->favoriteAt(row);
    if (!f)
        return;
    if (checked)
        m_selected->addRecord(-1, f);
    else
        m_selected->removeRecord(f);
}
