// The hardware decoder's exports of the recording plug-in: what the
// plug-in's export bodies hand to the decoder's records and script.
#pragma once

#include <cstdint>
#include <vector>

// The division list behind SetDivisionControl's pointer, to record as the
// call's record fields.
std::vector<std::int32_t> pditestDivisionList(const void *list);
// Keeps the byte images of the channel records behind SetChannelConfig's
// pointer.
void pditestKeepChannelConfigs(const void *records);
// Writes the scripted state block, if any, into the caller's block.
void pditestFillDecoderState(void *block);
// Writes the scripted alarm counts, if any.
void pditestFillAlarmCount(void *inputs, void *outputs);
void pditestResetDecoder();
