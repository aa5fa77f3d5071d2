#include "qdeviceinfo.h"

#include "devsearchlog.h"

#include <cctype>

QString NormalizeMacText(const QString &text)
{
    QString digits;
    for (QChar c : text) {
        if (c == QLatin1Char(':') || c == QLatin1Char('-') || c == QLatin1Char('.') || c.isSpace())
            continue;
        if (c.unicode() > 0x7f || !isxdigit(c.toLatin1()) || digits.size() >= 12)
            return QString();
        digits += c.toUpper();
    }
    if (digits.size() != 12)
        return QString();
    QString out;
    for (int i = 0; i < 12; i += 2) {
        if (i)
            out += QLatin1Char(':');
        out += digits.midRef(i, 2);
    }
    return out;
}

bool QDeviceInfo::getStreamInfo(int index, _STREAMINFO &out) const
{
    if (index < 0 || index >= m_streams.size())
        return false;
    out = m_streams.at(index);
    return true;
}

QString QDeviceInfo::getParamValueToString(const QString &key, const QString &defaultValue) const
{
    return m_params.value(key, defaultValue);
}

void QDeviceInfo::setMacName(const QString &v)
{
    m_macName = NormalizeMacText(v);
    m_macAddress = m_macName;
    m_macAddress.remove(QLatin1Char(':'));
}

void QDeviceInfo::setMaxChannel(int v)
{
    if (v > kMaxChannels)
        qCWarning(lcDevSearch) << "channel count" << v << "cut to" << kMaxChannels;
    m_maxChannel = qBound(0, v, kMaxChannels);
}

void QDeviceInfo::setMaxMonitor(int v)
{
    if (v > kMaxMonitors)
        qCWarning(lcDevSearch) << "monitor count" << v << "cut to" << kMaxMonitors;
    m_maxMonitor = qBound(0, v, kMaxMonitors);
}

bool QDeviceInfo::addStreamInfo(const _STREAMINFO &s)
{
    if (m_streams.size() >= kMaxStreams)
        return false;
    m_streams.append(s);
    return true;
}

void QDeviceInfo::setFishEye(bool on, const QString &lensModel, int lensModelCode)
{
    m_fishEye = on;
    m_lensModel = lensModel;
    m_lensModelCode = lensModelCode;
}

void QDeviceInfo::setVA(int support, const QString &options)
{
    m_supportVA = support;
    m_vaOptions = options;
}

bool QDeviceInfo::setParam(const QString &key, const QString &value)
{
    if (!m_params.contains(key) && m_params.size() >= kMaxParams)
        return false;
    m_params.insert(key, value);
    return true;
}
