// tbl_device_groups.
#include "configdatabase_p.h"

namespace Database {

namespace {

// The new group's sequence is computed inside the statement from the number of rows present: with
// three groups stored, the next one gets 4. The binder has no :sequence to fill for that reason.
// The count drops after a delete, so sequence numbers are an ordering aid and not a unique id.
const QString kInsertGroup = QStringLiteral(
    "INSERT INTO tbl_device_groups ( parent_device_group_index, device_group_name, device_list, "
    "unique_key, sequence ) VALUES ( :parent_device_group_index, :device_group_name, "
    ":device_list, :unique_key, ( SELECT COALESCE( COUNT(*), 0 ) FROM tbl_device_groups ) + 1 );");

// Fills every placeholder of kInsertGroup, so the two have to be changed together. The unique key
// and the parent index must already be set in the record.
void bindInsert(QSqlQuery &q, const DEVICE_GROUP_INFO &g)
{
    bindIn(q, ":parent_device_group_index", g.parent_device_group_index);
    bindIn(q, ":device_group_name", g.device_group_name);
    bindIn(q, ":device_list", g.device_list);
    bindIn(q, ":unique_key", g.unique_key);
}

void takeIndex(DEVICE_GROUP_INFO &g, qint64 lastId)
{
    // The row id passes through int, the type deleteDeviceGroup takes its index in.
    g.device_group_index = qint64(int(lastId));
    g.sequence = int(lastId);
}

} // namespace

bool QConfigDatabase::readDeviceGroups(QList<TySpDeviceGroupInfo> &out)
{
    return m_db.readRows(out,
        QStringLiteral("SELECT * FROM tbl_device_groups WHERE 1 = 1;"), {}, [&](QSqlQuery &q) {
            // Each row gets a record of its own on the heap, held by the shared pointer that goes
            // into the list. The run-time keys group_key and parent_group_key are not columns and
            // are not filled here.
            TySpDeviceGroupInfo g(new DEVICE_GROUP_INFO);
            g->device_group_index = qint64(m_db.column(q, "device_group_index").toUInt());
            g->parent_device_group_index = qint64(m_db.column(q, "parent_device_group_index").toInt());
            g->device_group_name = m_db.column(q, "device_group_name").toString();
            g->device_list = m_db.column(q, "device_list").toString();
            g->unique_key = m_db.column(q, "unique_key").toString();
            g->sequence = m_db.column(q, "sequence").toInt();
            return g;
        });
}

bool QConfigDatabase::insertDeviceGroup(const TySpDeviceGroupInfo &group)
{
    if (!group)
        return false;
    Transaction t(m_db);
    // Unlike insertDeviceGroups, this method does not look up a parent: parent_device_group_index
    // is stored as the caller set it.
    group->unique_key = newUniqueKey();
    qint64 lastId = 0;
    if (!t.run(kInsertGroup, [&](QSqlQuery &q) { bindInsert(q, *group); }, &lastId))
        return false;
    takeIndex(*group, lastId);
    return t.commit();
}

// Stores a whole set of groups in one transaction and turns the parent links by run-time key into
// links by row index. One failed insert drops the entire set.
bool QConfigDatabase::insertDeviceGroups(QList<TySpDeviceGroupInfo> groups)
{
    Transaction t(m_db);
    // Stays false when the list is empty or holds only null entries; the method then returns false
    // without committing.
    bool any = false;
    for (const TySpDeviceGroupInfo &g : qAsConst(groups)) {
        if (!g)
            continue;
        g->unique_key = newUniqueKey();
        // The parent is the first entry whose run-time key this group names;
        // parents listed earlier already hold their new row index.
        // An empty parent key names no parent (it would match any entry
        // without a run-time key, the group itself included).
        g->parent_device_group_index = 0;
        // Parents must come before their children in the list. If group "a" is stored first and
        // gets index 5, a later group with parent key "a" is stored with parent 5. Listed the
        // other way round, the child would take whatever index the parent record held before its
        // insert.
        for (const TySpDeviceGroupInfo &p : qAsConst(groups)) {
            if (g->parent_group_key.isEmpty())
                break;
            if (p && p->group_key == g->parent_group_key) {
                g->parent_device_group_index = p->device_group_index;
                break;
            }
        }
        qint64 lastId = 0;
        if (!t.run(kInsertGroup, [&](QSqlQuery &q) { bindInsert(q, *g); }, &lastId))
            return false;
        // Has to run before the next pass of the loop, because later groups read their parent's
        // index from this record.
        takeIndex(*g, lastId);
        any = true;
    }
    return any && t.commit();
}

bool QConfigDatabase::updateDeviceGroup(const TySpDeviceGroupInfo &group)
{
    if (!group)
        return false;
    // The unique key is left out of the SET list, so it stays the same for the life of the row.
    // The sequence is taken from the record here, which makes this the way to store a changed
    // order.
    return m_db.write(QStringLiteral("UPDATE tbl_device_groups SET parent_device_group_index = "
                                     ":parent_device_group_index, device_group_name = "
                                     ":device_group_name, device_list = :device_list, sequence = "
                                     ":sequence WHERE device_group_index = :device_group_index;"),
                      [&](QSqlQuery &q) {
                          bindIn(q, ":parent_device_group_index", group->parent_device_group_index);
                          bindIn(q, ":device_group_name", group->device_group_name);
                          bindIn(q, ":device_list", group->device_list);
                          bindIn(q, ":sequence", quint32(group->sequence));
                          bindIn(q, ":device_group_index", group->device_group_index);
                      });
}

bool QConfigDatabase::deleteDeviceGroup(int deviceGroupIndex)
{
    // Only the named row goes. Groups that have it as parent keep their parent_device_group_index.
    return m_db.write(QStringLiteral("DELETE FROM tbl_device_groups WHERE device_group_index = "
                                     ":device_group_index;"),
                      [&](QSqlQuery &q) { bindIn(q, ":device_group_index", deviceGroupIndex); });
}

bool QConfigDatabase::deleteAllDeviceGroups()
{
    return m_db.write(QStringLiteral("DELETE FROM tbl_device_groups WHERE 1 = 1;"));
}

} // namespace Database
