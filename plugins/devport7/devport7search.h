// Devport7's search and playback object over one search session and one
// play session of the DVR client library. Every request is handed to the
// library; its answers come back on the search session's worker, which
// drives a small state machine of flags: record-range discovery after each
// log-in, the two-day minute-information read and the seek start.
#pragma once

#include "acknowledgedstreams.h"
#include "qelcontext.h"

#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <pdi/pdirecordmaps.h>
#include <qel.h>

#include <QDateTime>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace devport7 {

class CPDISearch : public CAcknowledgedStreams<CPDISearchCamera> {
public:
    CPDISearch();
    ~CPDISearch() override;

    bool Connect(const QString &xml) override;
    void Disconnect() override;
    bool IsConnected() override { return false; }
    bool GetRecordStatus(const QString &request, QString *reply) override;
    void DoPlayback(const QString &xml) override;
    long long CalcExportDataSize(const QString &xml) override;
    bool GetThumbnail(int, const QDateTime &, int, int, int) override { return false; }

    // The library's callbacks; user is the object.
    static int OnSearchSessionEvent(void *user, int event, int64_t value);
    static int OnPlaySessionEvent(void *user, int event, int64_t value);
    static int OnPlayFrame(void *user, int channel, const qel_time_stamp *stamp, const qel_picture *picture,
                           const qel_frame_info *info, const qel_audio *audio);
    static int OnPlayTextIn(void *user, const qel_time_stamp *stamp, int type, int index, const char *text);

    qel_session SearchSession() const { return m_search; }
    qel_session PlaySession() const { return m_play; }
    double Rate() const { return m_rate.load(); }

private:
    int SearchEvent(int event, int64_t value);
    int PlayEvent(int event);
    int PlayFrame(int channel, const qel_time_stamp *stamp, const qel_frame_info *info);
    // Discovery, on the search worker: the month tables, then the first
    // day's and the last day's minutes.
    void DiscoverMonths();
    void ScanRecordRange();
    void MinuteInfoDateStep();
    void MinuteInfoReiStep();
    // Sets the play session to the loaded day and starts it; false when the
    // day's id is not known.
    bool StartSeek();
    void StartPlay(const char *why);
    void NotifyMinuteInfo();
    bool Usable() const { return m_search && m_play; }

    std::shared_ptr<QELHandleContext> m_context;
    qel_session m_search = nullptr;
    qel_session m_play = nullptr;
    QString m_address;
    int m_searchPort = 0;
    QByteArray m_relayHost;
    // Held while a frame is delivered.
    std::mutex m_frameMutex;

    std::atomic<bool> m_discovery{false};
    std::atomic<bool> m_firstSearch{false};
    std::atomic<bool> m_lastSearch{false};
    std::atomic<bool> m_minInfoSeq{false};
    std::atomic<bool> m_firstDay{false};
    std::atomic<bool> m_secondDay{false};
    std::atomic<bool> m_seek{false};
    std::atomic<bool> m_stepAfterSeek{false};
    std::atomic<float> m_rate{0.0f};
    std::atomic<double> m_seekPosition{0.0};

    // The month table, the range and the held record information: written
    // on the search worker, read and rewritten by GetRecordStatus.
    std::mutex m_dataMutex;
    std::map<int, std::array<int, 32>> m_months;
    int m_firstMonthKey = 0;
    int m_lastMonthKey = 0;
    RecordRangeTimes m_range;
    QDateTime m_requestDay;
    QDateTime m_nextDay;
    MinuteRecordMap m_minutes;
    DayRecordMap m_days;
    long long m_exportSize = 0;
};

} // namespace devport7
