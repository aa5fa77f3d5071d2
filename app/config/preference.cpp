/*
 * Moves the preferences between a PREFERENCE_STRUCT and Preference.xml. One table, kFields, drives
 * both directions: write walks it to produce the elements and read walks it to fetch them, so an
 * element's name, kind and bound stand in one place. Loading starts from the defaults, creates the
 * file when it cannot be parsed, lays the file's values over the defaults and then sets the
 * default locale from the language number. Saving goes through a temporary file that replaces the
 * old one on commit.
 */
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

// Indexed by the language number. The bound 6 in the current_language row and the range check in
// localeName both rest on these seven entries, so a new locale changes all three places.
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
    // An empty element has no child node, and a null node's value is an empty string, so an empty
    // element and a missing one look the same to take.
    const QDomElement e = section.firstChildElement(QLatin1String(name));
    return e.isNull() ? QString() : e.firstChild().nodeValue();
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
    // Searches the whole document, so the element is found even when it is not the outermost one;
    // the first match counts.
    const QDomNodeList roots = doc.elementsByTagName(QStringLiteral("PREFERENCE"));
    return roots.isEmpty() ? QDomElement() : roots.at(0).toElement();
}

// One element of the file: the section it stands in, its name, and the
// field it writes and reads. The table's order is the file's order.
struct Field {
    enum Kind {
        Number,       // a number as it is
        Coded,        // a number of 0..max, any other written as "0"
        Positive,     // a number above 0; a missing or other one reads as fallback
        Flag,         // "1" or "0"
        OptionalFlag, // as Flag, but a missing one keeps the default
        Text,         // a path, written without what XML cannot carry
        Secret,       // text enciphered in the file
    };
    const char *section;
    const char *name;
    Kind kind;
    // Just one of these three member pointers is set, the one that kind calls for. written and
    // take follow it without a null check, so a row has to be made with the helper that fits its
    // kind.
    int PREFERENCE_STRUCT::*number;
    bool PREFERENCE_STRUCT::*on;
    QString PREFERENCE_STRUCT::*text;
    int bound; // Coded: max; Positive: fallback
};

using P = PREFERENCE_STRUCT;

constexpr Field numberField(const char *section, const char *name, int P::*m, Field::Kind kind = Field::Number,
                       int bound = 0)
{
    return {section, name, kind, m, nullptr, nullptr, bound};
}

constexpr Field flagField(const char *section, const char *name, bool P::*m, Field::Kind kind = Field::Flag)
{
    return {section, name, kind, nullptr, m, nullptr, 0};
}

constexpr Field textField(const char *section, const char *name, QString P::*m, Field::Kind kind = Field::Text)
{
    return {section, name, kind, nullptr, nullptr, m, 0};
}

// Rows of one section must stay next to each other. write opens a new section element whenever the
// name changes, and read looks only into the first element of a name: a SYSTEM row placed after
// the DEVICE rows would land in a second SYSTEM element that is never read.
const Field kFields[] = {
    numberField("SYSTEM", "date_format", &P::date_format, Field::Coded, 2),
    numberField("SYSTEM", "time_format", &P::time_format, Field::Coded, 1),
    numberField("SYSTEM", "current_language", &P::current_language, Field::Coded, 6),
    textField("SYSTEM", "snapshot_path", &P::snapshot_path),
    textField("SYSTEM", "video_path", &P::video_path),
    numberField("DEVICE", "status_check", &P::status_check),
    numberField("DEVICE", "live_stream", &P::live_stream, Field::Coded, 2),
    flagField("DISPLAY", "osd_enable", &P::osd_enable),
    flagField("DISPLAY", "osd_record_status", &P::osd_record_status),
    flagField("DISPLAY", "osd_camera_name", &P::osd_camera_name),
    flagField("DISPLAY", "osd_datetime", &P::osd_datetime),
    numberField("DISPLAY", "osd_event_alert", &P::osd_event_alert),
    flagField("DISPLAY", "osd_enable_mic", &P::osd_enable_mic, Field::OptionalFlag),
    flagField("DISPLAY", "osd_enable_audio", &P::osd_enable_audio, Field::OptionalFlag),
    flagField("USER", "auto_login", &P::auto_login),
    textField("USER", "auto_login_value1", &P::auto_login_id, Field::Secret),
    textField("USER", "auto_login_value2", &P::auto_login_password, Field::Secret),
    flagField("USER", "last_session_recovery", &P::last_session_recovery),
    flagField("USER", "userinfo_check_logout", &P::userinfo_check_logout),
    flagField("USER", "auto_lockLogout_enable", &P::auto_lockLogout_enable),
    numberField("USER", "auto_lockLogout", &P::auto_lockLogout, Field::Coded, 1),
    numberField("USER", "auto_lockLogout_time", &P::auto_lockLogout_time),
    numberField("USER", "auto_lockLogout_security_level", &P::auto_lockLogout_security_level),
    flagField("USER", "auto_restore_enable", &P::auto_restore_enable),
    numberField("USER", "auto_restore_min", &P::auto_restore_min, Field::Positive, 5),
    numberField("USER", "side_panel_pos", &P::side_panel_pos),
    // A period of 0 or less would purge the whole activity log.
    numberField("LOG", "log_storage_period", &P::log_storage_period, Field::Positive,
           Preference::kDefaultLogStoragePeriod),
    numberField("LOG", "log_output_count", &P::log_output_count),
    textField("EMERGENCY_RECORD", "record_path", &P::record_path),
    numberField("EMERGENCY_RECORD", "record_stream", &P::record_stream),
    numberField("EMERGENCY_RECORD", "record_period", &P::record_period),
    flagField("MAP", "event_alert", &P::event_alert),
    numberField("MAP", "event_alert_sec", &P::event_alert_sec),
};

QString written(const Field &f, const PREFERENCE_STRUCT &p)
{
    switch (f.kind) {
    // With a bound of 6, a current_language of 7 is written as "0".
    case Field::Coded: return coded(p.*f.number, f.bound);
    case Field::Flag:
    case Field::OptionalFlag: return flag(p.*f.on);
    case Field::Text: return xmlText(p.*f.text);
    case Field::Secret: return EncryptText(p.*f.text);
    case Field::Number:
    case Field::Positive: break;
    }
    // A Positive number goes out as it is; its fallback works on reading only. A
    // log_storage_period of 0 is written as "0" and comes back as 3.
    return QString::number(p.*f.number);
}

void take(const Field &f, const QDomElement &section, PREFERENCE_STRUCT &p)
{
    const QString value = valueOf(section, f.name);
    switch (f.kind) {
    case Field::Number:
    // The bound is not applied on reading, so a hand-edited current_language of 9 stays 9 in
    // memory; localeName then answers with its first entry, and the next save writes "0".
    case Field::Coded: p.*f.number = value.toInt(); break;
    case Field::Positive: {
        bool ok = false;
        const int n = value.toInt(&ok);
        // Missing text, "abc", "0" and "-4" all end in the fallback, which is 5 for
        // auto_restore_min.
        p.*f.number = ok && n > 0 ? n : f.bound;
        break;
    }
    case Field::OptionalFlag:
        // Leaves the field as the caller set it; after resetToDefaults that is true for both rows
        // of this kind.
        if (value.isEmpty())
            break;
        Q_FALLTHROUGH();
    case Field::Flag: p.*f.on = value.toInt() != 0; break;
    case Field::Text: p.*f.text = value; break;
    case Field::Secret: p.*f.text = DecryptText(value); break;
    }
}

} // namespace

// The date part brings its own trailing space, so the two parts can simply be joined: 0 and 1 give
// "yyyy/MM/dd hh:mm:ss".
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
    // With AP in the format Qt counts hh in 12 hours; without it, as in the next case, hh runs
    // from 00 to 23.
    case 0: time = QStringLiteral("AP hh:mm:ss"); break;
    case 1: time = QStringLiteral("hh:mm:ss"); break;
    default: break;
    }
    return date + time;
}

// The result counts streams from 0, so choice 1 gives 0 and choice 2 gives 1. The default choice 0
// takes the last branch and gives 2.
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
    // Copied out first, because the assignment below replaces the whole record, login texts
    // included.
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

    // The section whose element is open at the moment, null before the first row. The date_format
    // row opens SYSTEM; the status_check row closes it and opens DEVICE.
    const char *open = nullptr;
    for (const Field &f : kFields) {
        if (!open || qstrcmp(open, f.section) != 0) {
            if (open)
                w.writeEndElement();
            open = f.section;
            w.writeStartElement(QLatin1String(open));
        }
        w.writeTextElement(QLatin1String(f.name), written(f, p));
    }
    // No later row closes the last section, so it is closed here, before the root element.
    if (open)
        w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    // The writer remembers a failed write, so one check at the end covers the whole file.
    return !w.hasError();
}

// Writes the copy it is given and leaves m_preference alone; a caller that wants the new values in
// memory has to set them itself.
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
    // The old file is replaced only here, so a false result means that it still stands.
    return file.commit();
}

void QGlobalConfig::loadPreference()
{
    PREFERENCE_STRUCT &p = m_preference;
    p.resetToDefaults();
    // Set before the file is touched, so that the early return below leaves a known locale behind.
    QLocale::setDefault(QLocale(QStringLiteral("en_EN")));
    const QString path = preferencePath(getWorkDirectory());

    QDomDocument doc;
    if (!parseFile(path, doc)) {
        // A missing or unreadable file is replaced by one with the defaults. If that cannot be
        // parsed either, for instance because the folder refuses writes, the defaults stay in
        // memory and the locale stays "en_EN".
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

    // Fields of a missing section keep their defaults.
    for (const Field &f : kFields) {
        // Only direct children of the root count, and of several sections with the same name only
        // the first.
        const QDomElement section = root.firstChildElement(QLatin1String(f.section));
        if (!section.isNull())
            take(f, section, p);
    }
    return true;
}
