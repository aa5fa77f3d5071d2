// The item model behind the flat result tables. Every row shows one record
// of a known kind; column 0 keeps the record (or its key) under
// kRecordRole. Kinds: log, bookmark, event, POS, export task, index (the
// PTZ and event-type lists) and device rows.
#pragma once

#include <devices/deviceinfo.h>
#include <media/exporttaskinfo.h>

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QMetaType>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>

class IHubDevices;
namespace GUI_SKIN {
class CSkinEntry;
}

// One row of the activity-log table: the time, four shown texts (name,
// user, log text, about), one text that is not shown, and the key that
// identifies the row (the log's seq).
struct SEARCH_LOG_ROW {
    int kind = 9;
    int position = 0;
    QDateTime time;
    QString name;
    QString user;
    QString log;
    QString about;
    QString hidden;
    int reserved = 0;
    int key = 0;
};

// One bookmark found by the bookmark search; the id identifies the row.
struct ST_BOOKMARK_SEARCH_DATA {
    int tableType = 2;
    int position = 0;  // in the search widget's full result list
    int bookmarkId = 0;
    QString name;
    int deviceIndex = 0;  // key of QGlobalConfig::getDeviceInfoByIndex
    int deviceIndexCopy = 0;
    int reserved = 0;
    QDateTime time;
};
Q_DECLARE_METATYPE(ST_BOOKMARK_SEARCH_DATA)

// One device or video-analytics event found by the event searches.
struct ST_EVENT_SEARCH_DATA {
    int tableType = 3;  // 3 events, 11 video-analytics events
    int ordinal = 0;
    int channelIndex = 0;
    QString deviceText;
    QString eventText;
    QDateTime time;
};
Q_DECLARE_METATYPE(ST_EVENT_SEARCH_DATA)

// One point-of-sale event found by the POS search.
struct ST_POS_EVENT_SEARCH_DATA {
    int tableType = 4;
    int ordinal = 0;
    int identity = 0;
    QString deviceText;
    QString billText;
    QDateTime time;
};
Q_DECLARE_METATYPE(ST_POS_EVENT_SEARCH_DATA)

// One row of an index table: one text per column, the value the row stands
// for (-1: a select-all row) and the alignment of each column (may be empty).
struct COMMON_INDEX_DATA {
    int kind = 0;
    int reserved = 0;
    QStringList texts;
    qint64 key = 0;
    QList<int> alignments;
};
Q_DECLARE_METATYPE(COMMON_INDEX_DATA)

class QCommonTblListModel : public QStandardItemModel
{
public:
    static constexpr int kCheckRole = 257;
    static constexpr int kPressedRole = 258;
    static constexpr int kMarkedRole = 262;
    static constexpr int kRecordRole = 266;
    static constexpr int kNoChannelsRole = 306;

    QCommonTblListModel(QObject *parent, int columnCount, int tableType,
                        GUI_SKIN::CSkinEntry *skin);
    ~QCommonTblListModel() override;

    // Where a bookmark row finds its device's name; without it the name
    // stays empty.
    void setDevices(const IHubDevices *devices) { m_devices = devices; }

    int tableType() const { return m_tableType; }
    GUI_SKIN::CSkinEntry *skin() const { return m_skin; }
    bool isCheckable() const { return m_checkable; }
    void setCheckable(bool on) { m_checkable = on; }
    // The font insertStyledRow gives its items.
    void setItemFont(const QFont &font) { m_font = font; }
    QFont itemFont() const { return m_font; }

    void setDateFormat(const QString &format) { m_dateFormat = format; }
    void setTimeFormat(const QString &format) { m_timeFormat = format; }
    QString dateFormat() const { return m_dateFormat; }
    QString timeFormat() const { return m_timeFormat; }
    // The default locale's text of time in date format + " " + time format.
    QString formatDateTime(const QDateTime &time) const;

    // The SIZE text of an export row: "%1GB" from 1 GiB on, else "%1MB",
    // one decimal.
    static QString sizeText(quint64 bytes);
    // The VIEW text of an export row: "Cancel", "Open", "Retry" or empty.
    static QString actionText(int state);

    // row: where the new row goes; the row count appends.
    void addLogRow(int row, const SEARCH_LOG_ROW &entry);
    bool findRecordRow(const SEARCH_LOG_ROW &entry, QModelIndex &at) const;

    void addBookmarkRow(int row, const ST_BOOKMARK_SEARCH_DATA &data);
    bool findRecordRow(const ST_BOOKMARK_SEARCH_DATA &data, QModelIndex &at) const;

    void addEventRow(int row, const ST_EVENT_SEARCH_DATA &data);
    bool findRecordRow(const ST_EVENT_SEARCH_DATA &data, QModelIndex &at) const;

    void addPosRow(int row, const ST_POS_EVENT_SEARCH_DATA &data);
    bool findRecordRow(const ST_POS_EVENT_SEARCH_DATA &data, QModelIndex &at) const;

    // The row's progress item belongs to the row and goes with it.
    void addExportRow(int row, const EXPORT_TASK_INFO &task);
    bool findRecordRow(const EXPORT_TASK_INFO &task, QModelIndex &at) const;
    // Size, progress and action of the task's row from task; false when
    // the task has no row.
    bool updateExportRow(const EXPORT_TASK_INFO &task);
    // Column-0 indexes of the export rows at 100 % or more, last row first.
    QModelIndexList finishedExportRows() const;

    void addIndexRow(int row, const COMMON_INDEX_DATA &data, bool checked);
    bool findRecordRow(const COMMON_INDEX_DATA &data, QModelIndex &at) const;

    void addDeviceRow(int row, const TySpDeviceInfo &device);
    void addDeviceRow(int row, const TySpDeviceInfo &device, bool checked);
    bool findRecordRow(const TySpDeviceInfo &device, QModelIndex &at) const;
    bool updateDeviceRow(const TySpDeviceInfo &device);
    bool setDeviceRowChecked(const TySpDeviceInfo &device, bool checked);

    // Whether a row holds record, by the match of its kind, and removing
    // that row; false when none does.
    template <class Record>
    bool hasRecordRow(const Record &record) const
    {
        QModelIndex at;
        return findRecordRow(record, at);
    }
    template <class Record>
    bool removeRecordRow(const Record &record)
    {
        QModelIndex at;
        return findRecordRow(record, at) && removeRow(at.row());
    }

    bool setRowChecked(const QModelIndex &index, bool checked);
    // The indexes of column whose check state is set, top to bottom.
    QModelIndexList checkedIndexes(int column) const;
    // Column-0 indexes of every row, last row first, so removing them in
    // turn never shifts the ones still to go.
    QModelIndexList rowIndexes() const;
    void removeRowAt(const QModelIndex &index);
    void removeAllRows();
    // Items made selectable, draggable and enabled, in the item font.
    void insertStyledRow(int row, const QList<QStandardItem *> &items);

private:
    template <class Match>
    bool findRow(Match match, QModelIndex &at) const;
    // The first row holding a Record that match takes.
    template <class Record, class Match>
    bool findKindRow(Match match, QModelIndex &at) const;
    void insertDeviceRow(int row, const TySpDeviceInfo &device, bool checked);

    GUI_SKIN::CSkinEntry *m_skin;
    const IHubDevices *m_devices = nullptr;
    QFont m_font;
    int m_tableType;
    bool m_checkable = false;
    QString m_dateFormat;
    QString m_timeFormat;
};
