// The DVR client library's start-up for the process, and what every
// Devport7 session shares: the connect time-out, the relay lookup and the
// frames' records.
#pragma once

#include <pdi/pdirecords.h>

#include <qel.h>

#include <QLoggingCategory>
#include <QString>

#include <memory>

class ISerializable;

namespace devport7 {

Q_DECLARE_LOGGING_CATEGORY(lcDevport7)

// Starts the library when made and ends it when destroyed; the plug-in
// holds one from the first live object until it is unloaded.
class QELHandleContext {
public:
    QELHandleContext();
    virtual ~QELHandleContext();
    QELHandleContext(const QELHandleContext &) = delete;
    QELHandleContext &operator=(const QELHandleContext &) = delete;
};

// The process-wide context, made (and the library started) on first use;
// safe from several threads.
std::shared_ptr<QELHandleContext> GetQELHandleContext();

// Seconds a session waits for its TCP connection.
constexpr int kConnectTimeout = 3;
constexpr int kRelayLookupPort = 8888;
constexpr const char *kRelayLookupPath = "cab/GetZQV-NetForClient";

// The relay lookup host of search and play sessions (program setting
// "Devport7/RelayLookupHost", empty by default).
QByteArray RelayLookupHost();

// True when the XML text parsed into param.
bool Parse(const QString &xml, ISerializable &param);

// The DVR's wall-clock time of a stamp as seconds counted as if it were UTC.
qint64 WallSeconds(const qel_time_stamp &stamp);

// A frame of a session's channel as the host's record and descriptor (an
// H.264 picture; the times are the caller's): 1 when filled, 0 without a
// frame, -1 for a channel past the session's or a frame that is no picture.
int VideoFrame(qel_session session, int channel, const qel_frame_info *info, int streamId, _PDISTREAMDATA &data,
               _PDIDATAVIDEO &video);

} // namespace devport7
