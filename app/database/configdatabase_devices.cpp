// tbl_devices: a device record (and a recorder's channel records) per row.
#include "configdatabase_p.h"
#include "devicelist_p.h"

#include <devices/deviceinfo.h>
#include <devices/devicerow.h>

#include <QSqlRecord>
#include <QVector>

namespace Database {

namespace {

// These names are compared with the entries of DeviceColumns() to pick out the columns that need
// special treatment, so they must match the spelling used there.
const QString kDeviceIndex = QStringLiteral("device_index");
const QString kSequence = QStringLiteral("sequence");
const QString kUniqueKey = QStringLiteral("unique_key");
const QString kDeviceName = QStringLiteral("device_name");
// Stored with every write, never loaded: loaded devices start with all events on.
const QString kEventEnable = QStringLiteral("event_enable");

// The statements, built once from the device table's columns (our own
// constants; every value is bound). A new device takes the next sequence
// number; an update keeps the unique key.
const QString &insertDeviceSql()
{
    // The static local is initialised on the first call and kept for the whole run, so returning a
    // reference is valid. Both loops over names and values run together, which keeps each value
    // under its own column.
    static const QString sql = [] {
        QStringList names;
        QStringList values;
        for (const QString &c : DeviceColumns() + QStringList{kEventEnable}) {
            // The device index is left to the database, which assigns it as the row is added; the
            // insert methods get it back as lastId.
            if (c == kDeviceIndex)
                continue;
            names.append(c);
            // Every column gets a placeholder of its own name except sequence, which is computed
            // from the row count. For the columns device_name and sequence the values become
            // ":device_name, ( SELECT ... ) + 1", followed by ":event_enable".
            values.append(c == kSequence
                              ? QStringLiteral("( SELECT COALESCE( COUNT(*), 0 ) FROM tbl_devices ) + 1")
                              : QLatin1Char(':') + c);
        }
        // The two-argument form of arg() replaces both markers in one pass, so the inserted names
        // are not searched for markers again.
        return QStringLiteral("INSERT INTO tbl_devices ( %1 ) VALUES ( %2 );")
            .arg(names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    }();
    return sql;
}

const QString &updateDeviceSql()
{
    static const QString sql = [] {
        QStringList sets;
        for (const QString &c : DeviceColumns() + QStringList{kEventEnable}) {
            // Each remaining column becomes a pair such as "device_name = :device_name". The
            // device index appears only in the WHERE clause, where it selects the row.
            if (c != kDeviceIndex && c != kUniqueKey)
                sets.append(c + QStringLiteral(" = :") + c);
        }
        return QStringLiteral("UPDATE tbl_devices SET %1 WHERE device_index = :device_index;")
            .arg(sets.join(QStringLiteral(", ")));
    }();
    return sql;
}

// Tells bindDevice which of the two statements it is filling, as they differ in their
// placeholders.
enum class Statement { Insert, Update };

// Binds the record's row values by column name. The insert computes
// sequence itself and never binds device_index; the update never touches
// unique_key.
void bindDevice(QSqlQuery &q, const DEVICE_INFO &d, Statement kind, bool eventEnable)
{
    // DeviceInfoToRow must give its values in the order of DeviceColumns(), since the two lists
    // are matched by position. The loop stops at the end of the shorter one.
    const QStringList &columns = DeviceColumns();
    const QVariantList values = DeviceInfoToRow(d);
    for (int i = 0; i < columns.size() && i < values.size(); ++i) {
        const QString &c = columns.at(i);
        // The values skipped here either have no placeholder in the statement or, for an update,
        // are bound after the loop from the record's getters.
        if (c == kDeviceIndex || c == kSequence || (kind == Statement::Update && c == kUniqueKey))
            continue;
        // An unnamed device is stored under the name it reported, else "Camera".
        const QVariant v = c == kDeviceName ? QVariant(d.GetDeviceName(true)) : values.at(i);
        q.bindValue(QLatin1Char(':') + c, v, QSql::In);
    }
    q.bindValue(QLatin1Char(':') + kEventEnable, eventEnable, QSql::In);
    // An update needs the stored position and the row to change; an insert has neither
    // placeholder.
    if (kind == Statement::Update) {
        bindIn(q, ":sequence", d.GetSequence());
        bindIn(q, ":device_index", d.GetDeviceIndex());
    }
}

void takeIndex(DEVICE_INFO &d, qint64 lastId)
{
    d.SetDeviceIndex(qint64(int(lastId)));
    d.SetSequence(int(lastId));
}

} // namespace

// Joins the indexes of the devices with commas, the form that readDevicesByIndexes takes apart.
// Devices 3, null and 7 give "3,7". The comma depends on text already being present, not on the
// loop position, so a null entry at the front leaves no stray comma. An empty list gives an empty
// text.
QString deviceIndexText(const QList<TySpDeviceInfo> &devices)
{
    QString text;
    for (const TySpDeviceInfo &d : devices) {
        if (!d)
            continue;
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += QString::number(d->GetDeviceIndex());
    }
    return text;
}

bool QConfigDatabase::readDevicesFrom(const QString &sql, QList<TySpDeviceInfo> &out)
{
    const QStringList &columns = DeviceColumns();
    // Each column's place in the result, found once at the first row: by
    // name for every value of every row, the lookup was quadratic in the
    // table's width. A column the file lacks reads as a null value.
    QVector<int> places;
    return m_db.readRows(out, sql, {}, [&](QSqlQuery &q) {
        if (places.isEmpty()) {
            const QSqlRecord fields = q.record();
            places.reserve(columns.size());
            // The places follow the order of DeviceColumns(), not that of the table, so the values
            // reach DeviceInfoFromRow in the order bindDevice also relies on. A name the result
            // does not have is noted as -1.
            for (const QString &c : columns)
                places.append(fields.indexOf(c));
        }
        QVariantList values;
        values.reserve(places.size());
        for (int at : qAsConst(places))
            values.append(at < 0 ? QVariant() : q.value(at));
        return DeviceInfoFromRow(values);
    });
}

bool QConfigDatabase::readDevices(QList<TySpDeviceInfo> &out)
{
    return readDevicesFrom(QStringLiteral("SELECT * FROM tbl_devices WHERE 1 = 1;"), out);
}

// Returns the devices in the order of the given text. Indexes without a row are left out, and true
// means only that the query worked, even if nothing was found.
bool QConfigDatabase::readDevicesByIndexes(QList<TySpDeviceInfo> &out, const QString &indexes)
{
    out.clear();
    // Only the integers of the list reach the statement text.
    QList<int> wanted;
    QStringList numbers;
    // A part that is no number becomes 0: "7,x" asks for 7 and 0. Splitting an empty text still
    // yields one empty part, so the IN list is never empty.
    for (const QString &part : indexes.split(QLatin1Char(','))) {
        wanted.append(part.toInt());
        numbers.append(QString::number(wanted.last()));
    }
    QList<TySpDeviceInfo> rows;
    if (!readDevicesFrom(QStringLiteral("SELECT * FROM tbl_devices WHERE device_index IN ( %1 )")
                             .arg(numbers.join(QLatin1Char(','))),
                         rows))
        return false;
    // An IN query promises no order, so the rows are picked out one by one as they were asked for.
    // takeAt removes a row once used, so "7,3,7" yields device 7, then 3, and the second 7 finds
    // nothing.
    for (int index : qAsConst(wanted)) {
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i)->GetDeviceIndex() == index) {
                out.append(rows.takeAt(i));
                break;
            }
        }
    }
    return true;
}

bool QConfigDatabase::insertDevice(const TySpDeviceInfo &device)
{
    if (!device)
        return false;
    Transaction t(m_db);
    device->SetUniqueKey(newUniqueKey());
    qint64 lastId = 0;
    // A device added on its own is stored with events on, whatever its record says; insertDevices
    // stores the record's own setting.
    if (!t.run(insertDeviceSql(),
               [&](QSqlQuery &q) { bindDevice(q, *device, Statement::Insert, true); }, &lastId))
        return false;
    takeIndex(*device, lastId);
    return t.commit();
}

bool QConfigDatabase::insertDevices(QList<TySpDeviceInfo> devices)
{
    Transaction t(m_db);
    bool any = false;
    // Writes one device inside the surrounding transaction and is used for parents and children
    // alike. It leaves the commit to the end of the method.
    auto insertOne = [&](DEVICE_INFO &d) {
        d.SetUniqueKey(newUniqueKey());
        qint64 lastId = 0;
        if (!t.run(insertDeviceSql(),
                   [&](QSqlQuery &q) { bindDevice(q, d, Statement::Insert, d.IsEventEnable()); },
                   &lastId))
            return false;
        takeIndex(d, lastId);
        return true;
    };
    for (const TySpDeviceInfo &d : qAsConst(devices)) {
        if (!d)
            continue;
        // The parent has to be stored before its children, because they need the row index it gets
        // here.
        if (!insertOne(*d))
            return false;
        const QList<TySpDeviceInfo> children = d->GetChildren();
        for (const TySpDeviceInfo &c : children) {
            if (!c)
                continue;
            // A recorder stored at index 12 gives each of its channels the parent index 12. Only
            // this one level is followed; children of children are not written.
            c->SetParentDeviceIndex(d->GetDeviceIndex());
            if (!insertOne(*c))
                return false;
        }
        any = true;
    }
    return any && t.commit();
}

bool QConfigDatabase::updateDevice(const TySpDeviceInfo &device)
{
    if (!device)
        return false;
    return m_db.write(updateDeviceSql(), [&](QSqlQuery &q) {
        bindDevice(q, *device, Statement::Update, device->IsEventEnable());
    });
}

// Writes the one column and leaves the rest of the row alone, so no device record is needed.
bool QConfigDatabase::updateDeviceCertificatePin(qint64 deviceIndex, const QString &pin)
{
    return m_db.write(QStringLiteral("UPDATE tbl_devices SET certificate_sha256 = :pin WHERE device_index = :device_index;"),
                      [&](QSqlQuery &q) {
                          bindIn(q, ":pin", pin);
                          q.bindValue(QStringLiteral(":device_index"), deviceIndex);
                      });
}

// Changes all listed devices or none. Children are not followed as in insertDevices, so a channel
// is updated only if it is in the list itself. A list without a usable entry returns false.
bool QConfigDatabase::updateDevices(QList<TySpDeviceInfo> devices)
{
    Transaction t(m_db);
    bool any = false;
    for (const TySpDeviceInfo &d : qAsConst(devices)) {
        if (!d)
            continue;
        if (!t.run(updateDeviceSql(),
                   [&](QSqlQuery &q) { bindDevice(q, *d, Statement::Update, d->IsEventEnable()); }))
            return false;
        any = true;
    }
    return any && t.commit();
}

bool QConfigDatabase::deleteDevice(int deviceIndex)
{
    // Matches on the row's own index only; channel rows that name this device as their parent are
    // not removed with it.
    return m_db.write(QStringLiteral("DELETE FROM tbl_devices WHERE device_index = :device_index;"),
                      [&](QSqlQuery &q) { bindIn(q, ":device_index", deviceIndex); });
}

bool QConfigDatabase::deleteAllDevices()
{
    return m_db.write(QStringLiteral("DELETE FROM tbl_devices WHERE 1 = 1;"));
}

} // namespace Database
