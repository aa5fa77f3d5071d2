// What the live object makes of what a PWT session hands it: the host's
// stream record of one received frame, and the channel-status items of one
// channel-information block. Socket-free, so tests and fuzzers drive them.
#pragma once

#include <devport3/pwt/pwtlivecmdmanager.h>
#include <pdi/pdiparams.h>
#include <pdi/pdirecords.h>

#include <QList>

namespace devport3 {

// The host's record of a frame, with the descriptors it points at.
struct Devport3Frame {
    _PDISTREAMDATA data;
    _PDIDATAVIDEO video;
    _PDIDATAAUDIO audio;
};

// Fills out from a video (kind 2) or audio (kinds 3 and 18) record, with
// nowMs (ms since the epoch) as the receive time; false for every other
// kind and for audio without samples behind its 4-byte descriptor.
bool PwtFrameToStream(const _PWTFRAMEDATA &frame, qint64 nowMs, Devport3Frame &out);

// The part of a session's channel information the items are built from,
// copied so that no entry lies past the bytes the session holds.
struct Devport3StatusCopy {
    uint32_t count = 0;  // the entries actually held
    uint32_t form = 0;   // 0 short, 1 long
    QString firmware;
    std::vector<uint8_t> entries;  // count entries of the form's size
};

Devport3StatusCopy CopyChannelStatus(const PwtChannelStatusBlock &block);
// One item per channel and status type, entry by entry.
QList<CPDIChannelStatus> ChannelStatusItems(const Devport3StatusCopy &copy);

} // namespace devport3
