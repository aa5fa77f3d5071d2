// The 50-byte credential mask of the PWT protocol and of the DVRNS server
// it shares: the setting "Devport3/CredentialMask" (100 hex digits), read
// once per process; absent or malformed gives zero bytes. The program and
// the plug-in read it alike, so that both speak to one server the same way.
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t kCredentialMaskSize = 50;
using CredentialMaskBytes = std::array<uint8_t, kCredentialMaskSize>;

// The mask of a setting's text; false (and zero bytes) when it is not
// exactly 100 hex digits.
bool ParseCredentialMaskText(const QString &hex, CredentialMaskBytes &mask);
// The setting's mask, read on first use; the value is never logged.
const CredentialMaskBytes &SettingsCredentialMask();
// XORs the first min(size, 50) bytes with the mask; position-dependent, so
// applying it twice restores the bytes.
void ApplyCredentialMask(uint8_t *data, size_t size, const CredentialMaskBytes &mask);
