#include "certificatepins.h"

#include <QCryptographicHash>
#include <QHash>

#include <atomic>
#include <mutex>

namespace {

class MemoryPinStore : public ICertificatePinStore {
public:
    QString storedPin(const QString &host, quint16 port) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pins.value(key(host, port));
    }
    void storePin(const QString &host, quint16 port, const QString &pin) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pins.insert(key(host, port), pin);
    }

private:
    static QString key(const QString &host, quint16 port) { return host + QLatin1Char(':') + QString::number(port); }
    std::mutex m_mutex;
    QHash<QString, QString> m_pins;
};

MemoryPinStore &memoryStore()
{
    static MemoryPinStore store;
    return store;
}

std::atomic<ICertificatePinStore *> g_store{nullptr};

ICertificatePinStore &store()
{
    ICertificatePinStore *s = g_store.load();
    return s ? *s : memoryStore();
}

// One first use at a time: two requests racing to the same new peer must
// not both store.
std::mutex g_checkMutex;

} // namespace

void SetCertificatePinStore(ICertificatePinStore *s)
{
    g_store.store(s);
}

QString CertificatePin(const QSslCertificate &certificate)
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}

PinCheck CheckCertificatePin(const QString &host, quint16 port, const QSslCertificate &certificate,
                             QString *error)
{
    const QString seen = certificate.isNull() ? QString() : CertificatePin(certificate);
    std::lock_guard<std::mutex> lock(g_checkMutex);
    const QString pinned = store().storedPin(host, port);
    if (!seen.isEmpty() && pinned.isEmpty()) {
        store().storePin(host, port, seen);
        return PinCheck::FirstUse;
    }
    if (!seen.isEmpty() && pinned.compare(seen, Qt::CaseInsensitive) == 0)
        return PinCheck::Trusted;
    if (error)
        *error = QStringLiteral("The HTTPS certificate of %1:%2 has changed (SHA-256 %3, trusted %4) and is "
                                "refused. Register the device again or tick its SSL box again to trust it.")
                     .arg(host)
                     .arg(port)
                     .arg(seen.isEmpty() ? QStringLiteral("none") : seen, pinned);
    return PinCheck::Changed;
}
