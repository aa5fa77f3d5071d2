// The in-memory record of one registered device (or of one channel or monitor
// output of a recorder): stored settings, what the device reported, and the
// run-time state the sessions hang on it.
#pragma once

#include "devicetype.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <atomic>
#include <mutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class DEVICE_INFO;
struct DEVICE_GROUP_INFO;        // the configuration's device group record
struct VKDEVICE_EVENT_INFO_T;    // the device event record of the event engine
// Declared with the plug-in interface records; fixed to int so it can be named here.
enum PDI_FWUPGRADE_REASON_TYPE : int;

typedef QSharedPointer<DEVICE_INFO> TySpDeviceInfo;
typedef QSharedPointer<DEVICE_GROUP_INFO> TySpDeviceGroupInfo;
typedef DEVICE_INFO *LPDEVICE_INFO;

// One per kind of device event; a device event passes only while its slot is enabled.
class DEVICE_EVENT_SLOT
{
public:
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool on) { m_enabled = on; }

private:
    bool m_enabled = false;
};

// One video stream of a device as discovery or the stored stream XML gives it.
struct DEVICE_STREAM_ENTRY {
    QString url;
    QString resolution;
    QString codecText;   // not written to the stream XML
    int codecId = 0;     // 0 unknown, 1 MJPEG, 2 MPEG-4, 3 H.264
    quint8 fps = 0;
    int bitrate = 0;
    quint8 gop = 0;
    quint8 streamId = 0;
    quint8 channelId = 0;
};

// Every accessor takes the record's own lock, so session, status and event
// threads may write what a device reports while others read: a reader always
// sees a whole value, never a half-written text.
class DEVICE_INFO : public QObject
{
    Q_OBJECT

public:
    static constexpr int kEventSlotCount = 12;

    explicit DEVICE_INFO(QObject *parent = nullptr);
    ~DEVICE_INFO() override;

    // Password a new record starts with; a setting of the application.
    static void SetDefaultPassword(const QString &password);
    static QString DefaultPassword();

    // Stored fields (columns of the device table).
    qint64 GetDeviceIndex() const { return Read(&Data::deviceIndex); }
    void SetDeviceIndex(qint64 v) { Write(&Data::deviceIndex, v); }
    qint64 GetParentDeviceIndex() const { return Read(&Data::parentDeviceIndex); }
    void SetParentDeviceIndex(qint64 v) { Write(&Data::parentDeviceIndex, v); }
    int GetDeviceChannel() const { return Read(&Data::deviceChannel); }
    void SetDeviceChannel(int v) { Write(&Data::deviceChannel, v); }
    int GetDeviceType() const { return Read(&Data::deviceType); }
    void SetDeviceType(int v) { Write(&Data::deviceType, v); }
    // With fallback: the reported name when the name is empty, then "Camera".
    QString GetDeviceName(bool fallback = false) const;
    // False when name equals the current name.
    bool SetDeviceName(const QString &name);
    QString GetModelName() const { return Read(&Data::modelName); }
    void SetModelName(const QString &v) { Write(&Data::modelName, v); }
    QString GetModelType() const { return Read(&Data::modelType); }
    void SetModelType(const QString &v) { Write(&Data::modelType, v); }
    QString GetShapeType() const { return Read(&Data::shapeType); }
    void SetShapeType(const QString &v) { Write(&Data::shapeType, v); }
    int GetProtocolType() const { return Read(&Data::protocolType); }
    void SetProtocolType(int v) { Write(&Data::protocolType, v); }
    QString GetAddress() const { return Read(&Data::address); }
    void SetAddress(const QString &v) { Write(&Data::address, v); }
    QString GetMacAddress() const { return Read(&Data::macAddress); }
    void SetMacAddress(const QString &v) { Write(&Data::macAddress, v); }
    QString GetZeroConfAddress() const { return Read(&Data::zeroConfAddress); }
    void SetZeroConfAddress(const QString &v) { Write(&Data::zeroConfAddress, v); }
    QString GetID() const { return Read(&Data::id); }
    void SetID(const QString &v) { Write(&Data::id, v); }
    QString GetPassword() const { return Read(&Data::password); }
    void SetPassword(const QString &v) { Write(&Data::password, v); }
    QString GetStreamUrlXml() const { return Read(&Data::streamUrlXml); }
    void SetStreamUrlXml(const QString &v) { Write(&Data::streamUrlXml, v); }
    bool IsAudioEnable() const { return Read(&Data::audioEnable); }
    void SetAudioEnable(bool v) { Write(&Data::audioEnable, v); }
    bool IsSslEnable() const { return Read(&Data::sslEnable); }
    void SetSslEnable(bool v) { Write(&Data::sslEnable, v); }
    int GetStreamPort() const { return Read(&Data::streamPort); }
    void SetStreamPort(int v) { Write(&Data::streamPort, v); }
    int GetSetupPort() const { return Read(&Data::setupPort); }
    void SetSetupPort(int v) { Write(&Data::setupPort, v); }
    int GetWebserverPort() const { return Read(&Data::webserverPort); }
    void SetWebserverPort(int v) { Write(&Data::webserverPort, v); }
    QString GetOnvifUrl() const { return Read(&Data::onvifUrl); }
    void SetOnvifUrl(const QString &v) { Write(&Data::onvifUrl, v); }
    QString GetOnvifPtz() const { return Read(&Data::onvifPtz); }
    void SetOnvifPtz(const QString &v) { Write(&Data::onvifPtz, v); }
    bool IsEnableDvrns() const { return Read(&Data::enableDvrns); }
    void SetEnableDvrns(bool v) { Write(&Data::enableDvrns, v); }
    QString GetDvrnsID() const { return Read(&Data::dvrnsId); }
    void SetDvrnsID(const QString &v) { Write(&Data::dvrnsId, v); }
    QString GetDvrnsPassword() const { return Read(&Data::dvrnsPassword); }
    void SetDvrnsPassword(const QString &v) { Write(&Data::dvrnsPassword, v); }
    QString GetInfoXml() const { return Read(&Data::infoXml); }
    void SetInfoXml(const QString &v) { Write(&Data::infoXml, v); }
    int GetHighStream() const { return Read(&Data::highStream); }
    void SetHighStream(int v) { Write(&Data::highStream, v); }
    int GetLowStream() const { return Read(&Data::lowStream); }
    void SetLowStream(int v) { Write(&Data::lowStream, v); }
    qint64 GetPdiProtocolID() const { return Read(&Data::pdiProtocolId); }
    void SetPdiProtocolID(qint64 v) { Write(&Data::pdiProtocolId, v); }
    qint64 GetPdiModelID() const { return Read(&Data::pdiModelId); }
    void SetPdiModelID(qint64 v) { Write(&Data::pdiModelId, v); }
    qint64 GetManufactureID() const { return Read(&Data::manufactureId); }
    void SetManufactureID(qint64 v) { Write(&Data::manufactureId, v); }
    int GetDeviceMaxChannel() const { return Read(&Data::deviceMaxChannel); }
    void SetDeviceMaxChannel(int v) { Write(&Data::deviceMaxChannel, v); }
    QString GetConfigOptions() const { return Read(&Data::configOptions); }
    // Stores the options and rebuilds the option tokens (an empty text keeps the old tokens).
    void SetConfigOptions(const QString &text);
    QString GetPtzOptions() const { return Read(&Data::ptzOptions); }
    void SetPtzOptions(const QString &v) { Write(&Data::ptzOptions, v); }
    QString GetFirmware() const { return Read(&Data::firmware); }
    void SetFirmware(const QString &v) { Write(&Data::firmware, v); }
    int GetSearchPort() const { return Read(&Data::searchPort); }
    void SetSearchPort(int v) { Write(&Data::searchPort, v); }
    QString GetUniqueKey() const { return Read(&Data::uniqueKey); }
    void SetUniqueKey(const QString &v)
    {
        Write(&Data::uniqueKey, v);
        ++s_uniqueKeyWrites;
    }
    // Counts every write of any record's unique key, so that an index by
    // key knows when it may be stale.
    static quint64 UniqueKeyWrites() { return s_uniqueKeyWrites.load(); }
    int GetSequence() const { return Read(&Data::sequence); }
    void SetSequence(int v) { Write(&Data::sequence, v); }
    bool IsSupportFisheye() const { return Read(&Data::supportFisheye); }
    void SetSupportFisheye(bool v) { Write(&Data::supportFisheye, v); }
    QString GetFisheyeLensModel() const { return Read(&Data::fisheyeLensModel); }
    void SetFisheyeLensModel(const QString &v) { Write(&Data::fisheyeLensModel, v); }
    int GetFisheyeLensModelCode() const { return Read(&Data::fisheyeLensModelCode); }
    void SetFisheyeLensModelCode(const int &v) { Write(&Data::fisheyeLensModelCode, v); }
    bool IsEnableP2p() const { return Read(&Data::enableP2p); }
    void SetEnableP2p(bool v) { Write(&Data::enableP2p, v); }
    QString GetP2pPeerID() const { return Read(&Data::p2pPeerId); }
    void SetP2pPeerID(const QString &v) { Write(&Data::p2pPeerId, v); }
    QString GetConfigTxt() const { return Read(&Data::configTxt); }
    // Stores the text and rebuilds the key=value map.
    void SetConfigTxt(const QString &text);
    int GetDeviceMaxMonitor() const { return Read(&Data::deviceMaxMonitor); }
    void SetDeviceMaxMonitor(int v) { Write(&Data::deviceMaxMonitor, v); }
    // SHA-256 (hex) of the HTTPS certificate trusted on first use; empty
    // until the device has shown one whose chain does not verify.
    QString GetCertificatePin() const { return Read(&Data::certificatePin); }
    void SetCertificatePin(const QString &v) { Write(&Data::certificatePin, v); }

    // Run-time fields.
    QString GetUuid() const { return Read(&Data::uuid); }
    void SetUuid(const QString &v) { Write(&Data::uuid, v); }
    QString GetParentUuid() const { return Read(&Data::parentUuid); }
    void SetParentUuid(const QString &v) { Write(&Data::parentUuid, v); }
    QString GetReportedName() const { return Read(&Data::reportedName); }
    void SetReportedName(const QString &v) { Write(&Data::reportedName, v); }
    int GetRtspPort() const { return Read(&Data::rtspPort); }
    void SetRtspPort(int v) { Write(&Data::rtspPort, v); }
    int GetHttpPort() const { return Read(&Data::httpPort); }
    void SetHttpPort(int v) { Write(&Data::httpPort, v); }
    int GetHttpsPort() const { return Read(&Data::httpsPort); }
    void SetHttpsPort(int v) { Write(&Data::httpsPort, v); }
    int GetManageID() const { return Read(&Data::manageId); }
    void SetManageID(int v) { Write(&Data::manageId, v); }
    int GetConnectStatus() const { return Read(&Data::connectStatus); }
    void SetConnectStatus(int v) { Write(&Data::connectStatus, v); }
    bool IsAddedInSetup() const { return Read(&Data::addedInSetup); }
    void SetAddedInSetup(bool v) { Write(&Data::addedInSetup, v); }
    quint32 GetViewOptions() const { return Read(&Data::viewOptions); }
    void SetViewOptions(quint32 v) { Write(&Data::viewOptions, v); }
    void AddViewOptions(quint32 bits);
    void RemoveViewOptions(quint32 bits);
    bool HasViewOption(quint32 bits) const { return (GetViewOptions() & bits) != 0; }
    float GetRotationAngle() const { return Read(&Data::rotationAngle); }
    void SetRotationAngle(float v) { Write(&Data::rotationAngle, v); }
    bool HasSignal() const { return Read(&Data::videoSignal); }
    void SetSignal(bool v) { Write(&Data::videoSignal, v); }
    int GetSupportVA() const { return Read(&Data::supportVA); }
    void SetSupportVA(int v) { Write(&Data::supportVA, v); }
    QString GetVAOptions() const { return Read(&Data::vaOptions); }
    void SetVAOptions(const QString &v) { Write(&Data::vaOptions, v); }
    // Address from the dynamic-DNS look-up, used for the connection.
    QString GetResolvedAddress() const { return Read(&Data::resolvedAddress); }
    void SetResolvedAddress(const QString &v) { Write(&Data::resolvedAddress, v); }
    QString GetStreamProtocol() const { return Read(&Data::streamProtocol); }
    void SetStreamProtocol(const QString &v) { Write(&Data::streamProtocol, v); }
    // Discovery family of a record built from discovery (-1 none, 0 native, 1 ONVIF, 2 SDK).
    int GetDiscoveryFamily() const { return Read(&Data::discoveryFamily); }
    void SetDiscoveryFamily(int v) { Write(&Data::discoveryFamily, v); }
    int GetDiscoveryFailure() const { return Read(&Data::discoveryFailure); }
    void SetDiscoveryFailure(int v) { Write(&Data::discoveryFailure, v); }
    // Added to a working copy by the setup window and not yet applied: the
    // hub keeps it but does not list it.
    bool IsPendingAdd() const { return Read(&Data::pendingAdd); }
    void SetPendingAdd(bool v) { Write(&Data::pendingAdd, v); }

    // Port for device queries: search port, else the stream port of a
    // recorder, else the HTTP port.
    int GetServicePort() const;

    // Events.
    bool IsEventEnable() const { return Read(&Data::eventEnable); }
    // Sets event enable and every event slot's flag.
    void SetEventEnableAll(bool on);
    DEVICE_EVENT_SLOT GetEventSlot(int index) const;
    void SetEventSlot(int index, const DEVICE_EVENT_SLOT &slot);

    // PTZ capabilities, recomputed from the options by ParsePtzOptions.
    bool IsBuiltinPtz() const { return Read(&Data::builtinPtz); }
    void SetBuiltinPtz(bool v) { Write(&Data::builtinPtz, v); }
    bool IsPtz() const { return Read(&Data::ptz); }
    void SetPtz(bool v) { Write(&Data::ptz, v); }
    bool IsManualPtz() const { return Read(&Data::manualPtz); }
    void SetManualPtz(bool v) { Write(&Data::manualPtz, v); }
    bool IsSmartFocus() const { return Read(&Data::smartFocus); }
    void SetSmartFocus(bool v) { Write(&Data::smartFocus, v); }
    // Any of built-in, plain or manual PTZ; the value stored as ptz_enable.
    bool IsPtzEnable() const;
    void ParsePtzOptions();

    // Channel and monitor records, in channel order.
    int GetChildCount() const;
    QList<TySpDeviceInfo> GetChildren() const;
    void SetChildren(const QList<TySpDeviceInfo> &children);
    void AddChild(const TySpDeviceInfo &child);
    void ClearChildren();

    // Streams.
    // Adds under the next index; with firstStreamChoice also picks the high and low streams.
    void AddStream(const DEVICE_STREAM_ENTRY &entry, bool firstStreamChoice = false);
    bool GetStream(int index, DEVICE_STREAM_ENTRY &entry) const;
    int GetStreamCount() const;
    void ClearStreams();
    QMap<int, DEVICE_STREAM_ENTRY> GetStreams() const;
    // Adds one stream per "stream" element of a channel stream XML.
    void SetStreamsFromXml(const QString &xml);

    // Groups that list this device, keyed by the group's key.
    void AddGroup(const QString &key, const TySpDeviceGroupInfo &group);
    QList<TySpDeviceGroupInfo> GetGroupList() const;
    void RemoveGroup(const QString &key);
    void ClearGroups();

    // Information texts.
    QString MakeInfoXml() const;
    void ParseInfoXml();
    QString GetConfigValue(const QString &key) const;
    bool HasManualTrigger() const;
    QStringList GetOptionTokens() const;

    // Copies another record into this one (identity included).
    void CopyFrom(const DEVICE_INFO &other);
    // As CopyFrom, but identity, catalogue ids and children keep their values.
    void CopySettingsFrom(const DEVICE_INFO &other);

    bool IsNotRecorder() const { return !IsRecorderType(GetDeviceType()); }

    static bool IsRecorderType(int t) { return DeviceTypes::IsRecorderType(t); }
    static bool IsChildType(int t) { return DeviceTypes::IsChildType(t); }
    static bool IsStandaloneType(int t) { return DeviceTypes::IsStandaloneType(t); }
    static bool IsCameraType(int t) { return DeviceTypes::IsCameraType(t); }
    static bool IsVideoChannelType(int t) { return DeviceTypes::IsVideoChannelType(t); }
    static bool IsDecoderType(int t) { return DeviceTypes::IsDecoderType(t); }
    static bool IsSdkType(int t) { return DeviceTypes::IsSdkType(t); }
    static bool IsOnvifType(int t) { return DeviceTypes::IsOnvifType(t); }
    static bool IsSystemCommandType(int t) { return DeviceTypes::IsSystemCommandType(t); }
    static bool IsZelkorCameraType(int t) { return DeviceTypes::IsZelkorCameraType(t); }
    static bool IsIdisType(int t) { return DeviceTypes::IsIdisType(t); }
    static bool IsX4Type(int t) { return DeviceTypes::IsX4Type(t); }

signals:
    void sigEventOccur(const VKDEVICE_EVENT_INFO_T &e);
    void signalUpdate();
    void signalFWUpdateProgress(QString sGuid, int nProgress);
    void signalFWUpdateStatus(QString sGuid, PDI_FWUPGRADE_REASON_TYPE eFWUpgradeReason);

private:
    struct Data {
        qint64 deviceIndex = 0;
        qint64 parentDeviceIndex = 0;
        int deviceChannel = 0;
        int deviceType = ZELKOR_CAMERA;
        QString deviceName;
        QString modelName;
        QString modelType;
        QString shapeType;
        int protocolType = 3;
        QString address;
        QString macAddress;
        QString zeroConfAddress;
        QString id = QStringLiteral("admin");
        QString password;
        QString streamUrlXml;
        bool audioEnable = false;
        bool sslEnable = false;
        int streamPort = 554;
        int setupPort = 80;
        int webserverPort = 80;
        QString onvifUrl;
        QString onvifPtz;
        bool enableDvrns = false;
        QString dvrnsId;
        QString dvrnsPassword;
        QString infoXml;
        int highStream = 0;
        int lowStream = 2;
        qint64 pdiProtocolId = 0;
        qint64 pdiModelId = 0;
        qint64 manufactureId = 0;
        int deviceMaxChannel = 0;
        QString configOptions;
        QString ptzOptions;
        QString firmware;
        int searchPort = 0;
        QString uniqueKey;
        int sequence = 0;
        bool supportFisheye = false;
        QString fisheyeLensModel;
        int fisheyeLensModelCode = 0;
        bool enableP2p = false;
        QString p2pPeerId;
        QString configTxt;
        int deviceMaxMonitor = 0;
        QString certificatePin;

        QString uuid;
        QString parentUuid;
        QString reportedName;
        int rtspPort = 554;
        int httpPort = 80;
        int httpsPort = 443;
        int manageId = -1;
        int connectStatus = 0;
        QList<TySpDeviceInfo> children;
        bool builtinPtz = false;
        bool ptz = false;
        bool manualPtz = false;
        bool smartFocus = false;
        bool addedInSetup = false;
        bool eventEnable = false;
        DEVICE_EVENT_SLOT eventSlots[kEventSlotCount];
        quint32 viewOptions = 0;
        float rotationAngle = 0;
        bool videoSignal = false;
        int supportVA = 0;
        QString vaOptions;
        QString resolvedAddress;
        QString streamProtocol;
        int discoveryFamily = -1;
        int discoveryFailure = 0;
        bool pendingAdd = false;
        QMap<QString, TySpDeviceGroupInfo> groups;
        QMap<int, DEVICE_STREAM_ENTRY> streams;
        QMap<QString, QString> configMap;
        QStringList optionTokens;
    };

    template <typename T>
    T Read(T Data::*field) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_d.*field;
    }
    template <typename T, typename V>
    void Write(T Data::*field, const V &value)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_d.*field = value;
    }

    void CopyRecord(const DEVICE_INFO &other, bool withIdentity);
    static QString NameWithFallback(const QString &name, const QString &reported);
    static void ApplyConfigTxt(Data &d, const QString &text);
    static void ApplyConfigOptions(Data &d, const QString &text);
    static void ApplyPtzOptions(Data &d);
    static void InsertStream(Data &d, const DEVICE_STREAM_ENTRY &entry, bool firstStreamChoice);

    mutable std::mutex m_lock;
    Data m_d;
    static std::atomic<quint64> s_uniqueKeyWrites;
};

Q_DECLARE_METATYPE(TySpDeviceInfo)
// Stored by value in tree rows, under the type name "DEVICE_STREAM_INFO".
Q_DECLARE_METATYPE(DEVICE_STREAM_ENTRY)

// The channel stream XML of the record's streams (written to the debug log
// with stream credentials masked).
QString MakeChannelStreamXml(const DEVICE_INFO &record);
QString MakeChannelStreamXml(const TySpDeviceInfo &record);
