// Configuration records as the database tables fill them. The configuration
// hub caches them and hands the same objects to every window.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QRect>
#include <QRectF>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class DEVICE_INFO;
struct FAVORITE_STRUCT;
struct DEVICE_GROUP_INFO;
struct USERGROUP_STRUCT;

typedef QSharedPointer<DEVICE_INFO> TySpDeviceInfo;
typedef QSharedPointer<FAVORITE_STRUCT> TySpFavoriteInfo;
typedef QSharedPointer<DEVICE_GROUP_INFO> TySpDeviceGroupInfo;
typedef QSharedPointer<USERGROUP_STRUCT> TySpUserGroupInfo;

// The row of tbl_system_infos: which kind of database this is and its schema.
struct SYSTEMINFO_STRUCT {
    QString reserved;  // filled and read by no database operation
    QString db_type;
    QString schema_ver;
    QString etc_xml;
};
typedef QSharedPointer<SYSTEMINFO_STRUCT> TySpSystemInfo;

// A named, nestable folder of devices (tbl_device_groups).
struct DEVICE_GROUP_INFO {
    QString unique_key;
    QString group_key;         // run-time key, not stored
    QString parent_group_key;  // run-time key of the parent, not stored
    qint64 device_group_index = 0;
    qint64 parent_device_group_index = 0;
    QString device_group_name;
    QString device_list;  // device_index values joined by ","
    bool flag = false;    // the hub's, not stored
    int sequence = 0;
    QList<TySpDeviceInfo> devices;
    QList<TySpDeviceGroupInfo> child_groups;
};
typedef DEVICE_GROUP_INFO *LPDEVICE_GROUP_INFO;

// A login user (tbl_users). The password is plain text in memory only.
struct USER_STRUCT {
    int permission_level = 1;
    quint64 authority = 8191;
    quint8 all_access = 0;  // the hub's: non-zero sees everything; not stored
    int user_index = 0;
    QString id;
    QString password;
    // The password when the current edit began; in memory only.
    QString previous_password;
    QString note;  // not stored
    int user_group_index = 0;
    QString allow_device;
    QString allow_favorite;
    QString allow_device_group;
    bool all_devices = false;  // the hub's three see-everything flags, not stored
    bool all_device_groups = false;
    bool all_favorites = false;
    QString unique_key;
    QString user_key;  // run-time key, not stored
    QString user_name;
    QString user_group_key;  // run-time key of the user's group, not stored
    QMap<QString, TySpDeviceInfo> allowed_devices;
    QMap<QString, TySpDeviceGroupInfo> allowed_device_groups;
    QMap<QString, TySpFavoriteInfo> allowed_favorites;
};
typedef QSharedPointer<USER_STRUCT> TySpUserInfo;

// A user group (tbl_user_groups).
struct USERGROUP_STRUCT {
    QString unique_key;
    QString user_group_key;         // run-time key, not stored
    QString parent_user_group_key;  // not stored
    int user_group_index = 0;
    int parent_user_group_index = 0;
    QString user_group_name;
    int permission_level = 0;
    qint64 authority = 0;  // set by whoever creates the group
    QString allow_device;
    QString allow_favorite;
    QString allow_device_group;
    QList<TySpUserGroupInfo> child_groups;
    QMap<QString, TySpDeviceInfo> allowed_devices;
    QMap<QString, TySpFavoriteInfo> allowed_favorites;
};

// A screen layout row (tbl_layouts); the XML belongs to the layout catalogue.
struct LAYOUT_STRUCT {
    QString unique_key;
    QString layout_key;  // run-time key, not stored
    qint64 layout_index = 0;
    int view_layout = 0;
    QString layout_name;
    QString layout_xml;
};
typedef QSharedPointer<LAYOUT_STRUCT> TySpLayoutInfo;

// One occupied view of a favourite: which device shows in which view.
struct FAVORITE_VIDEO {
    qint64 ch = 0;
    qint64 type = 0;
    qint64 deviceIndex = 0;
    QString deviceUniqueID;
};

// One map window that a favourite tab had open.
struct FAVORITE_MAP {
    qint64 index = 0;
    QString key;
    int accessmode = 0;
    int viewmode = 0;
    bool floating = false;
    QRect rect;
};

// One display tab of a panel in a session favourite.
struct tagFavoriteTab {
    int id = -1;  // stored tab kind
    int viewLayout = 10003;
    qint64 page = 1;
    QString eventSpotChannels;
    qint64 selectChannel = 0;
    int oldViewLayout = 10003;
    bool dblClicked = false;
    QList<FAVORITE_VIDEO> videos;
    QList<FAVORITE_MAP> maps;
};

// One main window panel in a session favourite.
struct FAVORITE_PANEL {
    qint64 index = 0;  // 0 for the main window itself
    int selectTabId = -1;
    QRect geometry;
    bool isFullScreen = false;
    bool isMaximized = false;
    bool isMinimized = false;
    bool isShowSideMenu = true;
    bool isOpenDevice = false;
    bool isOpenGroup = false;
    bool isOpenFavorite = false;
    bool isOpenEvent = false;
    bool isOpenMap = false;
    QList<tagFavoriteTab> tabs;
};

// A layout with the channels assigned to its views.
struct FAVORITE_LAYOUT {
    QString name;
    quint64 numberOfView = 0;
    QMap<qint32, QRectF> views;
    qint32 rowCount = 0;
    qint32 colCount = 0;
    qint32 viewLayout = 0;
    QList<FAVORITE_VIDEO> channels;
    qint32 dwellTime = 0;
};

// A saved screen arrangement (tbl_favorites). The table fills the row part;
// the rest is the parsed favorite_xml.
struct FAVORITE_STRUCT {
    // Row part.
    QString unique_key;
    QString favorite_key;  // run-time key, not stored
    qint64 favorite_index = 0;
    QString favorite_name;
    QString favorite_xml;
    // From the document.
    bool is_default = false;
    QString login_id;
    QString login_password;  // plain in memory only
    QString type;
    QList<FAVORITE_PANEL> panels;
    FAVORITE_LAYOUT layout;
    QMap<int, TySpFavoriteInfo> sequence_items;  // steps of a layout sequence
    // Row part: display order.
    int sequence = 0;
};
typedef FAVORITE_STRUCT *PFAVORITE_STRUCT;

// A marked moment in one device channel's recordings (tbl_bookmarks).
struct BOOKMARK_STRUCT {
    QString unique_key;
    QString reserved;  // not stored; readers leave it empty
    int bookmark_index = 0;
    int device_index = 0;
    int parent_device_index = 0;
    int device_channel = 0;  // -1 from the playback timeline
    QString bookmark_name;
    qint64 datetime = 0;  // seconds since 1970 UTC
    QString detail;
};

// Map records: made and filled by the maps, stored in the map tables. Every
// _key is a braced QUuid text; the key lists mirror the relation tables.
// _order is the table's: read from it, never written to it.
struct st_map {
    int _order = -1;
    QString _name;
    QString _key;
    QString _parent_key;  // empty for a top-level map
    QStringList _child_keys;
    QString _filepath;  // folder of the image the map was made from
    QString _filename;
    QByteArray _filedata;  // that file's bytes; empty when it could not be read
    QStringList _item_keys;
    QStringList _group_keys;  // map groups that hold the map
    QStringList _item_group_keys;
};

struct st_map_group {
    int _order = -1;
    QString _name;
    QString _key;
    QString _parent_key;  // empty for a top-level group
    QStringList _child_keys;
    QStringList _map_keys;
};

struct st_map_item {
    int _order = -1;
    QString _map_key;
    QString _key;
    int _type = 0;  // 1 camera, 3 link to a map
    QString _name;
    QString _group_key;  // empty for none
    QString _ext_info;   // the item's XML, stored unparsed
};

struct st_map_item_group {
    int _order = -1;
    QString _map_key;
    QString _name;
    QString _key;
    quint32 _rgba = 0;
    QStringList _item_keys;
};

typedef QSharedPointer<st_map> tySpMap;
typedef QSharedPointer<st_map_group> tySpMapGroup;
typedef QSharedPointer<st_map_item> tySpMapItem;
typedef QSharedPointer<st_map_item_group> tySpMapItemGroup;
typedef st_map *pst_map;
typedef st_map_group *pst_map_group;
typedef st_map_item *pst_map_item;
typedef st_map_item_group *pst_map_item_group;

Q_DECLARE_METATYPE(SYSTEMINFO_STRUCT)
Q_DECLARE_METATYPE(pst_map)
Q_DECLARE_METATYPE(pst_map_group)
Q_DECLARE_METATYPE(pst_map_item)
Q_DECLARE_METATYPE(pst_map_item_group)
Q_DECLARE_METATYPE(PFAVORITE_STRUCT)
Q_DECLARE_METATYPE(USERGROUP_STRUCT)
Q_DECLARE_METATYPE(LAYOUT_STRUCT)
Q_DECLARE_METATYPE(LPDEVICE_GROUP_INFO)
// The setup tables keep users and favourites in their rows.
Q_DECLARE_METATYPE(TySpUserInfo)
Q_DECLARE_METATYPE(TySpFavoriteInfo)
// The setup trees keep the shared records themselves in their items.
Q_DECLARE_METATYPE(TySpDeviceGroupInfo)
Q_DECLARE_METATYPE(TySpUserGroupInfo)
