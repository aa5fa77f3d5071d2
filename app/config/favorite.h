// A favourite: a saved arrangement of the monitoring screens. The row part
// is what tbl_favorites stores; the rest is its parsed favourite document.
#pragma once

#include <records.h>

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QRect>
#include <QRectF>
#include <QSharedPointer>
#include <QString>

// One view of a tab or of a layout's channel list and the device in it.
struct FAVORITE_VIDEO {
    qint64 ch = 0;
    qint64 type = 0;
    qint64 device_index = 0;
    QString device_unique_id;  // the device's unique_key
};

// One open map window of a tab.
struct FAVORITE_MAP {
    qint64 index = 0;
    QString key;
    int access_mode = 0;
    int view_mode = 0;
    bool floating = false;
    QRect rect;
};

// One display tab.
struct tagFavoriteTab {
    int id = -1;  // stored tab kind
    int view_layout = 10003;
    qint64 page = 1;
    QString event_spot_channels;  // view numbers joined by ","
    qint64 select_channel = 0;
    int old_view_layout = 10003;
    bool dbl_clicked = false;
    QList<FAVORITE_VIDEO> videos;
    QList<FAVORITE_MAP> maps;
};

// One main window panel; index 0 is the main window's own.
struct FAVORITE_PANEL {
    qint64 index = 0;
    int select_tab_id = -1;
    QRect rect;
    bool is_full_screen = false;
    bool is_maximized = false;
    bool is_minimized = false;
    bool is_show_side_menu = true;
    bool is_open_device = false;
    bool is_open_group = false;
    bool is_open_favorite = false;
    bool is_open_event = false;
    bool is_open_map = false;
    QList<tagFavoriteTab> tabs;
};

// A layout with the channels assigned to its views.
struct FAVORITE_LAYOUT {
    QString name;
    quint64 number_of_view = 0;
    QMap<int, QRectF> views;
    int row_count = 0;
    int col_count = 0;
    int view_layout = 0;
    QList<FAVORITE_VIDEO> channels;
    int dwell_time = 0;
};

struct FAVORITE_STRUCT {
    QString unique_key;
    QString favorite_key;  // run-time key, not stored
    qint64 favorite_index = 0;
    QString favorite_name;
    QString favorite_xml;
    // The parsed document (the row's sequence is at the end).
    QString login_id;
    QString login_password;  // plain in memory, enciphered in the document
    bool is_default = false;
    QString type;
    QList<FAVORITE_PANEL> panels;
    FAVORITE_LAYOUT layout;
    QMap<int, TySpFavoriteInfo> sequences;  // steps of a layout sequence by index
    int sequence = 0;  // the row's display order
};
typedef FAVORITE_STRUCT *PFAVORITE_STRUCT;

Q_DECLARE_METATYPE(PFAVORITE_STRUCT)
