// The User tab over a three-level group tree, and the user editor's Name
// page (the password masked) and Authority page (a right the group lacks
// greyed), drawn with the real skin to a PNG for people.
#include "gallery.h"

#include <config/globalconfig.h>
#include <config/rights.h>
#include <setup/framework/qmenuwidget.h>
#include <setup/framework/setupcontext.h>
#include <setup/users/qadduserdlg.h>
#include <setup/users/quserdlg.h>
#include <setup/users/qusergrouptreeview.h>
#include <setup/users/quserregisterdlg.h>
#include <widgets/ovcontainer.h>

namespace {

// Gives the setup context an owner it can call back. Every callback answers 0 and does nothing, so
// the pages can be drawn without the real shell.
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// Places a group in the tree through the parent's index alone, 0 standing for the top level. No
// key is set here; user() later reads both index and key from the returned record, so a group has
// to be added before its users.
TySpUserGroupInfo group(QGlobalConfig &hub, const char *name, int index, int parent, int level, quint64 rights)
{
    TySpUserGroupInfo g(new USERGROUP_STRUCT);
    g->user_group_name = QString::fromUtf8(name);
    g->user_group_index = index;
    g->parent_user_group_index = parent;
    g->permission_level = level;
    g->authority = qint64(rights);
    hub.addUserGroup(g, false);
    return g;
}

// Gives the user every right whatever the group holds. The guard therefore asks for more than
// "Floor 1" grants, which is what makes the Authority page grey the rest.
TySpUserInfo user(QGlobalConfig &hub, const char *id, const char *name, int index, const TySpUserGroupInfo &g)
{
    TySpUserInfo u(new USER_STRUCT);
    u->id = QString::fromUtf8(id);
    u->user_name = QString::fromUtf8(name);
    u->password = QStringLiteral("secret");
    u->user_index = index;
    u->user_group_index = g->user_group_index;
    u->user_group_key = g->user_group_key;
    u->authority = Rights::kAll;
    hub.addUser(u, false);
    return u;
}

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_setup_users", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        // Static, as the copy below is, because the SetupContext singleton keeps plain pointers to
        // both after this lambda has returned.
        static GalleryContainer container;
        container.setSkin(skin);
        static QGlobalConfig copy;
        SetupContext *context = SetupContext::instance();
        context->owner = &container;
        context->skin = skin;
        context->config = &copy;

        const TySpUserGroupInfo admin = group(copy, "Administrator", 1, 0, 0, Rights::kAll);
        // 23 is the sum of Live, PTZ, Audio and Snapshot. The indexes chain 2, 3, 4 to make the
        // three levels under "Site".
        const TySpUserGroupInfo site = group(copy, "Site", 2, 0, 1, 23);
        group(copy, "Building", 3, 2, 1, 23);
        const TySpUserGroupInfo floor = group(copy, "Floor 1", 4, 3, 1,
                                              Rights::kLive | Rights::kPtz | Rights::kStatus);
        user(copy, "admin", "Administrator", 1, admin);
        user(copy, "chief", "Chief of shift", 2, admin);
        const TySpUserInfo guard = user(copy, "guard", "Night guard", 3, floor);

        auto w = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(w.get(), QColor(8, 23, 35));
        {
            QUserDlg tab(nullptr, Qt::WindowFlags());
            tab.setBackgroundColor(*skin->get_define_color(9));
            tab.setConfig(&copy);
            // The width the setup window gives its tabs.
            tab.resize(1220, 520);
            // Opens the nested groups before the shot is taken; a collapsed branch would hide
            // "Building" and "Floor 1".
            if (QUserRegisterDlg *page = tab.registerPage())
                page->groupTree()->expandAll();
            gallery::add(layout, 0, 0,
                         QStringLiteral("User tab: Administrator current (its group buttons off), "
                                        "Site > Building > Floor 1"),
                         gallery::shot(&tab), 2);
        }
        {
            QList<TySpDeviceInfo> devices;
            QList<TySpDeviceGroupInfo> deviceGroups;
            QList<TySpFavoriteInfo> favorites;
            QList<TySpUserGroupInfo> groups = copy.getUserGroupList();
            QList<TySpUserInfo> users = copy.getUserList();
            // The editor gets its own copy of the guard, so nothing it stores reaches the record
            // in the users list.
            TySpUserInfo edited(new USER_STRUCT(*guard));
            edited->previous_password = edited->password;
            QAddUserDlg editor(nullptr, Qt::WindowFlags(), nullptr);
            // Mode 3 modifies an existing user. The lists go in by address and are declared before
            // the editor, so they outlive it.
            editor.setUserInfo(3, &devices, &deviceGroups, &favorites, &groups, &users, floor, edited);
            gallery::add(layout, 1, 0, QStringLiteral("Modify User: Name, the password masked"),
                         gallery::shot(&editor));
            // Button 5 opens the Authority page, which is page index 4 when asked for through
            // page(): button ids count from 1 here, page indexes from 0.
            editor.menuStrip()->slotClickedMenuButton(5);
            gallery::add(layout, 1, 1,
                         QStringLiteral("Authority: only Live, PTZ and Status enabled for Floor 1"),
                         gallery::shot(&editor));
        }
        Q_UNUSED(site);
        return w;
    });
}
