#include "sdp.h"

#include <cstdlib>
#include <sstream>

void CSdpSession::Reset()
{
    m_media.clear();
    m_byPayloadType.clear();
}

void CSdpSession::SetContentBase(const char *text)
{
    if (text)
        m_contentBase = text;
}

CSdpMedia *CSdpSession::GetMedia(int index) const
{
    return index >= 0 && index < GetMediaCount() ? m_media[std::size_t(index)].get() : nullptr;
}

CSdpMedia *CSdpSession::FindMediaByPayloadType(int payloadType) const
{
    const auto it = m_byPayloadType.find(payloadType);
    return it == m_byPayloadType.end() ? nullptr : it->second;
}

CSdpMedia *CSdpSession::FindMediaBySetupSeq(int cseq) const
{
    for (const auto &m : m_media) {
        if (m->setUp && m->setupSeq == cseq)
            return m.get();
    }
    return nullptr;
}

void CSdpSession::Parse(const char *text)
{
    Reset();
    std::istringstream in(text ? text : "");
    std::string line;
    CSdpMedia *m = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("m=", 0) == 0) {
            auto media = std::make_unique<CSdpMedia>();
            std::istringstream words(line.substr(2));
            std::string port, proto, pt;
            words >> media->mediaType >> port >> proto;
            while (words >> pt)
                media->payloadTypes.push_back(static_cast<uint16_t>(std::atoi(pt.c_str())));
            media->interleavedBase = 2 * GetMediaCount();
            m = media.get();
            for (uint16_t type : m->payloadTypes)
                m_byPayloadType.emplace(type, m);
            m_media.push_back(std::move(media));
        } else if (m && line.rfind("a=control:", 0) == 0) {
            const std::string value = line.substr(10);
            if (value.rfind("rtsp://", 0) == 0) {
                m->control = value;
            } else {
                std::string url = m_contentBase;
                if (!url.empty() && url.back() != '/')
                    url += '/';
                m->control = url + value;
            }
        } else if (m && line.rfind("a=rtpmap:", 0) == 0) {
            const std::size_t blank = line.find(' ');
            if (blank != std::string::npos) {
                const std::size_t slash = line.find('/', blank);
                m->encodingName = line.substr(blank + 1, slash == std::string::npos ? std::string::npos
                                                                                    : slash - blank - 1);
                if (slash != std::string::npos)
                    m->clockRate = std::atoi(line.c_str() + slash + 1);
            }
        }
    }
}
