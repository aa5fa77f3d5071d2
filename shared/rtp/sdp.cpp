// SDP (RFC 4566) as the RTSP clients need it: media lines, connection lines,
// control URLs (RFC 2326 C.1.1), rtpmap and the fmtp parameters of H.264
// (RFC 6184 sprop-parameter-sets), H.265 (RFC 7798 sprop-vps/sps/pps,
// sprop-max-don-diff) and AAC (RFC 3640 mode, config, size/index lengths).
// Not supported: time zones, repeat times, bandwidth, keys, multiple
// connection addresses beyond the count, channel counts in rtpmap.
#include "sdp.h"

#include "nal_types.h"
#include "rtplog.h"

#include <common/strscanner.h>

#include <QByteArray>
#include <QDateTime>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Not a C string: it starts with zero bytes and has no terminator, so its uses pass the length 4.
const char kStartCode[4] = {0, 0, 0, 1};

// 9 to 13 are tab, line feed, vertical tab, form feed and carriage return. Bytes above 127 fail
// both tests whether char is signed or not.
bool IsBlank(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// Tries the needle at each offset in turn and returns the first hit. An empty needle counts as not
// found, unlike std::string::find, which would return 0.
size_t FindNoCase(const std::string &text, const char *needle)
{
    size_t n = std::strlen(needle);
    if (n == 0 || text.size() < n)
        return std::string::npos;
    for (size_t i = 0; i + n <= text.size(); ++i)
        if (StartsWithNoCase(text, needle, i))
            return i;
    return std::string::npos;
}

// A run of blanks acts as one separator, so no empty words come out and callers can count on
// words.size() for the number of fields.
std::vector<std::string> SplitWords(const std::string &text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        size_t start = i;
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        // Trailing blanks bring the loop here with start at the end of the text; without this test
        // they would add an empty word.
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Leading decimal digits; false when there are none or the value is too big.
bool LeadingNumber(const std::string &text, size_t at, int64_t limit, int64_t *value)
{
    int64_t v = 0;
    size_t i = at;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        v = v * 10 + (text[i] - '0');
        // Checked after each digit, so v stays within limit before it is multiplied again and
        // cannot overflow with the limits used here. With limit 65535, "65536" passes 6553 and
        // fails on the last digit.
        if (v > limit)
            return false;
        ++i;
    }
    if (i == at)
        return false;
    *value = v;
    return true;
}

// Missing digits, a position at the end of the text and a number above INT32_MAX become 0. Text
// behind the digits is ignored, so "8000/1" gives 8000.
int32_t NumberOrZero(const std::string &text, size_t at)
{
    int64_t v = 0;
    return LeadingNumber(text, at, INT32_MAX, &v) ? static_cast<int32_t>(v) : 0;
}

std::string Cut(const std::string &text, size_t limit)
{
    return text.size() > limit ? text.substr(0, limit) : text;
}

// Value behind name (found anywhere, any case) up to the first of stops.
bool FindParam(const std::string &attr, const char *name, const char *stops, std::string *value)
{
    // The name is passed with its "=" sign, so the value starts directly behind the match. With
    // none of the stops present the value runs to the end of the line.
    size_t pos = FindNoCase(attr, name);
    if (pos == std::string::npos)
        return false;
    size_t start = pos + std::strlen(name);
    size_t end = attr.find_first_of(stops, start);
    *value = attr.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

// Text made of blanks alone gives an empty string, because b runs up to e and the second loop then
// has nothing to do.
std::string Trim(const std::string &text)
{
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

// Each comma-separated Base64 set, decoded and with a start code in front;
// sets that do not decode or decode to nothing are skipped.
std::vector<std::string> DecodeParameterSets(const std::string &list)
{
    std::vector<std::string> sets;
    size_t start = 0;
    // The "<=" admits a last round with start equal to the size, as after a trailing comma. substr
    // accepts that position and yields an empty item, which is skipped.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item = Trim(list.substr(start, comma == std::string::npos ? std::string::npos
                                                                              : comma - start));
        if (!item.empty()) {
            // With AbortOnBase64DecodingErrors a bad character fails the whole set. Without it Qt
            // would skip the character and return damaged parameter bytes.
            auto result = QByteArray::fromBase64Encoding(
                QByteArray::fromStdString(item),
                QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
            if (result && !result.decoded.isEmpty()) {
                std::string set = result.decoded.toStdString();
                // A set that already carries the four-byte start code is not given a second one.
                // Sets shorter than four bytes compare unequal and get it too.
                if (set.compare(0, 4, std::string(kStartCode, 4)) != 0)
                    set.insert(0, kStartCode, 4);
                sets.push_back(set);
            }
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return sets;
}

// -1 marks a character that is no hex digit; the config loop in ParseFmtp ends on it.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads count bits, most significant bit first, from any bit position. Positions behind the last
// byte read as 0, so callers may ask for fields that a short string does not hold. count must not
// exceed 32, or the upper bits are lost.
uint32_t ReadBitsAt(const std::string &bytes, size_t bitPos, int count)
{
    uint32_t v = 0;
    for (int i = 0; i < count; ++i, ++bitPos) {
        size_t byte = bitPos / 8;
        uint32_t bit = 0;
        if (byte < bytes.size())
            bit = (static_cast<uint8_t>(bytes[byte]) >> (7 - bitPos % 8)) & 1u;
        v = (v << 1) | bit;
    }
    return v;
}

// Sets kind and codec from the rtpmap encoding name. An unknown name changes nothing, so a codec
// that ParseMediaLine took from a static payload type stays in force.
void ApplyRtpmapCodec(const std::string &name, CSdpMedia *m)
{
    // kind goes to mediaKind and codec to the SdpCodec value. A figure of -1 leaves audioFigure as
    // it was.
    struct Entry { const char *name; int kind; int codec; int figure; };
    static const Entry table[] = {
        {"MP4V-ES", 0, kSdpCodecMpeg4, -1}, {"H264", 0, kSdpCodecH264, -1},
        {"H265", 0, kSdpCodecH265, -1},     {"JPEG", 0, kSdpCodecJpeg, -1},
        {"PCMU", 1, kSdpCodecPcmu, 8000},   {"PCMA", 1, kSdpCodecPcma, 8000},
        {"G726-16", 1, kSdpCodecG726, 16000}, {"G726-24", 1, kSdpCodecG726, 24000},
        {"G726-32", 1, kSdpCodecG726, 32000}, {"G726-40", 1, kSdpCodecG726, 40000},
        {"mpeg4-generic", 1, kSdpCodecAac, -1}, {"vnd.onvif.metadata", 2, kSdpCodecOnvifMetadata, -1},
    };
    for (const Entry &e : table) {
        if (name == e.name) {
            m->mediaKind = e.kind;
            m->codec = e.codec;
            if (e.figure >= 0)
                m->audioFigure = e.figure;
            return;
        }
    }
    // Reached when no table row matched. The digits behind the "L" become audioFigure, so "L16"
    // gives 16, and a name without digits there gives 0.
    if (!name.empty() && name[0] == 'L') {
        m->mediaKind = 1;
        m->codec = kSdpCodecLinearPcm;
        m->audioFigure = NumberOrZero(name, 1);
    }
}

} // namespace

// Starts 3 seconds ahead of the clock, so an age worked out as now minus lastPacketTime is
// negative at first and reaches 0 after 3 seconds.
CSdpMedia::CSdpMedia() : lastPacketTime(QDateTime::currentSecsSinceEpoch() + 3) {}

CSdpSession::CSdpSession() = default;

CSdpSession::CSdpSession(const char *text)
{
    Parse(text);
}

// Both maps hold plain pointers to objects that m_media owns, so the three must be emptied
// together. Afterwards info() returns null until the next Parse.
void CSdpSession::Reset()
{
    m_byPayloadType.clear();
    m_byControl.clear();
    m_media.clear();
    m_info.reset();
}

// Must be called before Parse, because ParseAttribute joins relative control values to the base
// while reading. Null keeps the earlier base; an empty string clears it.
void CSdpSession::SetContentBase(const char *text)
{
    if (text)
        m_contentBase = text;
}

// The session keeps ownership of the returned media. The sign is tested before the cast, since a
// negative index would turn into a huge size_t.
CSdpMedia *CSdpSession::GetMedia(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_media.size()))
        return nullptr;
    return m_media[static_cast<size_t>(index)].get();
}

CSdpMedia *CSdpSession::FindMediaByPayloadType(int payloadType) const
{
    auto it = m_byPayloadType.find(payloadType);
    return it == m_byPayloadType.end() ? nullptr : it->second;
}

// Searches the payload map, so a media must own an entry there to be found. setupSeq starts at 0,
// so a cseq of 0 matches media that have no number stored yet.
CSdpMedia *CSdpSession::FindMediaBySetupSeq(int cseq) const
{
    for (const auto &entry : m_byPayloadType)
        if (entry.second->setupSeq == cseq)
            return entry.second;
    return nullptr;
}

// Compares the complete text that ParseAttribute built, including letter case, so a bare track
// name is not found once it has been joined to a base.
CSdpMedia *CSdpSession::FindMediaByControl(const std::string &url) const
{
    auto it = m_byControl.find(url);
    return it == m_byControl.end() ? nullptr : it->second;
}

// Builds the new list and both maps on the side and swaps them in at the end, so keep() must not
// rely on lookups in this session reflecting its earlier answers. It sees each media with its old
// channel base.
void CSdpSession::RetainMedia(const std::function<bool(const CSdpMedia &)> &keep)
{
    std::vector<std::unique_ptr<CSdpMedia>> kept;
    std::map<int, CSdpMedia *> byPayloadType;
    std::map<std::string, CSdpMedia *> byControl;
    for (std::unique_ptr<CSdpMedia> &m : m_media) {
        if (!keep(*m))
            continue;
        // Two channels per media, counted by new place: if the second of three media is dropped,
        // the bases 0, 2, 4 become 0 and 2 for the remaining two.
        m->interleavedBase = 2 * static_cast<int32_t>(kept.size());
        // emplace keeps the first entry, so a payload type shared by several media belongs to the
        // first one kept. If its former owner was dropped, the next kept media takes it over.
        for (uint16_t pt : m->payloadTypes)
            byPayloadType.emplace(pt, m.get());
        // Carries over just the URLs the old map knew. A control that was merely inherited from
        // the session is not indexed unless the same URL was already a key.
        if (m_byControl.count(m->control))
            byControl.emplace(m->control, m.get());
        // Has to come last, because m is null after the move and the maps above need m.get().
        kept.push_back(std::move(m));
    }
    // This assignment destroys the rejected media, which are still held by the old vector.
    // Pointers to them that a caller kept are dangling from here on.
    m_media = std::move(kept);
    m_byPayloadType = std::move(byPayloadType);
    m_byControl = std::move(byControl);
}

// Walks the text line by line, with current naming the media that a line belongs to. It is null up
// to the first "m=" line, so lines before that describe the session.
void CSdpSession::Parse(const char *text)
{
    Reset();
    // Created even for null text, so info() is valid after a Parse, and ParseMediaLine and
    // ParseAttribute can use m_info without a test.
    m_info = std::make_unique<CSdpSessionInfo>();
    if (!text)
        return;
    CSdpMedia *current = nullptr;
    const char *p = text;
    while (*p) {
        // Taking CR and LF in any mix handles both line ending styles and drops empty lines.
        while (*p == '\r' || *p == '\n')
            ++p;
        const char *start = p;
        while (*p && *p != '\r' && *p != '\n')
            ++p;
        // Happens only at the end of the text, after trailing line breaks; the outer loop then
        // stops. It also guarantees that line[0] below exists.
        if (p == start)
            continue;
        std::string line(start, static_cast<size_t>(p - start));
        // Drops the type letter and the "=" sign. A line of two characters or fewer gives an empty
        // rest.
        std::string rest = line.size() > 2 ? line.substr(2) : std::string();
        switch (line[0]) {
        case 'm': {
            auto media = std::make_unique<CSdpMedia>();
            media->interleavedBase = 2 * static_cast<int32_t>(m_media.size());
            media->ssrc = 0;
            // The pointer stays valid after the move and when the vector grows, because the
            // unique_ptr changes place and the media object does not.
            current = media.get();
            m_media.push_back(std::move(media));
            ParseMediaLine(rest, current);
            break;
        }
        case 'a':
            ParseAttribute(rest, current);
            break;
        case 'c':
            ParseConnection(rest, current);
            break;
        case 'i':
            // The ten characters compared are exactly the prefix, so the text kept starts right
            // behind the colon. Other "i=" lines are ignored.
            if (line.compare(0, 10, "i=current:") == 0)
                m_currentTime = line.substr(10);
            break;
        case 's':
            m_info->name = rest;
            break;
        case 't':
            // Numbers that cannot be read leave the members as they were, possibly from an earlier
            // Parse, since Reset does not touch them.
            std::sscanf(line.c_str(), "t=%u %u", &m_startTime, &m_stopTime);
            break;
        default:
            break;
        }
    }
}

void CSdpSession::ParseMediaLine(const std::string &rest, CSdpMedia *m)
{
    // The session values serve as defaults and are copied now, so session lines have to precede
    // the "m=" line to count. ParseAttribute may later extend the copied control.
    m->control = m_info->control;
    m->address = m_info->address;
    m->ttl = m_info->ttl;
    m->addressCount = m_info->addressCount;
    std::vector<std::string> words = SplitWords(rest);
    if (words.size() > 0)
        m->mediaType = Cut(words[0], 11);
    if (words.size() > 1) {
        m->port = NumberOrZero(words[1], 0);
        size_t slash = words[1].find('/');
        // "5000/2" gives port 5000 and count 2; "5000" alone gives count 1.
        m->portCount = slash == std::string::npos ? 1 : NumberOrZero(words[1], slash + 1);
    }
    if (words.size() > 2)
        m->protocol = Cut(words[2], 19);
    for (size_t i = 3; i < words.size(); ++i) {
        int64_t pt = 0;
        // The formats start at the fourth word. Words that are not numbers, or are above 65535,
        // are passed over without ending the list.
        if (!LeadingNumber(words[i], 0, 65535, &pt))
            continue;
        m->payloadTypes.push_back(static_cast<uint16_t>(pt));
        // When two media list the same type, emplace keeps the first as the one the lookup
        // returns; the second still has it in payloadTypes.
        m_byPayloadType.emplace(static_cast<int>(pt), m);
        // Types 0, 8 and 26 are static RTP assignments (PCMU, PCMA, JPEG) that may come without an
        // rtpmap line, so the codec is set here. With several of them the last one wins, and an
        // rtpmap line read later can replace it.
        if (pt == 0 || pt == 8) {
            m->mediaKind = 1;
            m->codec = pt == 0 ? kSdpCodecPcmu : kSdpCodecPcma;
            m->audioFigure = 16;
            m->clockRate = 8000;
        } else if (pt == 26) {
            m->mediaKind = 0;
            m->codec = kSdpCodecJpeg;
        }
    }
}

void CSdpSession::ParseConnection(const std::string &rest, CSdpMedia *m)
{
    std::vector<std::string> words = SplitWords(rest);
    // The address is the third word, behind the network and address type, which are not examined.
    // A shorter line changes nothing.
    if (words.size() < 3)
        return;
    std::string word = Cut(words[2], 31);
    size_t s1 = word.find('/');
    std::string address = word.substr(0, s1);
    // -1 stands for "not given" and keeps the earlier value. "host/127/3" gives ttl 127 and count
    // 3, while "host/127" leaves the count alone.
    int32_t ttl = -1, count = -1;
    if (s1 != std::string::npos) {
        ttl = NumberOrZero(word, s1 + 1);
        size_t s2 = word.find('/', s1 + 1);
        if (s2 != std::string::npos)
            count = NumberOrZero(word, s2 + 1);
    }
    if (m) {
        m->address = address;
        if (ttl >= 0)
            m->ttl = ttl;
        if (count >= 0)
            m->addressCount = count;
    } else {
        m_info->address = Cut(address, 15);
        if (ttl >= 0)
            m_info->ttl = static_cast<int8_t>(ttl);
        if (count >= 0)
            m_info->addressCount = count;
    }
}

void CSdpSession::ParseAttribute(const std::string &attr, CSdpMedia *m)
{
    if (StartsWithNoCase(attr, "control:")) {
        std::string value = attr.substr(8);
        // A session control becomes the default for media lines that follow. "*" is not stored, so
        // it leaves the control as it was.
        if (!m) {
            if (value.empty() || value[0] != '*')
                m_info->control = value;
            return;
        }
        // The unsigned char is needed because isdigit and isalpha are undefined for negative
        // values. An empty value becomes 0 and ends in the last branch.
        unsigned char first = value.empty() ? 0 : static_cast<unsigned char>(value[0]);
        // These forms are taken as they stand, without joining them to a base.
        if (StartsWithNoCase(value, "rtsp://") || std::isdigit(first) || first == '/') {
            m->control = value;
        } else if (std::isalpha(first)) {
            // A value starting with a letter is relative to the content base: "cam/live" and
            // "track1" give "cam/live/track1". With an empty base the value stays alone.
            std::string url = m_contentBase;
            if (!url.empty() && url.back() != '/')
                url += '/';
            m->control = url + value;
        } else {
            // Other values, such as "_t1", are appended to the control inherited from the session,
            // with one slash between them.
            if (m->control.empty() || m->control.back() != '/')
                m->control += '/';
            m->control += value;
        }
        // Indexed after the URL is complete, so that FindMediaByControl sees the final text. The
        // first media with a given URL keeps it.
        m_byControl.emplace(m->control, m);
        return;
    }
    if (StartsWithNoCase(attr, "rtpmap:")) {
        // For "rtpmap:96 H264/90000" the name is the text between the blank and the slash, "H264",
        // and the clock rate is 90000.
        size_t blank = attr.find_first_of(" \t");
        std::string name;
        size_t slash = std::string::npos;
        if (blank != std::string::npos) {
            size_t start = attr.find_first_not_of(" \t", blank);
            if (start != std::string::npos) {
                slash = attr.find('/', start);
                name = Cut(attr.substr(start, slash == std::string::npos ? std::string::npos
                                                                          : slash - start), 31);
            }
        }
        if (!m)
            return;
        m->rtpmapLines.push_back(attr);
        m->encodingName = name;
        // Sets the codec that ParseFmtp selects its parameters by, so a media's rtpmap line has to
        // come before its fmtp line unless the payload type is static.
        ApplyRtpmapCodec(name, m);
        // Overwrites the rate given for a static payload type, with 0 if the line has no slash.
        m->clockRate = slash == std::string::npos ? 0 : NumberOrZero(attr, slash + 1);
        return;
    }
    if (StartsWithNoCase(attr, "tool:")) {
        m_tool = attr.substr(5);
        return;
    }
    if (StartsWithNoCase(attr, "fmtp:")) {
        if (m)
            ParseFmtp(attr, m);
        return;
    }
    if (StartsWithNoCase(attr, "sendonly")) {
        if (m)
            m->sendOnly = true;
        return;
    }
    if (m)
        m->otherAttributes.push_back(attr);
    else
        m_info->otherAttributes.push_back(attr);
}

// Reads the parameters that belong to the media's current codec. With another codec, or none yet,
// the line is just logged. Missing parameters leave their fields unchanged.
void CSdpSession::ParseFmtp(const std::string &attr, CSdpMedia *m)
{
    std::string value;
    if (m->codec == kSdpCodecH265) {
        static const char *const names[3] = {"sprop-vps=", "sprop-sps=", "sprop-pps="};
        static const char *const logs[3] = {">>> vps::%s\n", ">>> sps::%s\n", ">>> pps::%s\n"};
        for (int i = 0; i < 3; ++i) {
            if (!FindParam(attr, names[i], ";", &value))
                continue;
            qCDebug(lcRtp, logs[i], value.c_str());
            qCDebug(lcRtp, ">>> %s", value.c_str());
            // A list of several sets of one kind is kept whole.
            std::vector<std::string> sets = DecodeParameterSets(value);
            if (sets.empty())
                continue;
            std::string all;
            for (const std::string &s : sets)
                all += s;
            // The VPS starts [0] afresh and the SPS and PPS are appended, so the loop order gives
            // the stream order VPS, SPS, PPS.
            if (i == 0)
                m->parameterSets[0] = all;
            else
                m->parameterSets[0] += all;
            m->parameterSets[i + 1] = all;
        }
        if (FindParam(attr, "sprop-max-don-diff=", ";", &value)) {
            // RFC 7798 puts decoding order numbers into the packets when this value is above 0, so
            // the field changes how payloads are laid out.
            m->donPresent = NumberOrZero(value, 0) > 0;
            qCDebug(lcRtp, ">>> sprop_max_don_diff::%s\n", value.c_str());
        }
        if (FindParam(attr, "sprop-depack-buf-nalus=", ";", &value))
            m->depackBufNalus = NumberOrZero(value, 0);
    } else if (m->codec == kSdpCodecH264) {
        if (FindParam(attr, "sprop-parameter-sets=", ";", &value)) {
            // Every set of the list is kept ([0]); [1] and [2] are the first
            // SPS and PPS, or the first two sets when their types say otherwise.
            std::vector<std::string> sets = DecodeParameterSets(value);
            if (!sets.empty()) {
                std::string all, sps, pps;
                for (const std::string &s : sets) {
                    all += s;
                    // Byte 4 is the NAL header, right behind the four-byte start code. A set with
                    // nothing behind the code counts as type 0.
                    int type = s.size() > 4 ? H264NalTypeOf(static_cast<uint8_t>(s[4])) : 0;
                    if (type == kH264Sps && sps.empty())
                        sps = s;
                    else if (type == kH264Pps && pps.empty())
                        pps = s;
                }
                // Falls back to list order only if neither type was recognised; with one of them
                // found, the other stays empty.
                if (sps.empty() && pps.empty()) {
                    sps = sets[0];
                    if (sets.size() > 1)
                        pps = sets[1];
                }
                m->parameterSets[0] = all;
                m->parameterSets[1] = sps;
                m->parameterSets[2] = pps;
            }
        }
    } else if (m->codec == kSdpCodecAac) {
        if (FindParam(attr, "mode=", ";", &value))
            m->aacMode = Cut(value, 34);
        if (FindParam(attr, "config=", ";", &value)) {
            std::string bytes;
            // Rounded up because a lone last digit still makes a byte: "121" is stored as 0x12
            // 0x10.
            size_t expected = (value.size() + 1) / 2;
            for (size_t i = 0; i < value.size(); i += 2) {
                int hi = HexDigit(value[i]);
                int lo = i + 1 < value.size() ? HexDigit(value[i + 1]) : 0;
                // The first character that is no hex digit ends the decoding, and the bytes before
                // it are kept.
                if (hi < 0 || lo < 0)
                    break;
                bytes.push_back(static_cast<char>((hi << 4) | lo));
            }
            if (bytes.size() < expected)
                qCDebug(lcRtp, "AAC Config 에러야~~~~~");
            // "1210" is 0001 0010 0001 0000 in bits: object type 00010 = 2, rate index 0100 = 4,
            // so 44100, and channels 0010 = 2.
            m->aacObjectType = static_cast<int32_t>(ReadBitsAt(bytes, 0, 5));
            uint32_t index = ReadBitsAt(bytes, 5, 4);
            static const int32_t rates[15] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                              16000, 12000, 11025, 8000,  7350,  0,     0};
            if (index < 15) {
                m->aacSampleRate = rates[index];
                m->aacChannels = static_cast<int32_t>(ReadBitsAt(bytes, 9, 4));
            } else if (bytes.size() >= 4) {
                // Index 15 means that the rate itself follows as 24 bits, from bit 9 to bit 32,
                // which moves the channel field to bit 33.
                m->aacSampleRate = static_cast<int32_t>(ReadBitsAt(bytes, 9, 24));
                m->aacChannels = static_cast<int32_t>(ReadBitsAt(bytes, 33, 4));
            }
            // Raw configuration bytes, without the start code that the video sets carry.
            m->parameterSets[0] = bytes;
        }
        // The three length names match in any letter case, and the "=" sign in each keeps one from
        // matching another.
        if (FindParam(attr, "Sizelength=", ";", &value))
            m->sizeLength = NumberOrZero(value, 0);
        if (FindParam(attr, "Indexlength=", ";", &value))
            m->indexLength = NumberOrZero(value, 0);
        if (FindParam(attr, "IndexDeltaLength=", ";", &value))
            m->indexDeltaLength = NumberOrZero(value, 0);
        if (FindParam(attr, "bitrate=", ";", &value))
            m->audioFigure = NumberOrZero(value, 0);
    }
    qCDebug(lcRtp, ">>> %s", attr.c_str());
}
