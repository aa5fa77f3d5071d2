// RTSP 1.0 (RFC 2326) receive framing: answers with their status, CSeq,
// WWW-Authenticate (RFC 7235/7616), Content-Length, Content-Base, Session,
// Transport and RTP-Info headers; interleaved binary data (RFC 2326 10.12);
// the answer to an HTTP tunnel request. Not supported: requests from the
// server (ANNOUNCE, SET_PARAMETER), folded header lines, RTCP parsing.
#include "rtsp_framing.h"

#include "rtplog.h"

#include <common/strscanner.h>
#include "rtp_depacketizer.h"
#include "sdp.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Serves twice: as the limit for a head that still has no blank line, and as the cut on how much
// of a complete head is split into lines.
constexpr size_t kMaxHeaderBytes = 4096;
// Up to this many unrecognised bytes stay in the buffer before the framing skips ahead to find a
// frame start.
constexpr size_t kMaxUnknownBytes = 1024;

// The blank line in data[0..length), searched from `from` on.
size_t FindBlankLine(const uint8_t *data, size_t length, size_t from)
{
    static const char marker[] = "\r\n\r\n";
    const uint8_t *end = data + length;
    // Clamping `from` keeps the start of the search inside the data. The returned offset is that
    // of the first CR, so callers add 4 to get past the marker.
    const uint8_t *hit = std::search(data + std::min(from, length), end, marker, marker + 4);
    return hit == end ? std::string::npos : static_cast<size_t>(hit - data);
}

// Decimal number at the first digit at or after `at`; 0 when none.
int64_t NumberAfter(const std::string &s, size_t at)
{
    while (at < s.size() && !std::isdigit(static_cast<unsigned char>(s[at])))
        ++at;
    int64_t v = 0;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
        // Digits past this bound are skipped without being added, so v stays below 2^44 however
        // long the number is and cannot overflow.
        if (v < (int64_t(1) << 40))
            v = v * 10 + (s[at] - '0');
        ++at;
    }
    return v;
}

// Unlike NumberAfter this does not skip ahead: the digit must stand exactly at `at`. *found tells
// a real 0 from a missing number.
int64_t NumberAt(const std::string &s, size_t at, bool *found)
{
    int64_t v = 0;
    size_t start = at;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
        if (v < (int64_t(1) << 40))
            v = v * 10 + (s[at] - '0');
        ++at;
    }
    if (found)
        *found = at > start;
    return v;
}

// The value of a Content-Length line: its digits, with blanks around them;
// -1 when it is anything else.
int64_t ContentLength(const std::string &line)
{
    size_t at = line.find(':');
    if (at == std::string::npos)
        return -1;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos)
        return -1;
    bool found = false;
    const int64_t v = NumberAt(line, at, &found);
    size_t end = at;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
        ++end;
    // Only blanks may follow the digits: "12 " gives 12, while "5x" and "1 2" give -1.
    if (!found || line.find_first_not_of(" \t", end) != std::string::npos)
        return -1;
    return v;
}

// Value of name=... in an auth challenge, quoted or not.
bool ChallengeParam(const std::string &text, const char *name, std::string *value)
{
    const std::string key = std::string(name) + "=";
    size_t pos = 0;
    while ((pos = text.find(key, pos)) != std::string::npos) {
        // Only at a parameter boundary, so "nonce=" does not match "cnonce=".
        if (pos == 0 || text[pos - 1] == ' ' || text[pos - 1] == ',' || text[pos - 1] == '\t')
            break;
        // A match inside a longer name is stepped over and the search goes on behind it.
        pos += key.size();
    }
    if (pos == std::string::npos)
        return false;
    size_t start = pos + key.size();
    // A quoted value runs to the closing quote and may hold commas, as in qop="auth,auth-int"; an
    // unquoted one ends at the first comma or blank.
    if (start < text.size() && text[start] == '"') {
        ++start;
        size_t end = text.find_first_of("\"\r\n", start);
        *value = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    } else {
        size_t end = text.find_first_of(", \t\r\n", start);
        *value = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return true;
}

// Finds the blank line that ends a header: 2 while it may still come, 1
// (everything consumed) once 4096 bytes passed without one. The search
// resumes where the last read's stopped, three bytes back for a marker cut
// by the read.
int FindHeaderEnd(const uint8_t *data, size_t length, size_t *blank, size_t *consumed,
                  RtspReceiveState &st)
{
    *blank = FindBlankLine(data, length, st.headScanned > 3 ? st.headScanned - 3 : 0);
    if (*blank != std::string::npos)
        return kRtspReadHandled;
    st.headScanned = length;
    // The limit applies only while the blank line is absent; a longer head that arrives complete
    // has already returned above.
    if (length <= kMaxHeaderBytes)
        return kRtspReadIncomplete;
    *consumed = length;
    return kRtspReadUnusable;
}

// Empty parts are kept: "a;b;" gives "a", "b" and "", and an empty string gives one empty part.
std::vector<std::string> Split(const std::string &s, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = s.find(sep, start);
        parts.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

std::string TrimLeft(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

// A channel number outside one byte is no channel.
int Channel(int v)
{
    return v >= 0 && v <= 255 ? v : -1;
}

// Stores what the server chose in the media whose SETUP carried this CSeq. Without such a media
// the line is ignored, which is why HandleAnswer finds the CSeq before it looks at any Transport
// line.
void ParseTransport(const std::string &line, int cseq, RtspReceiveState &st)
{
    CSdpMedia *media = st.sdp ? st.sdp->FindMediaBySetupSeq(cseq) : nullptr;
    // "Transport: " is 11 characters, so a shorter or equal line has no value.
    if (!media || line.size() <= 11)
        return;
    // Cleared first so that an answer without an ssrc parameter does not leave the value of an
    // earlier SETUP in place.
    media->ssrc = 0;
    for (const std::string &raw : Split(line.substr(11), ';')) {
        const std::string p = TrimLeft(raw);
        if (StartsWithNoCase(p, "client_port")) {
            bool ok = false;
            // Index 12 is just past "client_port=". For "client_port=5000-5001" the port becomes
            // 5000, and the second number is not used.
            int64_t v = NumberAt(p, 12, &ok);
            if (ok && p.size() > 11 && p[11] == '=')
                media->port = static_cast<int32_t>(v & 0xffff);
        } else if (StartsWithNoCase(p, "server_port")) {
            media->serverPort = static_cast<uint16_t>(NumberAfter(p, 11));
        } else if (StartsWithNoCase(p, "ssrc")) {
            size_t eq = p.find('=');
            if (eq != std::string::npos)
                media->ssrc = static_cast<uint32_t>(std::strtoul(p.c_str() + eq + 1, nullptr, 16));
        } else if (StartsWithNoCase(p, "port")) {
            bool ok = false;
            int64_t v = NumberAt(p, 5, &ok);
            if (ok && p.size() > 4 && p[4] == '=') {
                // A plain "port" parameter sets both ends to the same number.
                media->port = static_cast<int32_t>(v & 0xffff);
                media->serverPort = static_cast<uint16_t>(v);
            }
        } else if (StartsWithNoCase(p, "interleaved")) {
            // Starting from -1 leaves a channel that is not given marked as none:
            // "interleaved=2-3" gives 2 and 3, "interleaved=2" gives 2 and -1.
            int a = -1, b = -1;
            if (p.size() > 11 && p[11] == '=')
                std::sscanf(p.c_str() + 12, "%d-%d", &a, &b);
            media->channel1 = Channel(a);
            media->channel2 = Channel(b);
        }
    }
}

// Entries are separated by commas, one per stream. "url=a;seq=45;rtptime=9" stores 45 in the media
// whose control string is exactly "a"; rtptime is not read.
void ParseRtpInfo(const std::string &line, RtspReceiveState &st)
{
    if (!st.sdp || line.size() <= 10)
        return;
    for (const std::string &raw : Split(line.substr(10), ',')) {
        const std::string entry = TrimLeft(raw);
        if (entry.compare(0, 4, "url=") != 0)
            continue;
        size_t semi = entry.find(';');
        // The URL starts behind "url=", so its length is the semicolon's position less those four
        // characters.
        const std::string url = entry.substr(4, semi == std::string::npos ? std::string::npos : semi - 4);
        for (int i = 0; i < st.sdp->GetMediaCount(); ++i) {
            CSdpMedia *m = st.sdp->GetMedia(i);
            if (m->control != url)
                continue;
            if (semi != std::string::npos && entry.compare(semi + 1, 4, "seq=") == 0)
                m->rtpInfoSeq = static_cast<uint16_t>(NumberAfter(entry, semi + 5));
            break;
        }
    }
}

// Called once per WWW-Authenticate line. digestHere belongs to a single answer, so a Digest line
// wins over Basic in either order within it, while a later answer that offers only Basic can still
// switch the scheme back.
void ParseChallenge(const std::string &line, RtspReceiveState &st, int *result, bool *digestHere)
{
    // "WWW-Authenticate:" is 17 characters long.
    if (line.size() < 17)
        return;
    size_t from = line.find_first_not_of(" \t", 17);
    if (from == std::string::npos)
        return;
    const std::string challenge = line.substr(from);
    if (StartsWithNoCase(challenge, "Basic")) {
        st.challenges.push_back(challenge);
        // Digest is preferred when an answer offers both.
        if (!*digestHere)
            st.scheme = "Basic";
        *result = kRtspReadChallenge;
    } else if (StartsWithNoCase(challenge, "Digest")) {
        st.challenges.push_back(challenge);
        st.scheme = "Digest";
        st.digest = true;
        *digestHere = true;
        // Dropping only the word "Digest" keeps the blank behind it, which ChallengeParam needs as
        // the boundary before the first parameter.
        const std::string params = challenge.substr(6);
        std::string v;
        // A parameter that is not offered is emptied, so nothing from an earlier challenge gets
        // mixed with this one.
        st.realm = ChallengeParam(params, "realm", &v) ? v : std::string();
        st.nonce = ChallengeParam(params, "nonce", &v) ? v : std::string();
        st.qop = ChallengeParam(params, "qop", &v) ? v : std::string();
        st.opaque = ChallengeParam(params, "opaque", &v) ? v : std::string();
        st.algorithm = ChallengeParam(params, "algorithm", &v) ? v : std::string();
        *result = kRtspReadChallenge;
    }
}

std::vector<std::string> HeaderLines(const std::string &header)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < header.size()) {
        // CR and LF both end a line and runs of them count as one break, so the result holds no
        // empty lines and the closing blank line disappears.
        size_t end = header.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = header.size();
        if (end > pos)
            lines.push_back(header.substr(pos, end - pos));
        pos = header.find_first_not_of("\r\n", end);
        if (pos == std::string::npos)
            break;
    }
    return lines;
}

// One RTSP answer at the front. *consumed is set unless the result is 2.
int HandleAnswer(const uint8_t *data, size_t length, RtspReceiveState &st, size_t *consumed)
{
    // The head was read before and only the body is short still.
    if (st.answerBytes > length)
        return kRtspReadIncomplete;
    size_t blank = 0;
    if (const int rc = FindHeaderEnd(data, length, &blank, consumed, st); rc != kRtspReadHandled)
        return rc;
    const size_t headerLength = blank + 4;
    // Only the header is scanned, at most 4095 bytes of it.
    const std::vector<std::string> lines = HeaderLines(
        std::string(reinterpret_cast<const char *>(data), std::min(headerLength, kMaxHeaderBytes - 1)));

    // Status and CSeq first: they decide which request this answers, and so
    // which media a Transport line belongs to, wherever they stand.
    int result = kRtspReadHandled;
    // Zero means no status line seen yet, so the first one counts. The cap of 1000 keeps a huge
    // number within int, and it still ends up rejected.
    int status = 0;
    int64_t cseq = -1;
    for (const std::string &line : lines) {
        if (StartsWithNoCase(line, "RTSP/1.0") && status == 0)
            status = static_cast<int>(std::min<int64_t>(NumberAfter(line, 8), 1000));
        else if (StartsWithNoCase(line, "CSeq:") && cseq < 0)
            cseq = NumberAfter(line, 5);
    }
    if (status != 200 && status != 401)
        result = kRtspReadRejected;
    int step = st.step;
    // With stepOf, an answer must carry a CSeq that maps to a pending request. Without it, a
    // missing CSeq is taken as answering the request in flight, and only a different number is
    // rejected.
    if (st.stepOf) {
        if (cseq < 0 || cseq > 0x7fffffff || !st.stepOf(static_cast<int>(cseq), &step))
            result = kRtspReadRejected;
    } else if (cseq >= 0 && cseq != st.cseq) {
        result = kRtspReadRejected;
    }
    // The CSeq used to find the media of a Transport line; -1 when the answer cannot be tied to a
    // request number.
    const int answered = cseq < 0 ? (st.stepOf ? -1 : st.cseq) : cseq <= 0x7fffffff ? static_cast<int>(cseq) : -1;

    // When the body is still short, the loop below returns midway and all lines are gone through
    // again on a later read. Clearing here keeps a challenge from being listed twice.
    st.challenges.clear();
    bool digestHere = false;
    int64_t bodyLength = 0;
    bool body = false;
    for (const std::string &line : lines) {
        if (StartsWithNoCase(line, "RTSP/1.0") || StartsWithNoCase(line, "CSeq:")) {
            continue;
        } else if (StartsWithNoCase(line, "WWW-Authenticate")) {
            if (result != kRtspReadRejected)
                ParseChallenge(line, st, &result, &digestHere);
        } else if (StartsWithNoCase(line, "Content-length")) {
            // Anything but a plain decimal number ("-5", "5x", "") is a
            // protocol error: the answer's end cannot be known.
            bodyLength = ContentLength(line);
            if (bodyLength < 0 || static_cast<uint64_t>(bodyLength) > kRtspMaxBodyBytes) {
                *consumed = length;
                return kRtspReadUnusable;
            }
            // The body must be here before the answer is taken, whatever
            // its status: a 401 body arriving later is not garbage.
            if (length - headerLength < static_cast<size_t>(bodyLength)) {
                // Remembering the full size lets later reads return at the top of this function
                // until enough bytes are there. A 200-byte head with a 500-byte body waits for
                // 700.
                st.answerBytes = headerLength + static_cast<size_t>(bodyLength);
                return kRtspReadIncomplete;
            }
            // The length is already known here, so the body of a rejected answer is still consumed
            // below and is not mistaken for the next unit.
            if (result == kRtspReadRejected)
                break;
            body = true;
        } else if (StartsWithNoCase(line, "Content-Base")) {
            // The value begins after the first run of blanks; a line without one sets an empty
            // base.
            size_t v = line.find_first_of(" \t");
            v = v == std::string::npos ? line.size() : line.find_first_not_of(" \t", v);
            if (st.sdp)
                st.sdp->SetContentBase(v == std::string::npos ? "" : line.c_str() + v);
        } else if (StartsWithNoCase(line, "Session")) {
            // Cuts parameters such as ";timeout=60" but keeps the "Session:" name in front.
            // Without a semicolon the whole line is kept.
            st.sessionLine = line.substr(0, line.find(';'));
        } else if (StartsWithNoCase(line, "Transport")) {
            ParseTransport(line, answered, st);
        } else if (StartsWithNoCase(line, "RTP-Info")) {
            ParseRtpInfo(line, st);
        }
    }
    // A 401 without a challenge we can answer goes nowhere.
    if (status == 401 && result == kRtspReadHandled)
        result = kRtspReadRejected;
    st.body.clear();
    // Only a plain success keeps its body; for a challenge the body is consumed but left empty in
    // the state.
    if (body && bodyLength > 0 && result == kRtspReadHandled) {
        st.body.assign(data + headerLength, data + headerLength + bodyLength);
        // The extra zero lets the body be read as a C string; body.size() is therefore one more
        // than Content-Length.
        st.body.push_back(0);
    }
    *consumed = headerLength + static_cast<size_t>(bodyLength);
    // Runs once per answer, after the head and body are complete. answerCSeq, body and the
    // challenge fields are set beforehand, so the callback can read them. Rejected answers do not
    // reach it.
    if ((result == kRtspReadHandled || result == kRtspReadChallenge) && st.dispatch) {
        st.answerCSeq = answered;
        ++st.answers;
        st.dispatch(step, result);
    }
    return result;
}

// Shares the head search and its resume point with HandleAnswer, but checks only for "200 OK"
// within the head. No CSeq is matched, so the current step is dispatched.
int HandleTunnelAnswer(const uint8_t *data, size_t length, RtspReceiveState &st, size_t *consumed)
{
    size_t blank = 0;
    if (const int rc = FindHeaderEnd(data, length, &blank, consumed, st); rc != kRtspReadHandled)
        return rc;
    static const char ok[] = "200 OK";
    const uint8_t *end = data + blank + 4;
    // The search stops at the end of the head, so the same text in bytes behind it does not count.
    // A refusal discards everything received.
    if (std::search(data, end, ok, ok + 6) == end) {
        *consumed = length;
        return kRtspReadTunnelRefused;
    }
    if (st.dispatch) {
        ++st.answers;
        st.dispatch(st.step, kRtspReadHandled);
    }
    *consumed = blank + 4;
    return kRtspReadHandled;
}

} // namespace

// Takes units from the front until one is incomplete or four or fewer bytes remain. The result
// describes the last unit looked at, so several answers in one read are reported individually
// through dispatch. *consumed can be above zero even with kRtspReadIncomplete, when whole units
// came before the partial one.
int RunRtspFraming(const uint8_t *data, size_t length, RtspReceiveState &st, size_t *consumed)
{
    *consumed = 0;
    // Fewer bytes than were searched: the client dropped them without saying.
    if (st.headScanned > length)
        st.ForgetReceived();
    // Four bytes are needed to compare "RTSP" or "HTTP" and to read the prefix of an interleaved
    // frame.
    if (length < 4)
        return kRtspReadIncomplete;
    int result = kRtspReadHandled;
    size_t pos = 0;
    do {
        const uint8_t *p = data + pos;
        const size_t left = length - pos;
        size_t used = 0;
        if (std::memcmp(p, "RTSP", 4) == 0 || std::memcmp(p, "HTTP", 4) == 0) {
            result = p[0] == 'R' ? HandleAnswer(p, left, st, &used)
                                 : HandleTunnelAnswer(p, left, st, &used);
            // Leaves before ForgetReceived below, so the search position and answer size survive
            // until the next read.
            if (result == kRtspReadIncomplete)
                break;
            pos += used;
            if (result == kRtspReadUnusable) {
                st.ForgetReceived();
                break;
            }
        } else if (p[0] == '$') {
            // The length is big-endian and excludes the four-byte prefix: 0x05 0xDC means 1500, so
            // 1504 bytes must be present.
            const size_t n = (static_cast<size_t>(p[2]) << 8) | p[3];
            if (left < n + 4) {
                result = kRtspReadIncomplete;
                break;
            }
            // Odd channels are treated as RTCP, which is dropped after a debug line; even channels
            // carry RTP.
            if (p[1] & 1) {
                qCDebug(lcRtp, "rtcp");
                result = kRtspReadHandled;
            } else {
                // The client's own handler takes precedence over the depacketiser, and with
                // neither set the packet is consumed and counts as handled. A refused packet is
                // consumed too, so the stream moves on to the next frame.
                const int rc = st.rtp            ? st.rtp(p + 4, static_cast<int>(n))
                               : st.depacketizer ? st.depacketizer->InputPacket(p + 4, static_cast<int>(n))
                                                 : 0;
                result = rc != 0 ? kRtspReadRtpRejected : kRtspReadHandled;
            }
            pos += n + 4;
        } else {
            result = kRtspReadHandled;
            // A small amount of unknown data stays in place, and the next read looks at it again
            // together with what follows.
            if (left <= kMaxUnknownBytes)
                break;
            // p[0] is not '$' here, so a hit lies further on and the loop always advances. Without
            // a hit everything is dropped. Only '$' is looked for, not the start of an answer.
            const uint8_t *dollar = static_cast<const uint8_t *>(std::memchr(p, '$', left));
            pos = dollar ? static_cast<size_t>(dollar - data) : length;
        }
        // What was kept belongs to the unit at the front, which is taken now.
        st.ForgetReceived();
    } while (length - pos > 4);
    *consumed = pos;
    return result;
}

// Erases whatever the result is, since complete units may precede a partial one. The unfinished
// rest moves to the front, where the positions kept in the state expect it.
int RunRtspFraming(std::vector<uint8_t> &buffer, RtspReceiveState &state)
{
    size_t consumed = 0;
    const int result = RunRtspFraming(buffer.data(), buffer.size(), state, &consumed);
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(consumed));
    return result;
}
