#include "devicestatus.h"

TySpDeviceInfo _DEVSTATUS::GetDevice() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_device;
}

void _DEVSTATUS::SetDevice(const TySpDeviceInfo &device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_device = device;
}

QString _DEVSTATUS::GetCodec() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_codec;
}

void _DEVSTATUS::SetCodec(const QString &codec)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_codec != codec)
        m_codec = codec;
}

QString _DEVSTATUS::GetResolution() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_resolution;
}

void _DEVSTATUS::SetResolution(const QString &resolution)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resolution = resolution;
}

void _DEVSTATUS::SetExtraText(const QString &text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_extraText = text;
}

bool ElapsedAtLeast(const DEVSTATUS_TIME &from, const DEVSTATUS_TIME &to, int milliseconds)
{
    // Wrapping arithmetic done in unsigned, then read as signed.
    const quint32 seconds = quint32(quint64(to.seconds)) - quint32(quint64(from.seconds));
    const quint32 elapsed = seconds * 1000u + quint32(to.milliseconds) - quint32(from.milliseconds);
    return qint32(elapsed) >= milliseconds;
}
