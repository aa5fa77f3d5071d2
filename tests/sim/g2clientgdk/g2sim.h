// A device that the client SDK stand-in reaches: listens on a free port of
// 127.0.0.1, speaks the SDK's wire protocol from the device's side, accepts
// or refuses logins, answers status and preset requests, and on command
// sends frames, events and preset lists or drops its connections. Every
// request it receives goes into its log, one line each.
#pragma once

#include <g2clientgdk/g2clientgdk.h>
#include <g2clientgdk/g2wire.h>

#include <asio.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class G2DeviceSim {
public:
    struct Options {
        std::u16string user = u"admin";
        std::u16string password = u"4321";
        std::u16string model = u"SimNVR-1604";
        g2_device_record record{};
    };

    // One access unit of a capture, as the device sends it.
    struct Unit {
        g2wire::Bytes data;
        bool key = false;
    };

    explicit G2DeviceSim(Options options);
    G2DeviceSim() : G2DeviceSim(Options()) {}
    ~G2DeviceSim();

    std::uint16_t Port() const { return m_port; }

    // The request log; lines such as "login admin ok", "camera_list 2",
    // "status_request", "ptz 0 20 5", "preset_request 3", "preset_set 3",
    // and search requests by name with their words ("playback 1 0 0 0 0").
    std::vector<std::string> Log() const;
    void ClearLog();
    // Waits (at most timeoutMs) until pred holds for the log.
    bool WaitLog(const std::function<bool(const std::vector<std::string> &)> &pred, int timeoutMs = 5000) const;
    bool WaitLine(const std::string &line, int timeoutMs = 5000) const;
    // Sessions that completed a login.
    int LoggedIn() const;
    bool WaitLoggedIn(int count, int timeoutMs = 5000) const;

    // Answers to later requests.
    void SetStatus(const g2_device_status &status);
    void SetPresetList(const g2_ptz_preset_list &list);
    // The last list a client stored, with its camera.
    bool LastStoredPresets(g2_ptz_preset_list *list, std::uint16_t *camera) const;
    bool WaitStoredPresets(int timeoutMs = 5000) const;

    // To every logged-in session.
    void SendFrame(const g2_frame &frame);
    void SendEvent(const g2_event &event);
    void SendStatus(const g2_device_status &status);
    void SendPresetList(std::uint16_t camera, const g2_ptz_preset_list &list);
    void SendPtzResult(std::uint16_t camera, std::int32_t code);
    void SendRaw(const g2wire::Bytes &bytes);
    // Recorder answers, to every logged-in session of any family.
    void SendRecordDates(const g2_date_array &dates);
    void SendRecords(const std::vector<g2_record_info> &records);
    void SendTimeRanges(const std::vector<g2_time_range> &ranges);
    void SendPlaybackFrame(const g2_spot &spot, const g2_frame &frame);
    void SendStop();
    void SendRecordChunk(const g2_record_info &record);
    void SendRecordDone(std::int32_t kind);
    void SendNotice(std::int32_t code);
    void DropAll();

    // What the recorder answers to search requests of either family: record
    // dates (search), the time ranges of a day (search, by their begin's
    // date), minute records (search record_hour, search_g2 minute info), hour
    // records and the day records a search_g2 client gets whenever it sets
    // its camera list; and a capture it plays back from the key unit before
    // the spot it was moved to, one unit per 1000 / fps ms of recorded time from start, and
    // at the end of it the stop answer of the client's family.
    struct Recording {
        std::vector<g2_time> dates;
        std::vector<g2_time_range> ranges;
        std::vector<g2_record_info> minutes;
        std::vector<g2_record_info> hours;
        std::vector<g2_record_info> days;
        std::vector<Unit> units;
        g2_time start{};
        int fps = 25;
        std::uint16_t camera = 0;
        std::uint16_t codec = G2_CODEC_H264;
        std::int32_t value = 0;  // first position word of every played spot
        bool paced = false;      // in recorded time rather than at once
    };
    void SetRecording(const Recording &recording);
    // Units of the recording sent as playback frames so far.
    int PlayedFrames() const;

    // Every byte sent to clients so far, in order (seeds for the fuzz target).
    g2wire::Bytes SentBytes() const;

    // The access units of an Annex B capture (H.264 when hevc is false).
    static std::vector<Unit> CutUnits(const g2wire::Bytes &annexB, bool hevc);
    static g2wire::Bytes ReadFile(const std::string &path);

private:
    class Session;
    void Accept();
    void Record(const std::string &line);
    void Broadcast(std::uint16_t type, const g2wire::Bytes &payload);

    Options m_options;
    asio::io_context m_io;
    asio::ip::tcp::acceptor m_acceptor;
    std::uint16_t m_port = 0;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_log;
    std::set<std::shared_ptr<Session>> m_sessions;  // on the io thread
    int m_loggedIn = 0;
    g2_device_status m_status{};
    std::unique_ptr<g2_ptz_preset_list> m_presets;
    std::unique_ptr<g2_ptz_preset_list> m_stored;
    std::uint16_t m_storedCamera = 0;
    g2wire::Bytes m_sent;
    std::shared_ptr<const Recording> m_recording;
    int m_played = 0;
};
