// The recording plug-in's hardware decoder: keeps what the host sends in
// its decoder records and answers the state and alarm counts as scripted.
#include "pditestdecoder.h"
#include "pditestdecodercontrol.h"

#include <panels/decoderrecords.h>
#include <pdi/pdiexports.h>

#include <algorithm>
#include <cstring>
#include <mutex>

// Two sides meet in a few variables under one mutex. The pditest functions add images of the
// host's records and read the script, while the PDITEST exports copy the images out and set the
// script. A script has to be set before the call it should affect, and it stays until replaced or
// reset.
PDI_EXPORT void PDITEST_GetChannelConfigs(QList<QList<QByteArray>> *out);
PDI_EXPORT void PDITEST_SetDecoderState(const QByteArray &block);
PDI_EXPORT void PDITEST_SetAlarmCount(int inputs, int outputs);

namespace {

std::mutex g_decoderMutex;
QList<QList<QByteArray>> g_channelConfigs;
QByteArray g_state;
int g_alarmInputs = -1;
int g_alarmOutputs = -1;

} // namespace

std::vector<std::int32_t> pditestDivisionList(const void *list)
{
    if (!list)
        return {};
    // The pointer must be to a std::vector<int>, as nothing here can check the type.
    const auto &values = *static_cast<const std::vector<int> *>(list);
    return std::vector<std::int32_t>(values.begin(), values.end());
}

void pditestKeepChannelConfigs(const void *records)
{
    // Built before the lock is taken. A null pointer still adds an empty entry, so entries stay in
    // step with calls.
    QList<QByteArray> images;
    if (records) {
        for (const DECODER_CHANNEL_CONFIG &r : *static_cast<const std::vector<DECODER_CHANNEL_CONFIG> *>(records))
            images.append(QByteArray(reinterpret_cast<const char *>(&r), int(sizeof r)));
    }
    std::lock_guard<std::mutex> lock(g_decoderMutex);
    g_channelConfigs.append(images);
}

void pditestFillDecoderState(void *block)
{
    std::lock_guard<std::mutex> lock(g_decoderMutex);
    // A 4-byte script changes just the first 4 bytes of the caller's block, and a longer one is
    // cut at kBytes.
    if (block && !g_state.isEmpty())
        std::memcpy(block, g_state.constData(), std::min(std::size_t(g_state.size()), DECODER_STATE::kBytes));
}

void pditestFillAlarmCount(void *inputs, void *outputs)
{
    std::lock_guard<std::mutex> lock(g_decoderMutex);
    // Zero is a real answer, and the two counts are independent: with 4 and -1 only the inputs are
    // written.
    if (inputs && g_alarmInputs >= 0)
        *static_cast<int *>(inputs) = g_alarmInputs;
    if (outputs && g_alarmOutputs >= 0)
        *static_cast<int *>(outputs) = g_alarmOutputs;
}

void pditestResetDecoder()
{
    std::lock_guard<std::mutex> lock(g_decoderMutex);
    g_channelConfigs.clear();
    g_state.clear();
    g_alarmInputs = -1;
    g_alarmOutputs = -1;
}

void PDITEST_GetChannelConfigs(QList<QList<QByteArray>> *out)
{
    std::lock_guard<std::mutex> lock(g_decoderMutex);
    *out = g_channelConfigs;
    // Gives the caller its own outer list while the lock is still held.
    out->detach();
}

void PDITEST_SetDecoderState(const QByteArray &block)
{
    std::lock_guard<std::mutex> lock(g_decoderMutex);
    g_state = block;
}

void PDITEST_SetAlarmCount(int inputs, int outputs)
{
    std::lock_guard<std::mutex> lock(g_decoderMutex);
    g_alarmInputs = inputs;
    g_alarmOutputs = outputs;
}
