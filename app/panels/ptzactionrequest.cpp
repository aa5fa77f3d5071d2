/*
 * Translates an internal PTZ command number into the device's code and writes the request text
 * around it. The constructor loads the code table into a map, and buildPtzActionRequest looks the
 * command up there before it composes anything, so a refused command leaves the output untouched.
 */
#include "ptzactionrequest.h"

#include <config/globalconfig.h>

namespace {

// Internal numbers on the left, device codes on the right. The device codes follow no order, so
// they cannot be computed: up is 0 and becomes 1, up-left is 7 and becomes 24. A command needs a
// row here to be sent at all.
const struct
{
    int command;
    int deviceCode;
} kCommandCodes[] = {
    {-1, 0},  // stop pan/tilt
    {0, 1},   {1, 26},  {2, 4},   {3, 27},  {4, 2},   {5, 25},  {6, 3},   {7, 24},  // directions
    {8, 8},   {9, 7},                                                             // zoom out, in
    {10, 5},  {11, 6},                                                            // focus near, far
    {12, 10}, {13, 9},                                                            // iris close, open
    {14, 11}, {15, 12},                                                           // go, save preset
    {16, 13}, {17, 14}, {18, 15},                                                 // tours
    {19, 49},
    {20, 30}, {21, 32}, {22, 31},                                                 // focus, iris, zoom stop
    {23, 16}, {24, 22}, {25, 39}, {26, 18}, {27, 19}, {28, 20}, {29, 21},
    {30, 42}, {31, 43}, {32, 44},                                                 // focus modes
};

} // namespace

PtzActionRequestBuilder::PtzActionRequestBuilder()
{
    for (const auto &row : kCommandCodes)
        m_commandTable.insert(row.command, row.deviceCode);
}

bool PtzActionRequestBuilder::buildPtzActionRequest(const QString &streamId, int command, int parameter,
                                                    QByteArray &out, bool manualPtz, int panSpeed,
                                                    int tiltSpeed, quint32 channel) const
{
    // The iterator keeps "not in the table" apart from the stop row, whose device code is a valid
    // 0.
    const auto code = m_commandTable.constFind(command);
    if (streamId.isEmpty() || code == m_commandTable.constEnd())
        return false;
    // One multi-argument pass, so a "%n" inside the stream id is not filled
    // in again.
    QString text = QStringLiteral("%1<PTZActionReq req_id=\"%2\">%3<StreamID>%4</StreamID><Command>%5</Command>"
                                  "<Param>%6</Param><Channel>%7</Channel>")
                       .arg(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
                            QGlobalConfig::createUniqueKey(),
                            manualPtz ? QStringLiteral("<URL>/mptz/control.php</URL>") : QString(), streamId,
                            QString::number(code.value()), QString::number(parameter),
                            QString::number(channel));
    // One negative speed drops the element for both axes. Pan 3 with tilt 0 is written as pan 3
    // and tilt 1.
    if (panSpeed >= 0 && tiltSpeed >= 0) {
        text += QStringLiteral("<Speed pan=\"%1\" tilt=\"%2\" />")
                    .arg(panSpeed == 0 ? 1 : panSpeed)
                    .arg(tiltSpeed == 0 ? 1 : tiltSpeed);
    }
    text += QStringLiteral("</PTZActionReq>");
    out = text.toUtf8();
    return true;
}
