// The file writers' frame record of a plug-in packet, as the clip and the
// record streams fill it: media type, channel, time, codec code, payload
// and the video or audio fields; everything else stays zero.
#pragma once

#include <media/streamframe.h>
#include <pdi/pdirecords.h>

// The writers' codec code of a plug-in video codec (1 to 4) or audio codec
// (G.711 u-law 2, A-law 3, AAC 5); 0 for one they do not take.
std::uint32_t WriterVideoCodec(int codec);
std::uint32_t WriterAudioCodec(int codec);

// The record of packet stamped with seconds (since 1970, read as UTC) and
// the packet's milliseconds. False, leaving frame zeroed, for a packet that
// is neither video nor audio or lacks its media header.
bool FillWriterFrame(STREAM_FRAME &frame, const _PDISTREAMDATA &packet, std::int64_t seconds);
