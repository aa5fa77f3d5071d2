/*
 * Reads a device's "key=value" lines into the caller's record. Plain text keys go through a table
 * of member pointers, and the few that need interpreting have branches of their own. Whatever the
 * text does not mention keeps the value the caller passed in.
 */
#include "deviceconfig.h"

#include <QStringList>

namespace devport1 {

namespace {

// The keys whose value is kept as it stands.
struct ConfigTextKey {
    const char *key;
    QString DeviceCheckInfo::*field;
};
// One more row is enough for another text key. Numbers stay text too: a frame rate of 30 is kept
// as "30".
const ConfigTextKey kConfigTextKeys[] = {
    {"ch1_strm1_codec", &DeviceCheckInfo::videoCodec},
    {"ch1_strm1_res", &DeviceCheckInfo::videoResolution},
    {"ch1_strm1_fps", &DeviceCheckInfo::videoFps},
    {"ch1_strm1_bitrate", &DeviceCheckInfo::videoBitrate},
    {"snd1_codec", &DeviceCheckInfo::audioCodec},
    {"snd1_bitrate", &DeviceCheckInfo::audioBitrate},
    {"snd1_samplerate", &DeviceCheckInfo::audioSampleRate},
    {"firmware", &DeviceCheckInfo::firmware},
    {"fisheye_lens_model", &DeviceCheckInfo::fisheyeLensModel},
};

QString DeviceCheckInfo::*ConfigTextField(const QString &key)
{
    for (const ConfigTextKey &k : kConfigTextKeys) {
        if (key == QLatin1String(k.key))
            return k.field;
    }
    return nullptr;
}

} // namespace

int ParseDeviceConfig(const char *data, int length, DeviceCheckInfo &info, bool &manualTrigger)
{
    // This is the only failure; a body without a single known key still returns 0.
    if (!data || length <= 0)
        return -1;
    const QString body = QString::fromUtf8(data, length);
    const QStringList lines = body.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Lines may end in CR LF; the CR is no part of the value.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Empty parts are dropped, so "firmware=" yields one part, is skipped and leaves the
        // earlier firmware in place.
        const QStringList parts = line.split(QLatin1Char('='), Qt::SkipEmptyParts);
        if (parts.size() < 2)
            continue;
        const QString &key = parts.at(0);
        const QString &value = parts.at(1);
        if (QString DeviceCheckInfo::*field = ConfigTextField(key)) {
            info.*field = value;
        } else if (key == QLatin1String("va_iv_option")) {
            // If a body holds both analytics keys, the later line wins.
            info.analyticsKind = 2;
            info.analyticsOption = value;
        } else if (key == QLatin1String("vca_option")) {
            info.analyticsKind = 1;
            info.analyticsOption = value;
        } else if (key == QLatin1String("options")) {
            // One line decides both flags: "options=MANUAL_TRIGGER" turns triggers on and fisheye
            // off.
            manualTrigger = value.contains(QLatin1String("MANUAL_TRIGGER"));
            info.fisheye = value.contains(QLatin1String("fisheye"));
        } else if (key == QLatin1String("fisheye_lens_model_code")) {
            bool ok = false;
            const int code = value.trimmed().toInt(&ok, 10);
            // " 12 " becomes 12, while "abc" or "0x1F" is not decimal and gives 0.
            info.fisheyeLensModelCode = ok ? code : 0;
        }
    }
    return 0;
}

} // namespace devport1
