#include "credentialmask.h"

#include "commonlog.h"

#include <QByteArray>
#include <QSettings>

#include <algorithm>
#include <cstring>

namespace {

CredentialMaskBytes MaskFromSettings()
{
    CredentialMaskBytes mask{};
    const QString hex = QSettings().value(QStringLiteral("Devport3/CredentialMask")).toString();
    // the value itself stays out of the log
    if (!hex.isEmpty() && !ParseCredentialMaskText(hex, mask))
        qCWarning(lcCommon, "the credential mask setting is not 100 hex digits; using zero bytes");
    return mask;
}

} // namespace

bool ParseCredentialMaskText(const QString &hex, CredentialMaskBytes &mask)
{
    mask.fill(0);
    if (hex.size() != int(2 * kCredentialMaskSize))
        return false;
    for (const QChar c : hex) {
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    if (bytes.size() != int(kCredentialMaskSize))
        return false;
    std::memcpy(mask.data(), bytes.constData(), kCredentialMaskSize);
    return true;
}

const CredentialMaskBytes &SettingsCredentialMask()
{
    static const CredentialMaskBytes mask = MaskFromSettings();
    return mask;
}

void ApplyCredentialMask(uint8_t *data, size_t size, const CredentialMaskBytes &mask)
{
    const size_t n = std::min(size, kCredentialMaskSize);
    for (size_t i = 0; i < n; ++i)
        data[i] ^= mask[i];
}
