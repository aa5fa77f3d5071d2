// tbl_devices: a device record (and a recorder's channel records) per row.
#include "configdatabase_p.h"
#include "devicelist_p.h"

#include <deviceinfo.h>
#include <devicerow.h>

namespace Database {

namespace {

const QString kInsertDevice = QStringLiteral(
    "INSERT INTO tbl_devices ( parent_device_index, device_channel, device_max_channel, "
    "device_type, device_name, model_name, model_type, shape_type, protocol_type, address, "
    "mac_address, zero_conf_address, id, password, stream_url_xml, event_enable, audio_enable, "
    "ptz_enable, ssl_enable, stream_port, setup_port, webserver_port, onvif_url, onvif_ptz, "
    "enable_dvrns, dvrns_id, dvrns_password, info_xml, high_stream, low_stream, pdi_protocol_id, "
    "pdi_model_id, manufacture_id, config_options, ptz_options, firmware, unique_key, "
    "search_port, support_fisheye, fisheye_lens_model, fisheye_lens_model_code, config_txt, "
    "enable_p2p, p2p_peer_id, device_max_monitor, sequence ) VALUES ( :parent_device_index, "
    ":device_channel, :device_max_channel, :device_type, :device_name, :model_name, :model_type, "
    ":shape_type, :protocol_type, :address, :mac_address, :zero_conf_address, :id, :password, "
    ":stream_url_xml, :event_enable, :audio_enable, :ptz_enable, :ssl_enable, :stream_port, "
    ":setup_port, :webserver_port, :onvif_url, :onvif_ptz, :enable_dvrns, :dvrns_id, "
    ":dvrns_password, :info_xml, :high_stream, :low_stream, :pdi_protocol_id, :pdi_model_id, "
    ":manufacture_id, :config_options, :ptz_options, :firmware, :unique_key, :search_port, "
    ":support_fisheye, :fisheye_lens_model, :fisheye_lens_model_code, :config_txt, :enable_p2p, "
    ":p2p_peer_id, :device_max_monitor, ( SELECT COALESCE( COUNT(*), 0 ) FROM tbl_devices ) + 1 "
    ");");

const QString kUpdateDevice = QStringLiteral(
    "UPDATE tbl_devices SET parent_device_index = :parent_device_index, device_channel = "
    ":device_channel, device_max_channel = :device_max_channel, device_type = :device_type, "
    "device_name = :device_name, model_name = :model_name, model_type = :model_type, shape_type "
    "= :shape_type, protocol_type = :protocol_type, address = :address, mac_address = "
    ":mac_address, zero_conf_address = :zero_conf_address, id = :id, password = :password, "
    "stream_url_xml = :stream_url_xml, event_enable = :event_enable, audio_enable = "
    ":audio_enable, ptz_enable = :ptz_enable, ssl_enable = :ssl_enable, stream_port = "
    ":stream_port, setup_port = :setup_port, webserver_port = :webserver_port, onvif_url = "
    ":onvif_url, onvif_ptz = :onvif_ptz, enable_dvrns = :enable_dvrns, dvrns_id = :dvrns_id, "
    "dvrns_password = :dvrns_password, info_xml = :info_xml, high_stream = :high_stream, "
    "low_stream = :low_stream, pdi_protocol_id = :pdi_protocol_id, pdi_model_id = "
    ":pdi_model_id, manufacture_id = :manufacture_id, config_options = :config_options, "
    "ptz_options = :ptz_options, firmware = :firmware, search_port = :search_port, sequence = "
    ":sequence, support_fisheye = :support_fisheye, fisheye_lens_model = :fisheye_lens_model, "
    "fisheye_lens_model_code = :fisheye_lens_model_code, config_txt = :config_txt, enable_p2p = "
    ":enable_p2p, p2p_peer_id = :p2p_peer_id, device_max_monitor = :device_max_monitor WHERE "
    "device_index = :device_index;");

const QString kDeviceIndex = QStringLiteral("device_index");
const QString kSequence = QStringLiteral("sequence");
const QString kUniqueKey = QStringLiteral("unique_key");
const QString kDeviceName = QStringLiteral("device_name");

enum class Statement { Insert, Update };

// Binds the record's row values by column name. The insert computes
// sequence itself and never binds device_index; the update never touches
// unique_key.
void bindDevice(QSqlQuery &q, const DEVICE_INFO &d, Statement kind, bool eventEnable)
{
    const QStringList &columns = DeviceColumns();
    const QVariantList values = DeviceInfoToRow(d);
    for (int i = 0; i < columns.size() && i < values.size(); ++i) {
        const QString &c = columns.at(i);
        if (c == kDeviceIndex || c == kSequence || (kind == Statement::Update && c == kUniqueKey))
            continue;
        // An unnamed device is stored under the name it reported, else "Camera".
        const QVariant v = c == kDeviceName ? QVariant(d.GetDeviceName(true)) : values.at(i);
        q.bindValue(QLatin1Char(':') + c, v, QSql::In);
    }
    bindIn(q, ":event_enable", eventEnable);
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
    return m_db.readRows(out, sql, {}, [&](QSqlQuery &q) {
        QVariantList values;
        values.reserve(columns.size());
        for (const QString &c : columns)
            values.append(m_db.manager()->value(q, c, QVariant()));
        return DeviceInfoFromRow(values);
    });
}

bool QConfigDatabase::readDevices(QList<TySpDeviceInfo> &out)
{
    return readDevicesFrom(QStringLiteral("SELECT * FROM tbl_devices WHERE 1 = 1;"), out);
}

bool QConfigDatabase::readDevicesByIndexes(QList<TySpDeviceInfo> &out, const QString &indexes)
{
    out.clear();
    // Only the integers of the list reach the statement text.
    QList<int> wanted;
    QStringList numbers;
    for (const QString &part : indexes.split(QLatin1Char(','))) {
        wanted.append(part.toInt());
        numbers.append(QString::number(wanted.last()));
    }
    QList<TySpDeviceInfo> rows;
    if (!readDevicesFrom(QStringLiteral("SELECT * FROM tbl_devices WHERE device_index IN ( %1 )")
                             .arg(numbers.join(QLatin1Char(','))),
                         rows))
        return false;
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
    if (!t.run(kInsertDevice,
               [&](QSqlQuery &q) { bindDevice(q, *device, Statement::Insert, true); }, &lastId))
        return false;
    takeIndex(*device, lastId);
    return t.commit();
}

bool QConfigDatabase::insertDevices(QList<TySpDeviceInfo> devices)
{
    Transaction t(m_db);
    bool any = false;
    auto insertOne = [&](DEVICE_INFO &d) {
        d.SetUniqueKey(newUniqueKey());
        qint64 lastId = 0;
        if (!t.run(kInsertDevice,
                   [&](QSqlQuery &q) { bindDevice(q, d, Statement::Insert, d.IsEventEnable()); },
                   &lastId))
            return false;
        takeIndex(d, lastId);
        return true;
    };
    for (const TySpDeviceInfo &d : qAsConst(devices)) {
        if (!d)
            continue;
        if (!insertOne(*d))
            return false;
        const QList<TySpDeviceInfo> children = d->GetChildren();
        for (const TySpDeviceInfo &c : children) {
            if (!c)
                continue;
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
    return m_db.write(kUpdateDevice, [&](QSqlQuery &q) {
        bindDevice(q, *device, Statement::Update, device->IsEventEnable());
    });
}

bool QConfigDatabase::updateDevices(QList<TySpDeviceInfo> devices)
{
    Transaction t(m_db);
    bool any = false;
    for (const TySpDeviceInfo &d : qAsConst(devices)) {
        if (!d)
            continue;
        if (!t.run(kUpdateDevice,
                   [&](QSqlQuery &q) { bindDevice(q, *d, Statement::Update, d->IsEventEnable()); }))
            return false;
        any = true;
    }
    return any && t.commit();
}

bool QConfigDatabase::deleteDevice(int deviceIndex)
{
    return m_db.write(QStringLiteral("DELETE FROM tbl_devices WHERE device_index = :device_index;"),
                      [&](QSqlQuery &q) { bindIn(q, ":device_index", deviceIndex); });
}

bool QConfigDatabase::deleteAllDevices()
{
    return m_db.write(QStringLiteral("DELETE FROM tbl_devices WHERE 1 = 1;"));
}

} // namespace Database
