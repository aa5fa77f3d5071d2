// The item model behind the flat result tables. Every row shows one record
// of a known kind; column 0 keeps the record (or its key) under
// kRecordRole. Kinds here: log rows and index rows (the PTZ preset and tour
// tables).
#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>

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
    static constexpr int kRecordRole = 266;

    QCommonTblListModel(QObject *parent, int columnCount, int tableType,
                        GUI_SKIN::CSkinEntry *skin);

    int tableType() const { return m_tableType; }
    GUI_SKIN::CSkinEntry *skin() const { return m_skin; }
    bool isCheckable() const { return m_checkable; }
    void setCheckable(bool on) { m_checkable = on; }

    void setDateFormat(const QString &format) { m_dateFormat = format; }
    void setTimeFormat(const QString &format) { m_timeFormat = format; }
    QString dateFormat() const { return m_dateFormat; }
    QString timeFormat() const { return m_timeFormat; }
    // The default locale's text of time in date format + " " + time format.
    QString formatDateTime(const QDateTime &time) const;

    // row: where the new row goes; the row count appends.
    void addLogRow(int row, const SEARCH_LOG_ROW &entry);
    bool hasLogRow(const SEARCH_LOG_ROW &entry) const;
    bool findLogRow(const SEARCH_LOG_ROW &entry, QModelIndex &at) const;
    bool removeLogRow(const SEARCH_LOG_ROW &entry);

    void addIndexRow(int row, const COMMON_INDEX_DATA &data, bool checked);
    bool hasIndexRow(const COMMON_INDEX_DATA &data) const;
    bool findIndexRow(const COMMON_INDEX_DATA &data, QModelIndex &at) const;
    bool removeIndexRow(const COMMON_INDEX_DATA &data);

    bool setRowChecked(const QModelIndex &index, bool checked);
    // Column-0 indexes of every row, last row first, so removing them in
    // turn never shifts the ones still to go.
    QModelIndexList rowIndexes() const;
    void removeRowAt(const QModelIndex &index);
    void removeAllRows();

private:
    template <class Match>
    bool findRow(Match match, QModelIndex &at) const;

    GUI_SKIN::CSkinEntry *m_skin;
    int m_tableType;
    bool m_checkable = false;
    QString m_dateFormat;
    QString m_timeFormat;
};
