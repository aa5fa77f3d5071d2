#include "globalconfig.h"
#include "preference.h"
#include "xmltext.h"

#include <common/seedcipher.h>

#include <QDomDocument>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamWriter>

namespace {

const char *const kLocales[] = {"en_EN", "ko_KO", "it_IT", "ja_JA", "ru_RU", "de_DE", "fr_FR"};

// A coded number outside 0..max is written as "0".
QString coded(int value, int max)
{
    return QString::number(value >= 0 && value <= max ? value : 0);
}

QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }


QString preferencePath(const QString &workDirectory)
{
    return QStringLiteral("%1/Preference.xml").arg(workDirectory);
}

// The text of the first direct child element called name; empty when absent.
QString valueOf(const QDomElement &section, const char *name)
{
    const QDomElement e = section.firstChildElement(QLatin1String(name));
    return e.isNull() ? QString() : e.firstChild().nodeValue();
}

int number(const QDomElement &section, const char *name)
{
    return valueOf(section, name).toInt();
}

bool parseFile(const QString &path, QDomDocument &doc)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return doc.setContent(&file);
}

QDomElement findRoot(const QDomDocument &doc)
{
    const QDomNodeList roots = doc.elementsByTagName(QStringLiteral("PREFERENCE"));
    return roots.isEmpty() ? QDomElement() : roots.at(0).toElement();
}

} // namespace

QString Preference::dateTimeFormat(int dateFormat, int timeFormat)
{
    QString date;
    switch (dateFormat) {
    case 0: date = QStringLiteral("yyyy/MM/dd "); break;
    case 1: date = QStringLiteral("dd/MM/yyyy "); break;
    case 2: date = QStringLiteral("MM/dd/yyyy "); break;
    default: break;
    }
    QString time;
    switch (timeFormat) {
    case 0: time = QStringLiteral("AP hh:mm:ss"); break;
    case 1: time = QStringLiteral("hh:mm:ss"); break;
    default: break;
    }
    return date + time;
}

int Preference::liveStreamType(int liveStream)
{
    switch (liveStream) {
    case 1:
        return 0;
    case 2:
        return 1;
    default:
        return 2;
    }
}

QString Preference::localeName(int language)
{
    if (language < 0 || language > 6)
        return QString::fromLatin1(kLocales[0]);
    return QString::fromLatin1(kLocales[language]);
}

void PREFERENCE_STRUCT::resetToDefaults()
{
    const QString id = auto_login_id;
    const QString password = auto_login_password;
    *this = PREFERENCE_STRUCT();
    auto_login_id = id;
    auto_login_password = password;
    snapshot_path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    video_path = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    record_path = video_path;
}

bool Preference::write(QIODevice *device, const PREFERENCE_STRUCT &p)
{
    QXmlStreamWriter w(device);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("PREFERENCE"));

    w.writeStartElement(QStringLiteral("SYSTEM"));
    w.writeTextElement(QStringLiteral("date_format"), coded(p.date_format, 2));
    w.writeTextElement(QStringLiteral("time_format"), coded(p.time_format, 1));
    w.writeTextElement(QStringLiteral("current_language"), coded(p.current_language, 6));
    w.writeTextElement(QStringLiteral("snapshot_path"), xmlText(p.snapshot_path));
    w.writeTextElement(QStringLiteral("video_path"), xmlText(p.video_path));
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("DEVICE"));
    w.writeTextElement(QStringLiteral("status_check"), QString::number(p.status_check));
    w.writeTextElement(QStringLiteral("live_stream"), coded(p.live_stream, 2));
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("DISPLAY"));
    w.writeTextElement(QStringLiteral("osd_enable"), flag(p.osd_enable));
    w.writeTextElement(QStringLiteral("osd_record_status"), flag(p.osd_record_status));
    w.writeTextElement(QStringLiteral("osd_camera_name"), flag(p.osd_camera_name));
    w.writeTextElement(QStringLiteral("osd_datetime"), flag(p.osd_datetime));
    w.writeTextElement(QStringLiteral("osd_event_alert"), QString::number(p.osd_event_alert));
    w.writeTextElement(QStringLiteral("osd_enable_mic"), flag(p.osd_enable_mic));
    w.writeTextElement(QStringLiteral("osd_enable_audio"), flag(p.osd_enable_audio));
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("USER"));
    w.writeTextElement(QStringLiteral("auto_login"), flag(p.auto_login));
    w.writeTextElement(QStringLiteral("auto_login_value1"), EncryptText(p.auto_login_id));
    w.writeTextElement(QStringLiteral("auto_login_value2"), EncryptText(p.auto_login_password));
    w.writeTextElement(QStringLiteral("last_session_recovery"), flag(p.last_session_recovery));
    w.writeTextElement(QStringLiteral("userinfo_check_logout"), flag(p.userinfo_check_logout));
    w.writeTextElement(QStringLiteral("auto_lockLogout_enable"), flag(p.auto_lockLogout_enable));
    w.writeTextElement(QStringLiteral("auto_lockLogout"), coded(p.auto_lockLogout, 1));
    w.writeTextElement(QStringLiteral("auto_lockLogout_time"),
                       QString::number(p.auto_lockLogout_time));
    w.writeTextElement(QStringLiteral("auto_lockLogout_security_level"),
                       QString::number(p.auto_lockLogout_security_level));
    w.writeTextElement(QStringLiteral("auto_restore_enable"), flag(p.auto_restore_enable));
    w.writeTextElement(QStringLiteral("auto_restore_min"), QString::number(p.auto_restore_min));
    w.writeTextElement(QStringLiteral("side_panel_pos"), QString::number(p.side_panel_pos));
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("LOG"));
    w.writeTextElement(QStringLiteral("log_storage_period"),
                       QString::number(p.log_storage_period));
    w.writeTextElement(QStringLiteral("log_output_count"), QString::number(p.log_output_count));
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("EMERGENCY_RECORD"));
    w.writeTextElement(QStringLiteral("record_path"), xmlText(p.record_path));
    w.writeTextElement(QStringLiteral("record_stream"), QString::number(p.record_stream));
    w.writeTextElement(QStringLiteral("record_period"), QString::number(p.record_period));
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("MAP"));
    w.writeTextElement(QStringLiteral("event_alert"), flag(p.event_alert));
    w.writeTextElement(QStringLiteral("event_alert_sec"), QString::number(p.event_alert_sec));
    w.writeEndElement();

    w.writeEndElement();
    w.writeEndDocument();
    return !w.hasError();
}

bool QGlobalConfig::savePreference(PREFERENCE_STRUCT p)
{
    // Written beside the old file and renamed over it, so a failed write
    // never leaves a half file behind.
    QSaveFile file(preferencePath(getWorkDirectory()));
    // A new file would get the umask's rights; an old one keeps its own.
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    if (!Preference::write(&file, p)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void QGlobalConfig::loadPreference()
{
    PREFERENCE_STRUCT &p = m_preference;
    p.resetToDefaults();
    QLocale::setDefault(QLocale(QStringLiteral("en_EN")));
    const QString path = preferencePath(getWorkDirectory());

    QDomDocument doc;
    if (!parseFile(path, doc)) {
        savePreference(p);
        if (!parseFile(path, doc))
            return;
    }
    Preference::read(doc, p);
    QLocale::setDefault(QLocale(Preference::localeName(p.current_language)));
}

bool Preference::read(const QDomDocument &doc, PREFERENCE_STRUCT &p)
{
    const QDomElement root = findRoot(doc);
    if (root.isNull())
        return false;

    QDomElement s = root.firstChildElement(QStringLiteral("SYSTEM"));
    if (!s.isNull()) {
        p.date_format = number(s, "date_format");
        p.time_format = number(s, "time_format");
        p.current_language = number(s, "current_language");
        p.snapshot_path = valueOf(s, "snapshot_path");
        p.video_path = valueOf(s, "video_path");
    }

    s = root.firstChildElement(QStringLiteral("DEVICE"));
    if (!s.isNull()) {
        p.status_check = number(s, "status_check");
        p.live_stream = number(s, "live_stream");
    }
    s = root.firstChildElement(QStringLiteral("DISPLAY"));
    if (!s.isNull()) {
        p.osd_enable = number(s, "osd_enable") != 0;
        p.osd_record_status = number(s, "osd_record_status") != 0;
        p.osd_camera_name = number(s, "osd_camera_name") != 0;
        p.osd_datetime = number(s, "osd_datetime") != 0;
        p.osd_event_alert = number(s, "osd_event_alert");
        if (!valueOf(s, "osd_enable_mic").isEmpty())
            p.osd_enable_mic = number(s, "osd_enable_mic") != 0;
        if (!valueOf(s, "osd_enable_audio").isEmpty())
            p.osd_enable_audio = number(s, "osd_enable_audio") != 0;
    }
    s = root.firstChildElement(QStringLiteral("USER"));
    if (!s.isNull()) {
        p.auto_login = number(s, "auto_login") != 0;
        p.auto_login_id = DecryptText(valueOf(s, "auto_login_value1"));
        p.auto_login_password = DecryptText(valueOf(s, "auto_login_value2"));
        p.last_session_recovery = number(s, "last_session_recovery") != 0;
        p.userinfo_check_logout = number(s, "userinfo_check_logout") != 0;
        p.auto_lockLogout_enable = number(s, "auto_lockLogout_enable") != 0;
        p.auto_lockLogout = number(s, "auto_lockLogout");
        p.auto_lockLogout_time = number(s, "auto_lockLogout_time");
        p.auto_lockLogout_security_level = number(s, "auto_lockLogout_security_level");
        p.auto_restore_enable = number(s, "auto_restore_enable") != 0;
        p.auto_restore_min = number(s, "auto_restore_min");
        if (p.auto_restore_min < 1)
            p.auto_restore_min = 5;
        p.side_panel_pos = number(s, "side_panel_pos");
    }
    s = root.firstChildElement(QStringLiteral("LOG"));
    if (!s.isNull()) {
        // A period of 0 or less would purge the whole activity log, so an
        // empty, broken or non-positive value keeps the default.
        bool ok = false;
        const int period = valueOf(s, "log_storage_period").toInt(&ok);
        p.log_storage_period = ok && period > 0 ? period : Preference::kDefaultLogStoragePeriod;
        p.log_output_count = number(s, "log_output_count");
    }
    s = root.firstChildElement(QStringLiteral("EMERGENCY_RECORD"));
    if (!s.isNull()) {
        p.record_path = valueOf(s, "record_path");
        p.record_stream = number(s, "record_stream");
        p.record_period = number(s, "record_period");
    }
    s = root.firstChildElement(QStringLiteral("MAP"));
    if (!s.isNull()) {
        p.event_alert = number(s, "event_alert") != 0;
        p.event_alert_sec = number(s, "event_alert_sec");
    }
    return true;
}
