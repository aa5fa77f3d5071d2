// "Preference.xml": whatever it holds, what we write back reads as itself.
#include <config/preference.h>

#include <QBuffer>
#include <QDomDocument>

#include <cstdint>
#include <cstdlib>

namespace {
// Checks that preferences settle after one round of writing and reading. The input is read into a
// first record, whose written form gives the second, whose written form gives the last; the second
// and the last must agree in every field compared here. Input that is not XML, or that the reader
// refuses, is dropped before anything is written.
bool sameRecord(const PREFERENCE_STRUCT &a, const PREFERENCE_STRUCT &b)
{
    return a.date_format == b.date_format && a.time_format == b.time_format
        && a.current_language == b.current_language && a.snapshot_path == b.snapshot_path
        && a.status_check == b.status_check && a.live_stream == b.live_stream
        && a.osd_enable == b.osd_enable && a.osd_enable_mic == b.osd_enable_mic
        && a.auto_login_id == b.auto_login_id && a.auto_login_password == b.auto_login_password
        && a.auto_restore_min == b.auto_restore_min
        && a.log_storage_period == b.log_storage_period && a.record_path == b.record_path
        && a.event_alert == b.event_alert && a.event_alert_sec == b.event_alert_sec;
}

QByteArray written(const PREFERENCE_STRUCT &p)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // A record that could be read must also be writable, so a failed write counts as a finding.
    if (!Preference::write(&buffer, p))
        abort();
    return buffer.data();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QDomDocument doc;
    // fromRawData does not copy, so the array is valid only while the caller's data is; it is gone
    // when this statement ends.
    if (!doc.setContent(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size))))
        return 0;
    PREFERENCE_STRUCT first;
    if (!Preference::read(doc, first))
        return 0;

    // The writer turns coded numbers out of range into 0, so the second
    // reading is the fixed point to compare with.
    QDomDocument again;
    if (!again.setContent(written(first)))
        abort();
    PREFERENCE_STRUCT second;
    Preference::read(again, second);
    QDomDocument third;
    if (!third.setContent(written(second)))
        abort();
    PREFERENCE_STRUCT last;
    Preference::read(third, last);
    if (!sameRecord(second, last))
        abort();
    return 0;
}
