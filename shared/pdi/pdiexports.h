// The exports of the plug-in interface: one list with each export's name,
// its place in the host's resolve cache and its signature. The host's name
// table, the function pointer types and a plug-in's declarations are all
// made from this list, so host and plug-in cannot disagree on a signature.
//
// Every export takes the handle that PDICreate returned first. XML
// parameter documents pass as `const QString &` or, where an export takes
// its own copy, as a `QString` value.
#pragma once

#include "pdirecords.h"

#include <QDateTime>
#include <QString>
#include <list>
#include <string>

class QObject;
class CDecoderInterface;
class CDizezarUda;

// X(cacheId, name, result, (parameters)), grouped by family in table order.
// Cache ids: PDICreate 0, PDIClose 1, PDIFreeStrMemory 50; in every family
// the three handler exports 100 to 102 and the others from 110 upward; the
// four setup-specific exports 200 to 203.
#define PDI_BASE_EXPORTS(X)                                                           \
    X(0, PDICreate, PDIHANDLE, (unsigned int type))                                    \
    X(1, PDIClose, int, (PDIHANDLE * handle))                                          \
    X(50, PDIFreeStrMemory, void, (char **str))

#define PDI_DECODER_EXPORTS(X)                                                        \
    X(110, PDIDECODER_SetCSPType, void, (PDIHANDLE h, int type))                       \
    X(111, PDIDECODER_GetCSPType, int, (PDIHANDLE h))                                  \
    X(112, PDIDECODER_EnableFilter, void, (PDIHANDLE h, QString filters))              \
    X(113, PDIDECODER_Decode, bool, (PDIHANDLE h, _PDISTREAMDATA * in, _PDIDECODEDATA * out)) \
    X(114, PDIDECODER_GetDecoderInterface, CDecoderInterface *, (PDIHANDLE h))         \
    X(115, PDIDECODER_Process, bool, (PDIHANDLE h, _PDISTREAMDATA * in))               \
    X(116, PDIDECODER_EnableHW, void, (PDIHANDLE h, bool on))                          \
    X(117, PDIDECODER_IsEnabledHW, bool, (PDIHANDLE h))                                \
    X(118, PDIDECODER_AddCallbackFunction, int, (PDIHANDLE h, unsigned int id, void *callback, void *user)) \
    X(119, PDIDECODER_UpdateCallbackFunction, int, (PDIHANDLE h, unsigned int id, void *callback, void *user)) \
    X(120, PDIDECODER_RemoveCallbackFunction, unsigned int,                            \
      (PDIHANDLE h, unsigned int id, CDizezarUda *surface, unsigned int view, bool all)) \
    X(121, PDIDECODER_RemoveCallbackFunctionAll, void, (PDIHANDLE h, bool flag))       \
    X(122, PDIDECODER_SetVideoFilterOption, void, (PDIHANDLE h, const char *option))   \
    X(123, PDIDECODER_SetFisheyeControl, int, (PDIHANDLE h, const void *control))      \
    X(124, PDIDECODER_GetFIsheyePositionFromPoint, bool, (PDIHANDLE h, int *point, void *a, void *b)) \
    X(125, PDIDECODER_GetImage, int, (PDIHANDLE h, void *a, int b, int c, int d, int e))

#define PDI_ENCODER_EXPORTS(X)                                                        \
    X(110, PDIENCODER_OpenAudio, bool, (PDIHANDLE h, int audioType, int sampleRate, int bitRate)) \
    X(111, PDIENCODER_GetAudioType, int, (PDIHANDLE h))                                \
    X(112, PDIENCODER_EncodeAudio, bool,                                              \
      (PDIHANDLE h, const unsigned char *data, int length, unsigned char **out, int *outLength)) \
    X(113, PDIENCODER_CloseAudio, void, (PDIHANDLE h))                                 \
    X(114, PDIENCODER_IsOpenedAudio, bool, (PDIHANDLE h))

#define PDI_EXPORT_EXPORTS(X)                                                         \
    X(100, PDIEXPORT_RegisterHandler, void, (PDIHANDLE h, int kind, void *callback, void *user)) \
    X(101, PDIEXPORT_UnregisterHandler, void, (PDIHANDLE h, int kind, void *callback, void *user)) \
    X(102, PDIEXPORT_UnregisterAllHandlers, void, (PDIHANDLE h, int kind))             \
    X(110, PDIEXPORT_Connect, bool, (PDIHANDLE h, const QString &conn))                \
    X(111, PDIEXPORT_Disconnect, void, (PDIHANDLE h))                                  \
    X(112, PDIEXPORT_IsConnected, bool, (PDIHANDLE h))                                 \
    X(113, PDIEXPORT_OpenStream, bool, (PDIHANDLE h, const QString &stream))           \
    X(114, PDIEXPORT_CloseStream, void, (PDIHANDLE h, const QString &stream))          \
    X(115, PDIEXPORT_CloseStreamAll, void, (PDIHANDLE h, const QString &stream))       \
    X(116, PDIEXPORT_IsStreamOpened, bool, (PDIHANDLE h, const QString &stream))       \
    X(117, PDIEXPORT_Start, bool, (PDIHANDLE h, QString info))                         \
    X(118, PDIEXPORT_Stop, void, (PDIHANDLE h))                                        \
    X(119, PDIEXPORT_IsStarted, bool, (PDIHANDLE h))                                   \
    X(120, PDIEXPORT_CalcDataSize, long long, (PDIHANDLE h, QString calc))             \
    X(121, PDIEXPORT_OpenStreamEx, bool, (PDIHANDLE h, const QString &stream, std::list<int> *channels)) \
    X(122, PDIEXPORT_IsSupportDdvrls, bool, (PDIHANDLE h))                             \
    X(123, PDIEXPORT_SetSupportDdvrls, void, (PDIHANDLE h, bool on, QString *s1, QString *s2, QString *s3)) \
    X(124, PDIEXPORT_GetDdvrlsAddress, bool, (PDIHANDLE h, QString *out))              \
    X(125, PDIEXPORT_IsEnableP2P, bool, (PDIHANDLE h))                                 \
    X(126, PDIEXPORT_SetP2PInfo, void, (PDIHANDLE h, int value, QString *s1, QString *s2, QString *s3)) \
    X(127, PDIEXPORT_CalcExportDataSize, long long, (PDIHANDLE h, QString calc))

#define PDI_LIVE_EXPORTS(X)                                                           \
    X(100, PDILIVE_RegisterHandler, void, (PDIHANDLE h, int kind, void *callback, void *user)) \
    X(101, PDILIVE_UnregisterHandler, void, (PDIHANDLE h, int kind, void *callback, void *user)) \
    X(102, PDILIVE_UnregisterAllHandlers, void, (PDIHANDLE h, int kind))               \
    X(110, PDILIVE_Connect, int, (PDIHANDLE h, const QString &conn))                   \
    X(111, PDILIVE_Disconnect, void, (PDIHANDLE h))                                    \
    X(112, PDILIVE_IsConnected, bool, (PDIHANDLE h))                                   \
    X(113, PDILIVE_OpenStream, int, (PDIHANDLE h, const QString &stream))              \
    X(114, PDILIVE_CloseStream, void, (PDIHANDLE h, const QString &stream))            \
    X(115, PDILIVE_CloseStreamAll, void, (PDIHANDLE h, const QString &stream))         \
    X(116, PDILIVE_IsStreamOpened, bool, (PDIHANDLE h, const QString &stream))         \
    X(117, PDILIVE_DoPTZAction, int, (PDIHANDLE h, _PDIPTZBASE * ptz))                 \
    X(118, PDILIVE_SetPTZAction, int, (PDIHANDLE h, _PDIPTZBASE * ptz))                \
    X(119, PDILIVE_ToggleRelay, void, (PDIHANDLE h, const QString &relay))             \
    X(120, PDILIVE_GetChannelStatus, int, (PDIHANDLE h, const QString &request, QString *reply)) \
    X(121, PDILIVE_GetStreamName, const char16_t *, (PDIHANDLE h, int channel))        \
    X(122, PDILIVE_SetViewLayout, void, (PDIHANDLE h, bool large))                     \
    X(123, PDILIVE_SetStreamType, bool, (PDIHANDLE h, int type))                       \
    X(124, PDILIVE_SetEventChannel, void, (PDIHANDLE h, int value))                    \
    X(125, PDILIVE_IsSupportDdvrls, bool, (PDIHANDLE h))                               \
    X(126, PDILIVE_SetSupportDdvrls, void, (PDIHANDLE h, bool on, QString *s1, QString *s2, QString *s3)) \
    X(127, PDILIVE_GetDdvrlsAddress, void, (PDIHANDLE h, QString *out))                \
    X(128, PDILIVE_SetMicData, int, (PDIHANDLE h, const unsigned char *data, int length)) \
    X(129, PDILIVE_EnableAudioTwoWay, bool, (PDIHANDLE h, int on))                     \
    X(130, PDILIVE_GetCameraConfig, int, (PDIHANDLE h, int channel, bool *flag, QString *text, int value)) \
    X(131, PDILIVE_GetEventLogCount, int,                                             \
      (PDIHANDLE h, int filter2, int filter, QDateTime from, QDateTime to, int count)) \
    X(132, PDILIVE_GetEventLog, bool,                                                 \
      (PDIHANDLE h, int filter2, int filter, int first, QDateTime from, QDateTime to, int count, QString *text)) \
    X(133, PDILIVE_GetSystemLogCount, int, (PDIHANDLE h, int filter, QDateTime from, QDateTime to, int count)) \
    X(134, PDILIVE_GetSystemLog, bool,                                                \
      (PDIHANDLE h, int filter, int first, QDateTime from, QDateTime to, int count, QString *text)) \
    X(135, PDILIVE_RequestVCAMeta, int, (PDIHANDLE h, int a, int b))                   \
    X(136, PDILIVE_GetVCADayInfo, int, (PDIHANDLE h))                                  \
    X(137, PDILIVE_GetVCAMonInfo, int, (PDIHANDLE h))                                  \
    X(138, PDILIVE_DoManualTrigger, bool, (PDIHANDLE h, _PDITRIGGERBASE * trigger))    \
    X(139, PDILIVE_SetChannel, int, (PDIHANDLE h, int a, int b, int c, int d))         \
    X(140, PDILIVE_RemoveChannel, void, (PDIHANDLE h, int channel))                    \
    X(141, PDILIVE_RemoveAllChannel, void, (PDIHANDLE h))                              \
    X(142, PDILIVE_IsEnableP2P, bool, (PDIHANDLE h))                                   \
    X(143, PDILIVE_SetP2PInfo, void, (PDIHANDLE h, int value, QString *s1, QString *s2, QString *s3)) \
    X(144, PDILIVE_SetDivisionControl, bool, (PDIHANDLE h, int a, int b, int c, int d, int e, int f, void *p)) \
    X(145, PDILIVE_Pause, void, (PDIHANDLE h, std::list<int> channels))                \
    X(146, PDILIVE_Resume, void, (PDIHANDLE h, std::list<int> channels))               \
    X(147, PDILIVE_SetChannelConfig, bool, (PDIHANDLE h, int a, void *p, int b, int c, int d)) \
    X(148, PDILIVE_GetPath, bool, (PDIHANDLE h, std::string * out, void *p))           \
    X(149, PDILIVE_GetSatelliteState, bool, (PDIHANDLE h, void *p))                    \
    X(150, PDILIVE_GetAlarmCount, bool, (PDIHANDLE h, void *p, void *q))

#define PDI_SEARCH_EXPORTS(X)                                                         \
    X(100, PDISEARCH_RegisterHandler, void, (PDIHANDLE h, int kind, void *callback, void *user)) \
    X(101, PDISEARCH_UnregisterHandler, void, (PDIHANDLE h, int kind, void *callback, void *user)) \
    X(102, PDISEARCH_UnregisterAllHandlers, void, (PDIHANDLE h, int kind))             \
    X(110, PDISEARCH_Connect, bool, (PDIHANDLE h, const QString &conn))                \
    X(111, PDISEARCH_Disconnect, void, (PDIHANDLE h))                                  \
    X(112, PDISEARCH_IsConnected, bool, (PDIHANDLE h))                                 \
    X(113, PDISEARCH_OpenStream, bool, (PDIHANDLE h, const QString &stream))           \
    X(114, PDISEARCH_CloseStream, void, (PDIHANDLE h, const QString &stream))          \
    X(115, PDISEARCH_CloseStreamAll, void, (PDIHANDLE h, const QString &stream))       \
    X(116, PDISEARCH_IsStreamOpened, bool, (PDIHANDLE h, const QString &stream))       \
    X(117, PDISEARCH_GetRecordStatus, int, (PDIHANDLE h, QString request, QString *reply)) \
    X(118, PDISEARCH_DoPlayback, void, (PDIHANDLE h, QString playback))                \
    X(119, PDISEARCH_GetOverlappedInfo, int, (PDIHANDLE h, QString request, QString *reply)) \
    X(120, PDISEARCH_SelectOverlappedSection, bool, (PDIHANDLE h, QString request))    \
    X(121, PDISEARCH_CalcExportDataSize, long long, (PDIHANDLE h, QString calc))       \
    X(122, PDISEARCH_GetEventCount, bool, (PDIHANDLE h, QString filter, int *count))   \
    X(123, PDISEARCH_GetEvents, bool, (PDIHANDLE h, QString filter, QString *result))  \
    X(124, PDISEARCH_GetPosEventCount, bool, (PDIHANDLE h, QString filter, int *count)) \
    X(125, PDISEARCH_GetPosEvents, bool, (PDIHANDLE h, QString filter, QString *result)) \
    X(126, PDISEARCH_OpenStreamEx, bool, (PDIHANDLE h, const QString &stream, std::list<int> *channels)) \
    X(127, PDISEARCH_GetThumbnail, bool, (PDIHANDLE h, int channel, QDateTime time, int a, int b, int c)) \
    X(128, PDISEARCH_SetViewLayout, bool, (PDIHANDLE h, int layout))                   \
    X(129, PDISEARCH_SetStreamType, bool, (PDIHANDLE h, int type))                     \
    X(130, PDISEARCH_GetVAEventCount, bool, (PDIHANDLE h, QString filter, int *count)) \
    X(131, PDISEARCH_GetVAEvents, bool, (PDIHANDLE h, QString filter, QString *result)) \
    X(132, PDISEARCH_IsSupportDdvrls, bool, (PDIHANDLE h))                             \
    X(133, PDISEARCH_SetSupportDdvrls, void, (PDIHANDLE h, bool on, QString *s1, QString *s2, QString *s3)) \
    X(134, PDISEARCH_GetDdvrlsAddress, bool, (PDIHANDLE h, QString *out))              \
    X(135, PDISEARCH_IsEnableP2P, bool, (PDIHANDLE h))                                 \
    X(136, PDISEARCH_SetP2PInfo, void, (PDIHANDLE h, int value, QString *s1, QString *s2, QString *s3)) \
    X(137, PDISEARCH_SetChannelChange, void, (PDIHANDLE h, std::list<int> channels))   \
    X(138, PDISEARCH_SetChannelEnable, int, (PDIHANDLE h, int channel))                \
    X(139, PDISEARCH_SetChannelDisable, int, (PDIHANDLE h, int channel))               \
    X(140, PDISEARCH_SetADUPLoginInfo, void, (PDIHANDLE h, QString user, QString password))

#define PDI_SETUP_EXPORTS(X)                                                          \
    X(100, PDISETUP_RegisterHandler, void, (PDIHANDLE h, int kind, void *callback, void *user)) \
    X(101, PDISETUP_UnregisterHandler, void, (PDIHANDLE h, int kind, void *callback, void *user)) \
    X(102, PDISETUP_UnregisterAllHandlers, void, (PDIHANDLE h, int kind))              \
    X(110, PDISETUP_Connect, bool, (PDIHANDLE h, const QString &conn))                 \
    X(111, PDISETUP_Disconnect, void, (PDIHANDLE h))                                   \
    X(112, PDISETUP_IsConnected, bool, (PDIHANDLE h))                                  \
    X(200, PDISETUP_ShowSetup, bool, (PDIHANDLE h))                                    \
    X(201, PDISETUP_UpgradeFirmware, bool, (PDIHANDLE h))                              \
    X(202, PDISETUP_OpenSetup, bool, (PDIHANDLE h, const QString &conn))               \
    X(203, PDISETUP_UpgradeFirmware2, bool, (PDIHANDLE h, QObject * receiver, int value, QString * path))

// Exported by the plug-ins but never called by the host; not in its table.
#define PDI_PLUGIN_ONLY_EXPORTS(X)                                                    \
    X(-1, PDIGetProtocolID, int, ())                                                   \
    X(-1, PDIENCODER_GetAudioBitRate, int, (PDIHANDLE h))                              \
    X(-1, PDIENCODER_GetAudioSampleRate, int, (PDIHANDLE h))                           \
    X(-1, PDILIVE_DoPTZActions, void, (PDIHANDLE h, _PDIPTZLIST * list))               \
    X(-1, PDILIVE_ToggleManualRecording, void, (PDIHANDLE h, int on))                  \
    X(-1, PDISEARCH_QueryEventCount, int, (PDIHANDLE h, QString filter))               \
    X(-1, PDISEARCH_QueryEvents, bool, (PDIHANDLE h, QString filter, QString *result)) \
    X(-1, PDISETUP_Connect2, bool,                                                    \
      (PDIHANDLE h, const QString &address, int port, const QString &user, const QString &password))

#define PDI_HOST_EXPORTS(X)                                                           \
    PDI_BASE_EXPORTS(X) PDI_DECODER_EXPORTS(X) PDI_ENCODER_EXPORTS(X)                  \
    PDI_EXPORT_EXPORTS(X) PDI_LIVE_EXPORTS(X) PDI_SEARCH_EXPORTS(X) PDI_SETUP_EXPORTS(X)

#define PDI_ALL_EXPORTS(X) PDI_HOST_EXPORTS(X) PDI_PLUGIN_ONLY_EXPORTS(X)

// Function pointer types: PFN_<export name>.
#define PDI_DECLARE_PFN(id, name, ret, params) typedef ret(*PFN_##name) params;
PDI_ALL_EXPORTS(PDI_DECLARE_PFN)
#undef PDI_DECLARE_PFN

// Marks a plug-in's definition of an export: C linkage, visible.
#define PDI_EXPORT extern "C" __attribute__((visibility("default")))

// Declares every export in a plug-in's translation unit, so the compiler
// checks each definition against the one signature of the list.
#define PDI_DECLARE_EXPORT(id, name, ret, params) PDI_EXPORT ret name params;
#define PDI_DECLARE_ALL_EXPORTS() PDI_ALL_EXPORTS(PDI_DECLARE_EXPORT)
