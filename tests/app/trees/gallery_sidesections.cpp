// The side panel's group, favourite and map trees with the real skin, to
// one PNG: nested groups with a recorder and its channels, a session, a
// layout and a sequence with its steps, and map groups with nested maps.
#include "../widgets/gallery.h"

#include <config/globalconfig.h>
#include <trees/vkfavoritetreeview.h>
#include <trees/vkgrouptreeview.h>
#include <trees/vkmaptreeview.h>
#include <widgets/skinlook.h>

namespace {

// Makes a device record and hands it to the global config before returning it. The caller chooses
// the index, and main gives out 1 to 5 without repeats: 1 for the recorder, 2 and 3 for its
// channels, 4 and 5 for the cameras.
TySpDeviceInfo record(const QString &name, int type, qint64 index)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetUuid(QGlobalConfig::createUniqueKey());
    d->SetDeviceType(type);
    d->SetDeviceName(name);
    d->SetDeviceIndex(index);
    d->SetAddress(QStringLiteral("127.0.0.1"));
    QGlobalConfig::instance()->addDevice(d, false, false);
    return d;
}

// Nesting is stored as a number, not a pointer: the group keeps its parent's index, or 0 when no
// parent is passed, so real groups are numbered from 1. "Entrance" gets index 2 and parent 1,
// while "Building A" and "Parking" get parent 0. A parent has to be made before its children.
TySpDeviceGroupInfo group(const QString &name, qint64 index, const QList<TySpDeviceInfo> &members,
                          const TySpDeviceGroupInfo &parent = {})
{
    TySpDeviceGroupInfo g(new DEVICE_GROUP_INFO);
    g->device_group_name = name;
    g->device_group_index = index;
    g->sequence = int(index);
    g->parent_device_group_index = parent ? parent->device_group_index : 0;
    // Members are kept as text built from their records, so the records must exist, with their
    // indexes set, before the group is made.
    g->device_list = QGlobalConfig::deviceIndexListText(members, true);
    QGlobalConfig::instance()->addDeviceGroup(g, false);
    return g;
}

// Unlike the other helpers this one registers nothing: the caller either passes the result to
// addFavorite or puts it into another favourite's sequence_items. It leaves favorite_key alone
// too, which main sets for the steps.
TySpFavoriteInfo favorite(const QString &name, const QString &type, int sequence)
{
    TySpFavoriteInfo f(new FAVORITE_STRUCT);
    f->favorite_name = f->layout.name = name;
    f->type = type;
    f->sequence = sequence;
    f->layout.dwellTime = 5;
    return f;
}

// The parent link is the parent's _key, or an empty string at the top level. It is read after the
// parent has been through upsertMapGroup, so outer groups come first.
tySpMapGroup mapGroup(const QString &name, int order, const tySpMapGroup &parent = {})
{
    tySpMapGroup g(new st_map_group);
    g->_name = name;
    g->_order = order;
    g->_parent_key = parent ? parent->_key : QString();
    QGlobalConfig::instance()->upsertMapGroup(g, false);
    return g;
}

// A map can be placed in two ways, which are independent: through the keys of its groups and
// through a parent map. "Ground floor" uses a group, "Server room" has no group but a parent map,
// and "Overview" has neither.
tySpMap map(const QString &name, int order, const QList<tySpMapGroup> &groups, const tySpMap &parent = {})
{
    tySpMap m(new st_map);
    m->_name = name;
    m->_order = order;
    m->_parent_key = parent ? parent->_key : QString();
    for (const tySpMapGroup &g : groups)
        m->_group_keys << g->_key;
    QGlobalConfig::instance()->upsertMap(m, false);
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_sidesections", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig *hub = QGlobalConfig::instance();
        hub->setSkin(skin);
        UI::setCurrentSkin(skin);
        TySpUserInfo user(new USER_STRUCT);
        user->id = QStringLiteral("admin");
        user->permission_level = 0;
        user->all_access = 1;
        // setLoginUser gets just the id, so the user with that id is added first.
        hub->addUser(user, false);
        hub->setLoginUser(user->id, false);

        const TySpDeviceInfo nvr = record(QStringLiteral("Lobby NVR"), 6, 1);
        // c runs over 0 and 1, giving "Lobby CH1" index 2 and "Lobby CH2" index 3, which is why
        // the cameras below start at 4.
        for (int c = 0; c < 2; ++c) {
            const TySpDeviceInfo channel = record(QStringLiteral("Lobby CH%1").arg(c + 1), 8, 2 + c);
            channel->SetParentUuid(nvr->GetUuid());
            // The link is made in both directions: the channel names its recorder by uuid and
            // index, and the recorder lists the channel as a child. The 1 here must stay equal to
            // the index given to the recorder above.
            channel->SetParentDeviceIndex(1);
            nvr->AddChild(channel);
        }
        const TySpDeviceInfo gate = record(QStringLiteral("Gate camera"), 2, 4);
        const TySpDeviceInfo dome = record(QStringLiteral("Parking dome"), 2, 5);
        const TySpDeviceGroupInfo building = group(QStringLiteral("Building A"), 1, {nvr});
        group(QStringLiteral("Entrance"), 2, {gate}, building);
        group(QStringLiteral("Parking"), 3, {dome});

        // Built first but numbered 3, behind the two favourites added below with 1 and 2.
        TySpFavoriteInfo tour = favorite(QStringLiteral("Night tour"), QStringLiteral("Live_Layout_Seq"), 3);
        int step = 0;
        // The steps are told apart by their key in sequence_items, 0 for "Doors" and 1 for "Yard",
        // as both have sequence 0. They are reached through the tour alone and are not added to
        // the config themselves. Their dwell times, 5 and 10, replace the helper's default.
        for (const auto &s : {qMakePair(QStringLiteral("Doors"), 5), qMakePair(QStringLiteral("Yard"), 10)}) {
            TySpFavoriteInfo f = favorite(s.first, QStringLiteral("Live_Layout_Seq_Child"), 0);
            f->favorite_key = QGlobalConfig::createUniqueKey();
            f->layout.dwellTime = s.second;
            tour->sequence_items.insert(step++, f);
        }
        hub->addFavorite(favorite(QStringLiteral("Morning"), QStringLiteral("All"), 1), false);
        hub->addFavorite(favorite(QStringLiteral("Front desk"), QStringLiteral("Live_Layout"), 2), false);
        hub->addFavorite(tour, false);

        const tySpMapGroup campus = mapGroup(QStringLiteral("Campus"), 1);
        const tySpMapGroup floors = mapGroup(QStringLiteral("Floors"), 2, campus);
        const tySpMap site = map(QStringLiteral("Site plan"), 1, {campus});
        map(QStringLiteral("Ground floor"), 2, {floors});
        map(QStringLiteral("Server room"), 3, {}, site);
        map(QStringLiteral("Overview"), 4, {});

        auto gallery = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(17, 33, 48));
        auto *groups = new UI::VkGroupTreeView(gallery.get(), nullptr, QGlobalConfig::instance(),
                                               QGlobalConfig::instance(), QGlobalConfig::instance());
        auto *favorites = new UI::VkFavoriteTreeView(gallery.get(), nullptr, QGlobalConfig::instance(),
                                                     QGlobalConfig::instance(), QGlobalConfig::instance());
        auto *maps = new UI::VkMapTreeView(gallery.get(), nullptr, QGlobalConfig::instance(), QGlobalConfig::instance(),
                                           QGlobalConfig::instance());
        // The trees are filled once all records are in the config, and before expandAll below,
        // which can only open rows that already exist.
        groups->rebuild();
        favorites->rebuild();
        maps->rebuildTree();
        const QStringList titles{QStringLiteral("Group"), QStringLiteral("Favorite"), QStringLiteral("Map")};
        int column = 0;
        // The casts give the braced list a single element type, without which the loop would not
        // compile. The order must match titles, since column picks both the heading and the grid
        // column.
        for (QTreeView *tree : {static_cast<QTreeView *>(groups), static_cast<QTreeView *>(favorites),
                                static_cast<QTreeView *>(maps)}) {
            tree->setFixedSize(220, 170);
            tree->expandAll();
            layout->addWidget(new QLabel(QStringLiteral("<font color=white>%1</font>").arg(titles[column])), 0,
                              column);
            layout->addWidget(tree, 1, column);
            ++column;
        }
        // No event loop runs inside this function, so a few bounded passes let pending events,
        // such as layout requests, be handled before the widget is handed back.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return gallery;
    });
}
