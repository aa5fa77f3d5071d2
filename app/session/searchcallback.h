// What a search session reports to whoever opened it: connection changes,
// the recorded period, where recordings are at three resolutions, the
// size of an export, a second-login request and thumbnail frames; and the
// channel count its search stream is made with. The playback control
// manager and the live panels implement it and hand it to ConnectSearch;
// every operation has a default, so an owner overrides only what it needs.
//
// The reports run on the plug-in's threads (thumbnails on its stream
// thread, the rest on its notification thread), never on the GUI thread;
// what they are given is valid only during the call. The channel-count
// pair runs on the thread that connects the search.
#pragma once

#include <QDateTime>

#include <cstdint>
#include <vector>

class CPDIManage;

// Where recordings are, cell by cell, for every channel of the search
// stream in channel order. Cell i of an array covers
// [start + i * cell, start + (i + 1) * cell), a cell being a minute, half an
// hour or a day by the report.
struct PB_REC_INFO
{
    struct Channel {
        // Per minute: the record type of each minute (0 none). Per half
        // hour: non-zero when recorded. Per day: the day's record value.
        std::vector<int> cells;
        // Per minute only, as long as cells: 1 marks a minute of the hour a
        // daylight-saving change recorded twice.
        std::vector<int> dst;
    };
    std::vector<Channel> channels;
    std::uint64_t start = 0;      // seconds since 1970 UTC
    std::uint64_t spanCount = 0;  // hours (minute and half-hour reports) or days
    unsigned char reserved[16] = {};
};

class PDISearchMessageCallback
{
public:
    // Thumbnail codec ids: FFmpeg's MJPEG, MPEG-4 part 2, H.264 and H.265.
    enum ThumbnailCodec : std::uint8_t {
        kThumbnailMjpeg = 8,
        kThumbnailMpeg4 = 13,
        kThumbnailH264 = 28,
        kThumbnailHevc = 174,
    };

    virtual void onThumbnailData(CPDIManage *, std::uint64_t /*time*/, const unsigned char * /*data*/,
                                 int /*length*/, std::uint8_t /*codec*/) {}
    virtual void onConnect(CPDIManage *) {}
    virtual void onDisconnect(CPDIManage *) {}
    // The first and last recording and the limits of what may be searched.
    virtual void onRecordRange(CPDIManage *, QDateTime & /*first*/, QDateTime & /*last*/,
                               QDateTime & /*limitStart*/, QDateTime & /*limitEnd*/) {}
    virtual void onRecInfo1Min(CPDIManage *, PB_REC_INFO &) {}
    virtual void onRecInfo30Min(CPDIManage *, PB_REC_INFO &) {}
    virtual void onRecInfo1Day(CPDIManage *, PB_REC_INFO &) {}
    virtual void onExportSize(CPDIManage *, std::uint64_t /*bytes*/) {}
    // The device asks for the search session's second login.
    virtual void onADUPLogin(CPDIManage *) {}
    // True when the owner chooses the search stream's channel count itself.
    virtual bool hasChannelCount() { return false; }
    virtual int channelCount() { return 1; }

protected:
    ~PDISearchMessageCallback() = default;
};
