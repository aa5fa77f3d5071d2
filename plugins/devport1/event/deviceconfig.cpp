#include "deviceconfig.h"

#include <QStringList>

namespace devport1 {

int ParseDeviceConfig(const char *data, int length, DeviceCheckInfo &info, bool &manualTrigger)
{
    if (!data || length <= 0)
        return -1;
    const QString body = QString::fromUtf8(data, length);
    const QStringList lines = body.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Lines may end in CR LF; the CR is no part of the value.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList parts = line.split(QLatin1Char('='), Qt::SkipEmptyParts);
        if (parts.size() < 2)
            continue;
        const QString &key = parts.at(0);
        const QString &value = parts.at(1);
        if (key == QLatin1String("ch1_strm1_codec")) {
            info.videoCodec = value;
        } else if (key == QLatin1String("ch1_strm1_res")) {
            info.videoResolution = value;
        } else if (key == QLatin1String("ch1_strm1_fps")) {
            info.videoFps = value;
        } else if (key == QLatin1String("ch1_strm1_bitrate")) {
            info.videoBitrate = value;
        } else if (key == QLatin1String("snd1_codec")) {
            info.audioCodec = value;
        } else if (key == QLatin1String("snd1_bitrate")) {
            info.audioBitrate = value;
        } else if (key == QLatin1String("snd1_samplerate")) {
            info.audioSampleRate = value;
        } else if (key == QLatin1String("firmware")) {
            info.firmware = value;
        } else if (key == QLatin1String("va_iv_option")) {
            info.analyticsKind = 2;
            info.analyticsOption = value;
        } else if (key == QLatin1String("vca_option")) {
            info.analyticsKind = 1;
            info.analyticsOption = value;
        } else if (key == QLatin1String("options")) {
            manualTrigger = value.contains(QLatin1String("MANUAL_TRIGGER"));
            info.fisheye = value.contains(QLatin1String("fisheye"));
        } else if (key == QLatin1String("fisheye_lens_model")) {
            info.fisheyeLensModel = value;
        } else if (key == QLatin1String("fisheye_lens_model_code")) {
            bool ok = false;
            const int code = value.trimmed().toInt(&ok, 10);
            info.fisheyeLensModelCode = ok ? code : 0;
        }
    }
    return 0;
}

} // namespace devport1
