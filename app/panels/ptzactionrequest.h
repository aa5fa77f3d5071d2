// Turns a PTZ command of the panels' own numbering into the device command
// code and the PTZActionReq text that the device session parses.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Internal command number -> device command code.
using PtzCommandTable = QMap<int, int>;

class PtzActionRequestBuilder
{
public:
    PtzActionRequestBuilder();

    const PtzCommandTable &commandTable() const { return m_commandTable; }

    // Writes the request into out (UTF-8) and returns true; false, leaving
    // out untouched, for an empty stream id or a command outside the table.
    // A negative speed leaves the Speed element out; a speed of 0 is written
    // as 1.
    bool buildPtzActionRequest(const QString &streamId, int command, int parameter, QByteArray &out,
                               bool manualPtz, int panSpeed, int tiltSpeed, quint32 channel) const;

private:
    PtzCommandTable m_commandTable;
};
