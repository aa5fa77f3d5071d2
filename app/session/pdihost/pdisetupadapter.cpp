/*
 * Forwards setup and firmware requests to the plug-in's exported functions. Connection requests
 * travel as a parameter document through GuardParam; the others look up their export first and
 * return false without calling anything when it is null, then run inside Guard with the adapter's
 * handle.
 */
#include "pdisetupadapter.h"

#include <pdi/pdiparams.h>

bool CPDISetupAdapter::Connect(const QString &address, int port, const QString &user,
                               const QString &password, const QString &modelParam, int oemCode,
                               bool isAsync, int asyncWaitTime)
{
    CPDISetupConnParam param;
    // Set takes isAsync before modelParam, the reverse of this method's own order.
    param.Set(address, port, user, password, isAsync, modelParam, AsyncWait(asyncWaitTime));
    param.SetOemCode(oemCode);
    return GuardParam<PDIX_PDISETUP_Connect>("Connect", param);
}

bool CPDISetupAdapter::ShowSetup()
{
    auto fn = Export<PDIX_PDISETUP_ShowSetup>();
    return fn && Guard("ShowSetup", false, [&] { return fn(GetHandle()); });
}

bool CPDISetupAdapter::OpenSetup(const QString &address, int port, const QString &user,
                                 const QString &password)
{
    // Only the address, port and login are filled in; the model parameter, OEM code and async
    // settings keep the document's defaults.
    CPDISetupConnParam param;
    param.SetAddress(address);
    param.SetPort(port);
    param.SetUser(user);
    param.SetPassword(password);
    return GuardParam<PDIX_PDISETUP_OpenSetup>("OpenSetup", param);
}

bool CPDISetupAdapter::UpgradeFirmware()
{
    auto fn = Export<PDIX_PDISETUP_UpgradeFirmware>();
    return fn && Guard("UpgradeFirmware", false, [&] { return fn(GetHandle()); });
}

bool CPDISetupAdapter::UpgradeFirmware2(QObject *receiver, int value, QString *firmwarePath)
{
    auto fn = Export<PDIX_PDISETUP_UpgradeFirmware2>();
    return fn && Guard("UpgradeFirmware2", false,
                       [&] { return fn(GetHandle(), receiver, value, firmwarePath); });
}
