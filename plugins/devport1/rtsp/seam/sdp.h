// Stand-in for the session description of the RTP library while that
// library is not in the tree: the subset of its interface the RTSP client
// uses (media list, control URLs, payload types). Built only without it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct CSdpMedia {
    int32_t interleavedBase = 0;
    std::string mediaType;
    std::vector<uint16_t> payloadTypes;
    std::string control;
    std::string encodingName;
    bool multicast = false;
    uint32_t ssrc = 0;
    uint16_t serverPort = 0;
    uint16_t rtpInfoSeq = 0;
    int32_t port = 0;
    int32_t channel1 = 0;
    int32_t channel2 = 1;
    int32_t clockRate = 0;
    int32_t setupSeq = 0;
    bool setUp = false;
};

class CSdpSession {
public:
    CSdpSession() = default;
    CSdpSession(const CSdpSession &) = delete;
    CSdpSession &operator=(const CSdpSession &) = delete;

    void Parse(const char *text);
    void Reset();
    void SetContentBase(const char *text);

    int GetMediaCount() const { return static_cast<int>(m_media.size()); }
    CSdpMedia *GetMedia(int index) const;
    CSdpMedia *FindMediaByPayloadType(int payloadType) const;
    CSdpMedia *FindMediaBySetupSeq(int cseq) const;
    const std::string &contentBase() const { return m_contentBase; }

private:
    std::vector<std::unique_ptr<CSdpMedia>> m_media;
    std::map<int, CSdpMedia *> m_byPayloadType;
    std::string m_contentBase;
};
