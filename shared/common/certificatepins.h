// Trust on first use for HTTPS peers whose certificate chain does not verify
// (devices carry self-signed certificates): the SHA-256 of the first
// certificate a peer shows is kept, and later only that one is accepted. A
// chain that verifies needs no pin.
#pragma once

#include <QSslCertificate>
#include <QString>

// Where the pins live (the configuration hub keeps them with the device
// records). Called from any thread.
class ICertificatePinStore {
public:
    virtual ~ICertificatePinStore() = default;
    // The pin kept for the peer; empty when there is none.
    virtual QString storedPin(const QString &host, quint16 port) = 0;
    // Keeps the first pin the peer showed.
    virtual void storePin(const QString &host, quint16 port, const QString &pin) = 0;
};

// The store every HTTPS request asks; null goes back to the process's own
// store in memory. Not owned.
void SetCertificatePinStore(ICertificatePinStore *store);

// Hex SHA-256 of the certificate's DER form.
QString CertificatePin(const QSslCertificate &certificate);

enum class PinCheck { Trusted, FirstUse, Changed };
// Compares the peer's certificate with its pin and keeps it when the peer has
// none. For Changed, error says so in words for the device status and the log.
PinCheck CheckCertificatePin(const QString &host, quint16 port, const QSslCertificate &certificate,
                             QString *error);
