// Devport5's search, export and setup objects and its object factory. The
// search and export objects refuse their operations until their sessions
// are built; the setup object refuses every setup call.
#pragma once

#include "devport5live.h"
#include "devport5records.h"
#include "gdkcontext.h"

#include <common/serialization.h>
#include <pdi/pdiparams.h>
#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <atomic>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace devport5 {

// A host's stream request run on an object's session: the stream parameters
// read from xml, run(session, param) under the session's lock, and the host
// told of the stream (code 3 opened, 4 closed) once it went through. False
// for a text that does not parse, without a session, or when run() fails.
template <typename Session, typename Run>
bool RunStreamRequest(CCameraHandlerManager &host, PDIHANDLE handle, std::mutex &mutex,
                      const std::unique_ptr<Session> &session, const QString &xml, int code, Run run)
{
    CPDISearchStreamParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!session || !run(*session, param))
            return false;
    }
    host.NotifyStreamParam(handle, code, param.GetChannel(), param.GetStreamDataType());
    return true;
}

// The host's "all streams closed": closeAll(session) under the session's
// lock closes them and gives the cameras that were open, and the host is
// told of each (code 4).
template <typename Session, typename CloseAll>
void CloseAllStreams(CCameraHandlerManager &host, PDIHANDLE handle, std::mutex &mutex,
                     const std::unique_ptr<Session> &session, const CPDISearchStreamParam &param, CloseAll closeAll)
{
    std::set<int> cameras;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!session)
            return;
        cameras = closeAll(*session);
    }
    for (int camera : cameras)
        host.NotifyStreamParam(handle, 4, camera, param.GetStreamDataType());
}

// Whether the video stream the text names is open: open(session, channel)
// asked under the session's lock.
template <typename Session, typename Open>
bool AskStreamOpen(std::mutex &mutex, const std::unique_ptr<Session> &session, const QString &xml, Open open)
{
    CPDISearchStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || !(param.GetStreamDataType() & 1))
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    return session && open(*session, param.GetChannel());
}

class IfIDISSearch;

// Recorded-video search and playback over one session of either search
// family, chosen by what the device-information answer reports.
class CPDISearch : public CPDISearchCamera,
                   public CCameraHandlerManager,
                   public lfg2_listener,
                   public lfg2_g2_listener {
public:
    CPDISearch();
    ~CPDISearch() override;

    bool Connect(const QString &xml) override;
    void Disconnect() override;
    bool IsConnected() override;
    bool OpenStream(const QString &xml) override;
    bool OpenStreamEx(const QString &xml, std::list<int> *channels) override;
    void CloseStream(const QString &xml) override;
    void CloseStreamAll(const QString &xml) override;
    bool IsStreamOpened(const QString &xml) override;
    bool GetRecordStatus(const QString &request, QString *reply) override;
    void DoPlayback(const QString &xml) override;
    long long CalcExportDataSize(const QString &xml) override;
    bool GetThumbnail(int, const QDateTime &, int, int, int) override { return false; }

    // Both listener families share these.
    void OnConnected() override;
    void OnDisconnected() override;
    void OnRecordRange(const g2_time &first, const g2_time &last) override;
    void OnMinuteRecords(std::list<g2_record_info> &records) override;
    void OnHourRecords(std::list<g2_record_info> &records) override;
    void OnDayRecords(std::list<g2_record_info> &records) override;
    void OnRecordRangeKnown() override;
    void OnPlaybackFrame(const g2_frame &frame, const g2_spot &spot, bool playing) override;
    void OnCommandNotice(int code) override;

private:
    // Device-information instance A's callbacks reach the waiting object.
    friend struct CGDKInfoWaiter<CPDISearch>;
    void UseDevice(const g2_device_record &record);
    std::unique_ptr<IfIDISSearch> TakeSession();
    static void DropSession(std::unique_ptr<IfIDISSearch> session);
    void WakeFrames();
    void ConnectChanged();
    void SendRecordRange();
    bool WaitConnected(int limitMs, bool sessionOnly);

    std::shared_ptr<GDKHandleContext> m_context;
    std::atomic<int> m_deviceInfoId{-1};
    std::unique_ptr<g2_connect_info> m_record;
    std::atomic<bool> m_g2{false};  // the session is a g2Search_g2

    // Host calls hold it while they use the session; a replaced session is
    // deleted outside it.
    std::mutex m_sessionMutex;
    std::unique_ptr<IfIDISSearch> m_session;

    std::mutex m_connectMutex;
    std::condition_variable m_connectChanged;

    std::mutex m_dataMutex;  // the ranges, tables and dates below
    RecordRangeTimes m_range;
    QDateTime m_minuteFrom, m_minuteTo, m_hourFrom, m_hourTo;
    std::unique_ptr<DayRecordMap> m_dayTable;
    std::vector<devport5::RecordedDate> m_dates;

    std::mutex m_playMutex;
    std::condition_variable m_playWake;
    bool m_paused = false;
    int m_speed = 0;
    bool m_notice = false;
    std::int64_t m_lastSpotSeconds = -1;
    std::uint32_t m_lastPosition = 0;
    std::uint16_t m_ms = 0;
    long long m_exportSize = 0;
};

class IfIDISExport;

// Export of a recording: plays it from the start time and hands the frames
// to the host until the end time is passed.
class CPDIExport : public CPDIExportCamera,
                   public CCameraHandlerManager,
                   public lfg2_listener,
                   public lfg2_g2_listener {
public:
    // sleep: the pauses between the export's start requests (tests shorten them).
    typedef std::function<void(int)> Sleep;
    explicit CPDIExport(Sleep sleep = Sleep());
    ~CPDIExport() override;

    bool Connect(const QString &xml) override;
    void Disconnect() override;
    bool IsConnected() override;
    bool OpenStream(const QString &xml) override;
    bool OpenStreamEx(const QString &xml, std::list<int> *channels) override;
    void CloseStream(const QString &xml) override;
    void CloseStreamAll(const QString &xml) override;
    bool IsStreamOpened(const QString &xml) override;
    bool Start(const QString &xml) override;
    void Stop() override;

    void OnConnected() override;
    void OnDisconnected() override;
    void OnRecordRange(const g2_time &, const g2_time &) override {}
    void OnMinuteRecords(std::list<g2_record_info> &) override {}
    void OnHourRecords(std::list<g2_record_info> &) override {}
    void OnDayRecords(std::list<g2_record_info> &) override {}
    void OnPlaybackFrame(const g2_frame &frame, const g2_spot &spot, bool playing) override;
    void OnCommandNotice(int) override {}

private:
    // Device-information instance B's callbacks reach the waiting object.
    friend struct CGDKInfoWaiter<CPDIExport>;
    void UseDevice(const g2_device_record &record);
    void OnExportFrame(const g2_frame &frame, const g2_spot &spot);
    bool WaitSession(int limitMs, bool connected);
    std::unique_ptr<IfIDISExport> TakeSession();

    std::shared_ptr<GDKHandleContext> m_context;
    Sleep m_sleep;
    std::atomic<int> m_deviceInfoId{-1};
    std::unique_ptr<g2_connect_info> m_record;
    std::mutex m_sessionMutex;
    std::unique_ptr<IfIDISExport> m_session;
    std::mutex m_waitMutex;
    std::condition_variable m_waitChanged;
    std::mutex m_timeMutex;
    QDateTime m_start, m_end;
};

class CPDISetup : public CPDIRefusingSetup {};

CPDIObjectBase *CreateDevport5Object(unsigned int kind);

} // namespace devport5
