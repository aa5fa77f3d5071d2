/*
 * Starts the SDK instances that the whole process shares and gives out the tables that lead from a
 * channel id to the object behind it. GetGDKHandleContext builds the context once under a lock,
 * and later callers share it. The other functions serve the sessions: they fill connection and
 * stream records, look a camera up in a channel's list and edit a camera set under its lock.
 */
#include "gdkcontext.h"

#include <algorithm>
#include <cstring>

namespace devport5 {

Q_LOGGING_CATEGORY(lcDevport5, "orv.devport5")

GDKHandleContext::GDKHandleContext()
{
    watch = g2_watch_initialize(0);
    g2_watch_startup(watch, 256, 0);
    search = g2_search_initialize(0);
    g2_search_startup(search, 256);
    searchG2 = g2_search_g2_initialize(0);
    g2_search_g2_startup(searchG2, 256);
    deviceInfoA = g2_device_info_initialize(0);
    g2_device_info_startup(deviceInfoA, 256);
    deviceInfoB = g2_device_info_initialize(0);
    g2_device_info_startup(deviceInfoB, 256);
}

namespace {

std::mutex &ContextMutex()
{
    // Allocated and not freed, so the mutex still exists for a caller that arrives during static
    // destruction.
    static std::mutex *m = new std::mutex;
    return *m;
}

std::shared_ptr<GDKHandleContext> &Context()
{
    static std::shared_ptr<GDKHandleContext> context;
    return context;
}

} // namespace

std::shared_ptr<GDKHandleContext> GetGDKHandleContext()
{
    std::lock_guard<std::mutex> lock(ContextMutex());
    std::shared_ptr<GDKHandleContext> &context = Context();
    if (!context)
        context = std::make_shared<GDKHandleContext>();
    return context;
}

CGDKChannelTable<CPDILive> &LiveChannelTable()
{
    static auto *table = new CGDKChannelTable<CPDILive>;
    return *table;
}

CGDKChannelTable<g2Search> &SearchChannelTable()
{
    static auto *table = new CGDKChannelTable<g2Search>;
    return *table;
}

CGDKChannelTable<g2Search_g2> &SearchG2ChannelTable()
{
    static auto *table = new CGDKChannelTable<g2Search_g2>;
    return *table;
}

void CopyText(uint16_t *field, std::size_t capacity, const QString &text)
{
    // One unit is kept for the ending 0: with capacity 32 a text of 40 units is cut to 31 and
    // field[31] becomes 0. The capacity must be at least 1.
    const std::size_t n = std::min<std::size_t>(std::size_t(text.size()), capacity - 1);
    std::memcpy(field, text.utf16(), n * 2);
    field[n] = 0;
}

std::unique_ptr<g2_connect_info> ConnectInfo(const QString &address, const QString &user, const QString &password)
{
    auto record = std::make_unique<g2_connect_info>();
    std::memset(record.get(), 0, sizeof *record);
    CopyText(record->address, 256, address);
    CopyText(record->user, 32, user);
    CopyText(record->password, 198, password);
    return record;
}

bool G2CameraListed(G2_HANDLE h, int ch, int camera)
{
    if (ch < 0)
        return false;
    g2_camera_numbers list{};
    g2_search_g2_get_camera_list(h, unsigned(ch), &list);
    // The count is capped at 256, so a larger reported one does not lengthen the loop.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(list.count, 256); ++i) {
        if (list.cameras[i] == camera)
            return true;
    }
    return false;
}

void EraseCamera(std::mutex &mutex, std::set<int> &cameras, int camera)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (camera < 0)
        cameras.clear();
    else
        cameras.erase(camera);
}

_PDISTREAMDATA VideoStreamData(int streamId, const g2_frame &frame, _PDIDATAVIDEO *video)
{
    // The record borrows the frame's bytes and the caller's video header; both must outlive its
    // use.
    _PDISTREAMDATA data;
    data.streamId = streamId;
    data.mediaType = 1;
    data.channel = frame.camera;
    data.data = const_cast<unsigned char *>(frame.data);
    data.dataLength = std::int32_t(frame.length);
    data.mediaHeader = video;
    return data;
}

} // namespace devport5
