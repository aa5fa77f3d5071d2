// tbl_eventpolicy.
#include "configdatabase_p.h"
#include "devicelist_p.h"

namespace Database {

namespace {

// Encodes the maps and the schedule into the record's byte fields and fills
// an empty device-list text from the record's devices.
void prepareForWrite(EVENTPOLICY_STRUCT &p)
{
    // The maps and the schedule are the source of truth when writing. The byte fields are
    // overwritten on every write, so a change made only to the bytes is lost.
    p.eventin_values = encodeValueMap(p.eventin_map);
    p.eventout_values = encodeValueMap(p.eventout_map);
    p.event_schedule = encodeSchedule(p.schedule);
    // A text that is already there wins over the device list. With an empty text, devices 4 and 9
    // give "4,9"; with the text "2" the same devices change nothing. To store a changed device
    // list, the text has to be emptied first. The same holds for the output side below.
    if (p.eventin_device_list.isEmpty())
        p.eventin_device_list = deviceIndexText(p.eventin_devices);
    if (p.eventout_device_list.isEmpty())
        p.eventout_device_list = deviceIndexText(p.eventout_devices);
}

// Binds the columns that insert and update have in common, so both statements must use these
// placeholder names. It reads the encoded byte fields, which means prepareForWrite must have run
// on the record. The unique key and the policy index are bound by the callers, since each belongs
// to only one statement.
void bindColumns(QSqlQuery &q, const EVENTPOLICY_STRUCT &p)
{
    bindIn(q, ":eventin_type", p.eventin_type);
    bindBlob(q, ":eventin_values", p.eventin_values);
    bindIn(q, ":eventin_device_list", p.eventin_device_list);
    bindIn(q, ":eventout_type", p.eventout_type);
    bindBlob(q, ":eventout_values", p.eventout_values);
    bindIn(q, ":eventout_device_list", p.eventout_device_list);
    bindBlob(q, ":event_schedule", p.event_schedule);
}

} // namespace

bool QConfigDatabase::readEventPolicies(QList<TySpEventPolicy> &out)
{
    return m_db.readRows(
        out, QStringLiteral("SELECT * FROM tbl_eventpolicy WHERE 1 = 1"), {}, [&](QSqlQuery &q) {
            TySpEventPolicy p(new EVENTPOLICY_STRUCT);
            p->event_policy_index = m_db.column(q, "event_policy_index").toInt();
            p->eventin_type = m_db.column(q, "eventin_type").toInt();
            // The raw bytes are kept in the record next to their decoded form, which is produced
            // below once all columns are read.
            p->eventin_values = m_db.column(q, "eventin_values").toByteArray();
            p->eventin_device_list = m_db.column(q, "eventin_device_list").toString();
            p->eventout_type = m_db.column(q, "eventout_type").toInt();
            p->eventout_values = m_db.column(q, "eventout_values").toByteArray();
            p->eventout_device_list = m_db.column(q, "eventout_device_list").toString();
            p->event_schedule = m_db.column(q, "event_schedule").toByteArray();
            p->unique_key = m_db.column(q, "unique_key").toString();
            // The decoders mirror the encoders in prepareForWrite, so a change of format has to be
            // made on both sides. The device lists come back as text only; the lists of device
            // objects are not filled here.
            p->eventin_map = decodeValueMap(p->eventin_values);
            p->eventout_map = decodeValueMap(p->eventout_values);
            p->schedule = decodeSchedule(p->event_schedule);
            return p;
        });
}

bool QConfigDatabase::insertEventPolicy(const TySpEventPolicy &policy)
{
    if (!policy)
        return false;
    // A reference to the caller's record, not a copy: the key, the encoded fields, the filled-in
    // device texts and the index all show up there afterwards.
    EVENTPOLICY_STRUCT &p = *policy;
    Transaction t(m_db);
    p.unique_key = newUniqueKey();
    qint64 lastId = 0;
    const bool ok = t.run(
        QStringLiteral("INSERT INTO tbl_eventpolicy ( eventin_type, eventin_values, "
                       "eventin_device_list, eventout_type, eventout_values, eventout_device_list, "
                       "event_schedule, unique_key ) VALUES ( :eventin_type, :eventin_values, "
                       ":eventin_device_list, :eventout_type, :eventout_values, "
                       ":eventout_device_list, :event_schedule, :unique_key );"),
        [&](QSqlQuery &q) {
            // Must come before bindColumns, or the bytes of the last encoding would be stored
            // instead of the present maps and schedule.
            prepareForWrite(p);
            bindColumns(q, p);
            bindIn(q, ":unique_key", p.unique_key);
        },
        &lastId);
    if (!ok)
        return false;
    // Reached only after a successful insert, so a failed one leaves the record's old index in
    // place.
    p.event_policy_index = int(lastId);
    return t.commit();
}

bool QConfigDatabase::updateEventPolicy(const TySpEventPolicy &policy)
{
    if (!policy)
        return false;
    EVENTPOLICY_STRUCT &p = *policy;
    Transaction t(m_db);
    // Encodes before the statement runs, as the binder only copies the prepared fields across. The
    // record keeps these changes even if the update fails.
    prepareForWrite(p);
    // The commit is tried only if the statement ran. The row is found by its index, and its unique
    // key is not part of the update.
    return t.run(QStringLiteral("UPDATE tbl_eventpolicy SET eventin_type = :eventin_type, "
                                "eventin_values = :eventin_values, eventin_device_list = "
                                ":eventin_device_list, eventout_type = :eventout_type, "
                                "eventout_values = :eventout_values, eventout_device_list = "
                                ":eventout_device_list, event_schedule = :event_schedule WHERE "
                                "event_policy_index = :event_policy_index;"),
                 [&](QSqlQuery &q) {
                     bindColumns(q, p);
                     bindIn(q, ":event_policy_index", p.event_policy_index);
                 })
           && t.commit();
}

bool QConfigDatabase::deleteEventPolicy(int eventPolicyIndex)
{
    // The policy's device lists are columns of the same row, so one statement removes all of it.
    return m_db.write(QStringLiteral("DELETE FROM tbl_eventpolicy WHERE event_policy_index = "
                                     ":event_policy_index;"),
                      [&](QSqlQuery &q) { bindIn(q, ":event_policy_index", eventPolicyIndex); });
}

bool QConfigDatabase::deleteAllEventPolicies()
{
    // Clears every policy in a single statement without reading any of them first.
    return m_db.write(QStringLiteral("DELETE FROM tbl_eventpolicy WHERE 1 = 1;"));
}

} // namespace Database
