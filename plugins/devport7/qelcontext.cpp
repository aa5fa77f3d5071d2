#include "qelcontext.h"

#include <common/serialization.h>
#include <qel.h>

#include <QDateTime>
#include <QSettings>

#include <mutex>

namespace devport7 {

Q_LOGGING_CATEGORY(lcDevport7, "orv.devport7")

QELHandleContext::QELHandleContext()
{
    qel_init();
}

QELHandleContext::~QELHandleContext()
{
    qel_exit();
}

namespace {

// Plain statics of this file: destroyed when the plug-in is unloaded, which
// ends the library once.
std::mutex g_contextMutex;
std::shared_ptr<QELHandleContext> g_context;

} // namespace

std::shared_ptr<QELHandleContext> GetQELHandleContext()
{
    std::lock_guard<std::mutex> lock(g_contextMutex);
    if (!g_context)
        g_context = std::make_shared<QELHandleContext>();
    return g_context;
}

QByteArray RelayLookupHost()
{
    return QSettings().value(QStringLiteral("Devport7/RelayLookupHost"), QString()).toString().toUtf8();
}

bool Parse(const QString &xml, ISerializable &param)
{
    return CXmlSerializer::FromText(xml, param) != 0;
}

qint64 WallSeconds(const qel_time_stamp &s)
{
    return QDateTime(QDate(s.year, s.month, s.day), QTime(s.hour, s.minute, s.second), Qt::UTC).toSecsSinceEpoch();
}

int VideoFrame(qel_session session, int channel, const qel_frame_info *info, int streamId, _PDISTREAMDATA &data,
               _PDIDATAVIDEO &video)
{
    if (channel < 0 || channel >= qel_num_cam(session))
        return -1;
    if (!info)
        return 0;
    if (!info->kind2)
        return -1;
    video.codec = 3;
    video.width = info->width;
    video.height = info->height;
    video.display = 1;
    video.frameType = info->key ? 1 : 2;
    data.streamId = streamId;
    data.mediaType = 1;
    data.channel = channel;
    data.data = const_cast<unsigned char *>(info->payload);
    data.dataLength = info->length;
    data.mediaHeader = &video;
    return 1;
}

} // namespace devport7
