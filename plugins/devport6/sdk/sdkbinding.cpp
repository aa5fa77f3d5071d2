/*
 * Finds the maker's SDK on disk, loads it once and keeps its entry points in a slot table that the
 * rest of the program reads without a lock. LoadSdkLibrary does all the writing under the loader's
 * mutex: it opens the library, fills the slots by name, then creates the SDK instance through a
 * slot it has just filled. Until that has succeeded, Entry yields null and SdkHandle 0, so callers
 * test both before they use them.
 */
#include "sdkbinding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <mutex>
#include <thread>

namespace devport6 {

namespace sdkbinding {

namespace {

// Indexed by Slot, so the names must stand in the enum's order. From FirstRequestSlot (11,
// "req_discovery") on, the position in this list is the only thing that ties a name to its slot.
const char *const kNames[SlotCount] = {
    "CreateSDK", "CreateSDKEx", "DeleteSDK", "CreateDevice", "DeleteDevice", "SetResponseFunction", "RequestCmd",
    "SetDeviceSessionID", "SetConnectNotify", "SetDisconnectNotify", "SetSDKType", "req_discovery", "req_login",
    "req_device_info", "req_media_info", "req_start_live_stream", "req_stop_live_stream", "req_pause_live_stream",
    "req_resume_live_stream", "req_change_live_stream", "req_start_play_stream", "req_stop_play_stream",
    "req_pause_play_stream", "req_resume_play_stream", "req_change_play_stream", "req_start_export_stream",
    "req_stop_export_stream", "req_pause_export_stream", "req_resume_export_stream", "req_change_export_stream",
    "req_timeline", "req_play_control_start", "req_play_control_stop", "req_play_control_pause",
    "req_play_control_resume", "req_play_control_time_change", "req_play_control_dir_change",
    "req_play_control_speed_change", "req_play_control_media_change", "req_play_control_audio_on",
    "req_play_control_audio_off", "req_play_control_goto_first", "req_play_control_goto_last",
    "req_play_control_step_change", "req_backup_size", "req_backup_control", "req_event_list",
    "req_thumbnali_image", "req_disk_info", "req_live_event", "req_alarm_status", "req_record_status",
    "req_event_trigger", "req_alarm_out_control", "req_alert_confirm", "req_ptz_control", "req_overlap_info",
    "req_push_control"};

struct Binding {
    std::mutex mutex;  // the loader
    QLibrary library;
    bool loaded = false;
    QString folder;
    // Atomic because Entry reads them without the mutex, on whatever thread makes an SDK call.
    std::atomic<void *> points[SlotCount] = {};
    std::atomic<int> handle{0};
};

Binding &TheBinding()
{
    static Binding *b = new Binding;  // never torn down
    return *b;
}

} // namespace

const char *SlotName(int slot) { return slot >= 0 && slot < SlotCount ? kNames[slot] : ""; }

void *Entry(int slot)
{
    // The acquire load pairs with the release store in LoadSdkLibrary. No mutex is taken, so the
    // loader can call this while it holds its own.
    return slot >= 0 && slot < SlotCount ? TheBinding().points[slot].load(std::memory_order_acquire) : nullptr;
}

int SdkHandle() { return TheBinding().handle.load(std::memory_order_acquire); }

void SetLibraryFolder(const QString &folder)
{
    Binding &b = TheBinding();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Has no effect once the library is loaded, since LoadSdkLibrary then returns before it looks
    // at the path.
    b.folder = folder;
}

// The caller holds b.mutex, which is not recursive; this is why LoadSdkLibrary calls this and not
// LibraryPath. A folder of "/opt/app" gives "/opt/app/ZKSDKx86.so".
static QString PathLocked(const Binding &b)
{
    QString folder = b.folder;
    if (folder.isEmpty() && QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    return folder + QStringLiteral("/ZKSDKx86.so");
}

QString LibraryPath()
{
    Binding &b = TheBinding();
    std::lock_guard<std::mutex> lock(b.mutex);
    return PathLocked(b);
}

} // namespace sdkbinding

// A failure is not remembered: loaded stays false and the next call tries again. A second thread
// waits on the mutex until the first one has finished the whole setup.
bool LoadSdkLibrary()
{
    using namespace sdkbinding;
    Binding &b = TheBinding();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.loaded)
        return true;
    // Only an existing file named absolutely: QLibrary would otherwise try
    // other names and dlopen would search the library path.
    const QString path = PathLocked(b);
    const QFileInfo info(path);
    if (!QDir::isAbsolutePath(path) || !info.isFile())
        return false;
    b.library.setFileName(info.absoluteFilePath());
    if (!b.library.load())
        return false;
    b.loaded = true;
    for (int i = 0; i < SlotCount; ++i) {
        // A name the library lacks leaves its slot null and does not fail the load; users of the
        // slot have to check it.
        if (!b.points[i].load(std::memory_order_relaxed))
            b.points[i].store(reinterpret_cast<void *>(b.library.resolve(kNames[i])), std::memory_order_release);
    }
    if (b.handle.load(std::memory_order_relaxed) == 0) {
        if (auto create = Fn<ZkCreateSDKExFn>(CreateSDKEx)) {
            const unsigned threads = std::thread::hardware_concurrency();
            // Twice the number of hardware threads, so 8 give 16. hardware_concurrency may return
            // 0 when it cannot tell, which counts as 1 and gives 2.
            b.handle.store(create(int(threads ? threads : 1) * 2), std::memory_order_release);
        }
    }
    if (auto setType = Fn<ZkSetSDKTypeFn>(SetSDKType))
        setType(b.handle.load(std::memory_order_relaxed), 0);
    return true;
}

} // namespace devport6
