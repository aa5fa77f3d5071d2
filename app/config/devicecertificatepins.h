// The HTTPS certificate pins of the devices, kept with their records in the
// hub and the configuration database. A peer that is no registered device
// (a search result not yet stored) is pinned in memory for the session.
#pragma once

#include <common/certificatepins.h>

#include <QHash>

#include <mutex>

class QGlobalConfig;

class CDeviceCertificatePins : public ICertificatePinStore {
public:
    explicit CDeviceCertificatePins(QGlobalConfig *hub) : m_hub(hub) {}
    QString storedPin(const QString &host, quint16 port) override;
    void storePin(const QString &host, quint16 port, const QString &pin) override;

private:
    QGlobalConfig *m_hub;
    std::mutex m_mutex;
    QHash<QString, QString> m_unregistered;
};
