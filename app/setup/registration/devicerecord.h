// A device record ready to register, made from what a device reported when
// asked for its information. Every registration path builds its records
// here, and the channel records of a recorder through AddChannelRecords.
#pragma once

#include <devices/deviceinfo.h>

#include <QString>

class ModelListCatalog;
class QDeviceInfo;

// A new record, or an empty pointer when "ModelList.xml" cannot be read
// from appDir (empty: the program's folder) or the model is not supported.
// The caller keeps info.
TySpDeviceInfo makeDeviceInfo(const QDeviceInfo *info, const QString &appDir = QString());
// The same from a catalogue already loaded, for callers that make many.
TySpDeviceInfo makeDeviceInfo(const QDeviceInfo *info, const ModelListCatalog &catalogue);

// Appends the channel (and, for a decoder, monitor) records of a recorder.
void addChannelRecords(const TySpDeviceInfo &record);

// What every builder copies alike from a device's report: name, address,
// ports, credentials, a new identifier, firmware and options. The PTZ flags
// follow from the options and the device type as it stands.
void copyReportedFields(DEVICE_INFO &record, const QDeviceInfo &info);

// Device type and model/protocol ids of a known model family; false, and
// record untouched, for any other model type.
bool applyModelFamily(DEVICE_INFO &record, const QString &modelType);

// Device type of an SDK device by the kind it reports; 0 for an unknown kind.
int sdkDeviceType(int kind);

// The stream records of a camera as it reported them, and their XML.
void addReportedStreams(const TySpDeviceInfo &record, const QDeviceInfo &info);

// "001122AABBCC" -> "00:11:22:AA:BB:CC"; the cut ends after the first pair
// that is not hexadecimal ("0011ZZ2233" -> "00:11:ZZ").
QString formatMacAddress(const QString &text);
