/*
 * Finds and keeps the certificate pin of an HTTPS peer. Both methods ask the hub for a registered
 * device first and turn to the in-memory table, under the mutex and keyed as "host:port", only
 * when there is none.
 */
#include "devicecertificatepins.h"

#include "globalconfig.h"

#include <database/configdatabase.h>
#include <devices/deviceinfo.h>

namespace {

QString peerKey(const QString &host, quint16 port)
{
    return host + QLatin1Char(':') + QString::number(port);
}

} // namespace

QString CDeviceCertificatePins::storedPin(const QString &host, quint16 port)
{
    if (const TySpDeviceInfo d = m_hub->getDeviceInfoByHttpsPeer(host, port))
        return d->GetCertificatePin();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unregistered.value(peerKey(host, port));
}

void CDeviceCertificatePins::storePin(const QString &host, quint16 port, const QString &pin)
{
    if (const TySpDeviceInfo d = m_hub->getDeviceInfoByHttpsPeer(host, port)) {
        d->SetCertificatePin(pin);
        // A device without a positive index keeps the pin in its record only.
        if (d->GetDeviceIndex() > 0)
            m_hub->storeDeviceCertificatePin(d);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unregistered.insert(peerKey(host, port), pin);
}
