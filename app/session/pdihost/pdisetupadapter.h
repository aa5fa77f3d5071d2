// The host's handle on a plug-in's setup family (PDICreate type 4): remote
// setup connection, the device's own setup and firmware upgrades.
#pragma once

#include "pdiadapterbase.h"

class QObject;

class CPDISetupAdapter : public CPDISessionAdapter<PDIX_PDISETUP_RegisterHandler>
{
public:
    unsigned int GetType() const override { return PDI_TYPE_SETUP; }

    bool Connect(const QString &address, int port, const QString &user, const QString &password,
                 const QString &modelParam, int oemCode, bool isAsync, int asyncWaitTime);
    bool ShowSetup();
    bool OpenSetup(const QString &address, int port, const QString &user, const QString &password);
    bool UpgradeFirmware();
    bool UpgradeFirmware2(QObject *receiver, int value, QString *firmwarePath);

protected:
    const char *GetLogName() const override { return "CPDISetupAdapter"; }
};
