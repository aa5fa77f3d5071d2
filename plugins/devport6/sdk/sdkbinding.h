// The process-wide binding of the maker's SDK: the library, loaded once by
// absolute path, its entry points by name and the one SDK instance that
// every device session shares. Never torn down.
#pragma once

#include <zksdkx86/zksdkx86.h>

#include <QString>

#include <atomic>

namespace devport6 {

namespace sdkbinding {

// The entry points in the order they are looked up.
enum Slot {
    CreateSDK,
    CreateSDKEx,
    DeleteSDK,
    CreateDevice,
    DeleteDevice,
    SetResponseFunction,
    RequestCmd,
    SetDeviceSessionID,
    SetConnectNotify,
    SetDisconnectNotify,
    SetSDKType,
    FirstRequestSlot,  // the "req_" names follow
    SlotCount = 58
};

// The name looked up for a slot.
const char *SlotName(int slot);

// The entry point, null until looked up or when the library lacks it.
void *Entry(int slot);
template <typename F>
F Fn(int slot)
{
    return reinterpret_cast<F>(Entry(slot));
}

// The SDK handle, 0 while there is none.
int SdkHandle();

// The folder "ZKSDKx86.so" is loaded from; the program's folder unless a
// test named another before the first load.
void SetLibraryFolder(const QString &folder);
QString LibraryPath();

} // namespace sdkbinding

// True when the library is loaded (now or before).
bool LoadSdkLibrary();

} // namespace devport6
