// Control of the recording plug-in's hardware decoder exports. Division
// lists arrive as the record fields of the PDILIVE_SetDivisionControl call
// (after its scalar arguments); channel records as byte images.
#pragma once

#include <QByteArray>
#include <QList>

// The records of every PDILIVE_SetChannelConfig call, in order, each record
// as its 368 bytes.
typedef void (*PFN_PDITEST_GetChannelConfigs)(QList<QList<QByteArray>> *out);
// From now on PDILIVE_GetSatelliteState copies these bytes (at most the
// block's 19268) to the start of the caller's block; empty: writes nothing.
typedef void (*PFN_PDITEST_SetDecoderState)(const QByteArray &block);
// From now on PDILIVE_GetAlarmCount answers these counts; negative: leaves
// the caller's values.
typedef void (*PFN_PDITEST_SetAlarmCount)(int inputs, int outputs);
