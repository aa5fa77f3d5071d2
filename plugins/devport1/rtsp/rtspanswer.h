// Header of one RTSP (or tunnel HTTP) answer: the lines the live client
// acts on. Every length is checked against the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RtspAnswer {
    int status = 0;
    int cseq = -1;
    std::vector<std::string> challenges;  // every WWW-Authenticate value
    std::string session;                  // "Session: id", cut before ';'
    std::string contentBase;
    std::string transport;
    std::string rtpInfo;
    std::size_t headerLength = 0;  // up to and including the blank line
    std::size_t bodyLength = 0;    // from Content-Length
};

struct RtspTransport {
    int channel1 = -1;
    int channel2 = -1;
    bool haveChannels = false;
    uint32_t ssrc = 0;
    uint16_t serverPort = 0;
};

enum RtspHeaderResult { kRtspHeaderIncomplete = 0, kRtspHeaderOk = 1, kRtspHeaderUnusable = -1 };

// Parses the header at the front of data. Incomplete: no blank line yet
// within maxHeader bytes; unusable: none within maxHeader, or a body longer
// than maxBody. The body itself may still be missing when this returns Ok.
RtspHeaderResult ParseRtspAnswer(const uint8_t *data, std::size_t length, std::size_t maxHeader,
                                 std::size_t maxBody, RtspAnswer &out);

// The parameters of a Transport header value the client uses.
RtspTransport ParseRtspTransport(const std::string &value);
