// A device's stream, recording, audio, firmware, fisheye and analytics
// configuration as its configuration text reports it. Copied by value.
#pragma once

#include <QString>

namespace devport1 {

struct DeviceCheckInfo {
    QString videoCodec;
    QString videoResolution;
    QString videoFps = QStringLiteral("0");
    QString videoBitrate = QStringLiteral("0");
    QString recording = QStringLiteral("0");  // filled by the live manager, not by the checker
    QString audioCodec;
    QString audioBitrate = QStringLiteral("0");
    QString audioSampleRate = QStringLiteral("0");
    QString firmware;
    bool fisheye = false;
    int32_t fisheyeLensModelCode = 0;
    QString fisheyeLensModel;
    int32_t analyticsKind = 0;  // 1 "vca_option", 2 "va_iv_option"
    QString analyticsOption;
};

} // namespace devport1
