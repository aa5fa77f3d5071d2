// How the search and the export sides of a session reach the device: the
// address of the device record, or the one the location service resolves;
// the relay's peer for a device behind one.
#pragma once

#include "pdimanage.h"

#include <devices/deviceinfo.h>

// Calls connect(address) with the address to use; false without calling it
// when the location service resolved none.
template <class Adapter, class Connect>
bool ConnectRecordedSide(CPDIManage &session, Adapter &adapter, const TySpDeviceInfo &device, Connect connect)
{
    QString address = device->GetAddress();
    if (device->IsEnableDvrns()) {
        address = session.ResolveDdnsAddress();
        if (DEVICE_INFO::IsSdkType(device->GetDeviceType())) {
            QString server = CPDIManage::GetDdnsServer();
            QString id = device->GetDvrnsID();
            QString protocol = device->GetStreamProtocol();
            adapter.SetSupportDdvrls(true, server, id, protocol);
        }
        if (address.isEmpty())
            return false;
    } else if (device->IsEnableP2p()) {
        QString peer = device->GetP2pPeerID();
        QString none;
        QString relay = CPDIManage::GetP2PServer();
        adapter.SetP2PInfo(1, peer, none, relay);
    }
    return connect(address);
}
