// tbl_bookmarks and tbl_informations.
#include "configdatabase_p.h"

#include <QDebug>
#include <database/databaselog.h>

namespace Database {

// --- bookmarks -----------------------------------------------------------

bool QConfigDatabase::insertBookmark(BOOKMARK_STRUCT *bookmark)
{
    // A null record is refused before a transaction is opened, so nothing is written.
    if (!bookmark)
        return false;
    // Leaving the method without reaching commit() undoes the insert; each early return below
    // relies on this.
    Transaction t(m_db);
    // The key is made here and written into the caller's record, replacing a key it already held.
    // The binder reads it from there, so it must be set before the run.
    bookmark->unique_key = newUniqueKey();
    qint64 lastId = 0;
    if (!t.run(QStringLiteral("INSERT INTO tbl_bookmarks ( bookmark_name, device_index, "
                              "parent_device_index, device_channel, datetime, detail, unique_key "
                              ") VALUES ( :bookmark_name, :device_index, :parent_device_index, "
                              ":device_channel, :datetime, :detail, :unique_key );"),
               [&](QSqlQuery &q) {
                   bindIn(q, ":bookmark_name", bookmark->bookmark_name);
                   bindIn(q, ":device_index", bookmark->device_index);
                   bindIn(q, ":parent_device_index", bookmark->parent_device_index);
                   bindIn(q, ":device_channel", bookmark->device_channel);
                   bindIn(q, ":datetime", bookmark->datetime);
                   bindIn(q, ":detail", bookmark->detail);
                   bindIn(q, ":unique_key", bookmark->unique_key);
               },
               &lastId))
        return false;
    // The row id is known only after the insert, so the record gets its index here. Only a true
    // return tells the caller that this index names a stored row.
    bookmark->bookmark_index = int(lastId);
    return t.commit();
}

// The bookmark reads share this row mapping. The statement must select all the columns named
// below, which is why the callers use SELECT *. Placeholders in sql have to be filled by bind; a
// statement without any passes an empty binder.
bool QConfigDatabase::readBookmarksFrom(const QString &sql, const Binder &bind,
                                        QList<BOOKMARK_STRUCT> &out)
{
    return m_db.readRows(out, sql, bind, [&](QSqlQuery &q) {
        BOOKMARK_STRUCT b;
        b.bookmark_index = m_db.column(q, "bookmark_index").toInt();
        b.bookmark_name = m_db.column(q, "bookmark_name").toString();
        b.device_channel = m_db.column(q, "device_channel").toInt();
        b.device_index = m_db.column(q, "device_index").toInt();
        b.parent_device_index = m_db.column(q, "parent_device_index").toInt();
        // 64-bit: moments after 2038 must not wrap.
        b.datetime = m_db.column(q, "datetime").toLongLong();
        b.detail = m_db.column(q, "detail").toString();
        b.unique_key = m_db.column(q, "unique_key").toString();
        return b;
    });
}

bool QConfigDatabase::readBookmarks(QList<BOOKMARK_STRUCT> &out)
{
    return readBookmarksFrom(QStringLiteral("SELECT * FROM tbl_bookmarks WHERE 1 = 1;"), {}, out);
}

bool QConfigDatabase::readDeviceBookmarks(QList<BOOKMARK_STRUCT> &out, int deviceIndex)
{
    return readBookmarksFrom(
        QStringLiteral("SELECT * FROM tbl_bookmarks WHERE device_index = :device_index"),
        [&](QSqlQuery &q) { bindIn(q, ":device_index", deviceIndex); }, out);
}

// Both ends of the time range are inclusive: with from 100 and to 200, bookmarks at exactly 100
// and 200 are found. The result runs from oldest to newest, while the other bookmark reads ask for
// no order.
bool QConfigDatabase::searchBookmarks(QList<BOOKMARK_STRUCT> &out, int deviceIndex, qint64 from,
                                      qint64 to, const QString &name)
{
    const QString sql = QStringLiteral(
        "SELECT * FROM tbl_bookmarks WHERE device_index = :device_index AND datetime >= :from AND "
        "datetime <= :to AND bookmark_name LIKE :name ORDER BY datetime ASC;");
    // Only the statement text with its placeholders is logged, not the bound name or times.
    qCDebug(lcDatabase).noquote() << sql;
    return readBookmarksFrom(
        sql,
        [&](QSqlQuery &q) {
            bindIn(q, ":device_index", deviceIndex);
            bindIn(q, ":from", from);
            bindIn(q, ":to", to);
            // The wildcards go into the bound value, since a placeholder inside quotes would be
            // plain text. "gate" becomes "%gate%" and finds "North gate 2"; an empty name becomes
            // "%%" and matches every name that is not NULL.
            bindIn(q, ":name", QLatin1Char('%') + name + QLatin1Char('%'));
        },
        out);
}

bool QConfigDatabase::deleteBookmark(int bookmarkIndex)
{
    return m_db.write(QStringLiteral("DELETE FROM tbl_bookmarks WHERE bookmark_index = :bookmark_index;"),
                      [&](QSqlQuery &q) { bindIn(q, ":bookmark_index", bookmarkIndex); });
}

// --- informations --------------------------------------------------------

namespace {
// Shared by the single and the batch save. OR REPLACE overwrites an entry only where a uniqueness
// constraint on the table makes the new row conflict, so the one-row-per-key rule depends on the
// schema.
const QString kSaveInformation = QStringLiteral(
    "INSERT OR REPLACE INTO tbl_informations ( _key, _value ) VALUES ( :_key, :_value );");
} // namespace

bool QConfigDatabase::saveInformation(const QString &key, const QString &value)
{
    return m_db.write(kSaveInformation, [&](QSqlQuery &q) {
        bindIn(q, ":_key", key);
        bindIn(q, ":_value", value);
    });
}

// Saves all entries or none: the first failing row returns without a commit, which drops the rows
// written before it. An empty map counts as failure, not as a save with nothing to do.
bool QConfigDatabase::saveInformations(QMap<QString, QString> values)
{
    Transaction t(m_db);
    if (values.isEmpty())
        return false;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!t.run(kSaveInformation, [&](QSqlQuery &q) {
                bindIn(q, ":_key", it.key());
                bindIn(q, ":_value", it.value());
            }))
            return false;
    }
    return t.commit();
}

// Rows are gathered in a local map and handed over only after a complete read. A failure part way
// therefore leaves out empty, never half filled. Should a key occur twice, the later row wins.
bool QConfigDatabase::readInformations(QMap<QString, QString> &out)
{
    out.clear();
    QMap<QString, QString> rows;
    const bool ok = m_db.read(QStringLiteral("SELECT * FROM tbl_informations WHERE 1 = 1;"), {},
                              [&](QSqlQuery &q) {
                                  rows.insert(m_db.column(q, "_key").toString(),
                                              m_db.column(q, "_value").toString());
                              });
    if (ok)
        out = rows;
    return ok;
}

// A missing key and a failed read both give a null string, so a caller that must tell them apart
// needs readInformations, which reports success separately.
QString QConfigDatabase::readInformation(const QString &key)
{
    QString value;
    if (!m_db.read(QStringLiteral("SELECT * FROM tbl_informations WHERE _key = :_key;"),
                   [&](QSqlQuery &q) { bindIn(q, ":_key", key); },
                   [&](QSqlQuery &q) { value = m_db.column(q, "_value").toString(); }))
        return {};
    return value;
}

bool QConfigDatabase::deleteInformation(const QString &key)
{
    return m_db.write(QStringLiteral("DELETE FROM tbl_informations WHERE _key = :_key;"),
                      [&](QSqlQuery &q) { bindIn(q, ":_key", key); });
}

bool QConfigDatabase::deleteAllInformations()
{
    // Removes the rows but keeps the table, so later saves need no setup.
    return m_db.write(QStringLiteral("DELETE FROM tbl_informations WHERE 1 = 1;"));
}

} // namespace Database
