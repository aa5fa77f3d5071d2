// What one device tells about itself when asked (DevSearch::GetDeviceInfo):
// identity, addresses, ports, counts, streams and options. The counts and
// the stream list are bounded as the answer is read (kMax... below).
#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

// How a device settles its model family.
enum _DEVICE_VENDOR : int {
    DEVICE_VENDOR_PARAM = 0,   // by its "model_type" parameter
    DEVICE_VENDOR_FAMILY = 1,  // it names its family (getModelTypeName)
    DEVICE_VENDOR_SDK = 2,     // an SDK device of the second IP channel (getModelType)
};

// The kind an SDK device reports.
enum _DISCOVERY_DEV_TYPE : int {
    DISCOVERY_DEV_CAMERA = 0,
    DISCOVERY_DEV_NVR = 1,
    DISCOVERY_DEV_DVR = 2,
    DISCOVERY_DEV_HYBRID = 3,
    DISCOVERY_DEV_NAS = 4,
    DISCOVERY_DEV_MATRIX = 5,
    DISCOVERY_DEV_ENCODER = 6,
    DISCOVERY_DEV_SATELLITE = 7,
    DISCOVERY_DEV_DECODER = 8,
};

// One video stream of a device.
struct _STREAMINFO {
    QString url;
    QString resolution;
    QString codec;
    qint32 width = 0;
    qint32 height = 0;
    qint32 fps = 0;
    qint32 bitrate = 0;
    quint8 gop = 0;
    quint8 streamId = 0;
    quint16 channel = 0;
};

class QDeviceInfo
{
public:
    // Far above the largest device the program drives (64 channels); what
    // a device reports beyond them is cut as it is read.
    static constexpr int kMaxChannels = 256;
    static constexpr int kMaxMonitors = 64;
    static constexpr int kMaxStreams = 16;
    static constexpr int kMaxParams = 512;

    QDeviceInfo() = default;

    QString getModelName() const { return m_modelName; }
    _DEVICE_VENDOR getModelVendor() const { return m_vendor; }
    QString getModelTypeName() const { return m_modelTypeName; }
    _DISCOVERY_DEV_TYPE getModelType() const { return m_modelType; }
    int getMaxChannel() const { return m_maxChannel; }
    int getMaxMonitor() const { return m_maxMonitor; }
    QString getModelFullName() const { return m_fullName; }
    QString getIpAddress() const { return m_ipAddress; }
    QString getZeroConfAddress() const { return m_zeroConfAddress; }
    QString getSubnetMask() const { return m_subnetMask; }
    QString getGateway() const { return m_gateway; }
    quint16 getHttpPort() const { return m_httpPort; }
    quint16 getHttpsPort() const { return m_httpsPort; }
    quint16 getRTSPPort() const { return m_rtspPort; }
    bool getSSL() const { return m_ssl; }
    QString getUserName() const { return m_userName; }
    QString getUserPassword() const { return m_userPassword; }
    // Upper case, colon-separated ("00:11:22:AA:BB:CC").
    QString getMacName() const { return m_macName; }
    // The same address as twelve hexadecimal digits.
    QString getMacAdress() const { return m_macAddress; }
    QString getVersion() const { return m_version; }
    int getStreamInfoCount() const { return m_streams.size(); }
    bool getStreamInfo(int index, _STREAMINFO &out) const;
    QString GetOptions() const { return m_options; }
    QString GetPtzOptions() const { return m_ptzOptions; }
    bool IsSupportPtz() const { return m_supportPtz; }
    bool IsSupportFishEye() const { return m_fishEye; }
    QString GetFishEyeLensModel() const { return m_lensModel; }
    int GetFishEyeLensModelCode() const { return m_lensModelCode; }
    int IsSupportVA() const { return m_supportVA; }
    QString GetVAOptions() const { return m_vaOptions; }
    QString GetConfigTxt() const { return m_configTxt; }
    // A parameter of the device's answer by its key, or defaultValue.
    QString getParamValueToString(const QString &key, const QString &defaultValue = QString()) const;
    QString GetStringModelType() const { return m_stringModelType; }
    void SetStringModelType(const QString &text) { m_stringModelType = text; }
    int getDeviceStatus() const { return m_status; }

    // What callers change.
    void setIpAddress(const QString &v) { m_ipAddress = v; }
    void setZeroConfAddress(const QString &v) { m_zeroConfAddress = v; }
    // Takes any common spelling; stores the one form of getMacName.
    void setMacName(const QString &v);
    void setDeviceStatus(int v) { m_status = v; }
    void setModelFullName(const QString &v) { m_fullName = v; }
    void setMaxChannel(int v);

    // Filled by the library's readers of a device's answers.
    void setModelName(const QString &v) { m_modelName = v; }
    void setModelVendor(_DEVICE_VENDOR v) { m_vendor = v; }
    void setModelTypeName(const QString &v) { m_modelTypeName = v; }
    void setModelType(_DISCOVERY_DEV_TYPE v) { m_modelType = v; }
    void setMaxMonitor(int v);
    void setSubnetMask(const QString &v) { m_subnetMask = v; }
    void setGateway(const QString &v) { m_gateway = v; }
    void setHttpPort(quint16 v) { m_httpPort = v; }
    void setHttpsPort(quint16 v) { m_httpsPort = v; }
    void setRTSPPort(quint16 v) { m_rtspPort = v; }
    void setSSL(bool v) { m_ssl = v; }
    void setUserName(const QString &v) { m_userName = v; }
    void setUserPassword(const QString &v) { m_userPassword = v; }
    void setVersion(const QString &v) { m_version = v; }
    // False (and nothing added) once kMaxStreams are held.
    bool addStreamInfo(const _STREAMINFO &s);
    void setOptions(const QString &v) { m_options = v; }
    void setPtzOptions(const QString &v) { m_ptzOptions = v; }
    void setSupportPtz(bool v) { m_supportPtz = v; }
    void setFishEye(bool on, const QString &lensModel, int lensModelCode);
    void setVA(int support, const QString &options);
    void setConfigTxt(const QString &v) { m_configTxt = v; }
    // False (and nothing added) once kMaxParams are held.
    bool setParam(const QString &key, const QString &value);

private:
    QString m_modelName;
    _DEVICE_VENDOR m_vendor = DEVICE_VENDOR_PARAM;
    QString m_modelTypeName;
    _DISCOVERY_DEV_TYPE m_modelType = DISCOVERY_DEV_CAMERA;
    int m_maxChannel = 0;
    int m_maxMonitor = 0;
    QString m_fullName;
    QString m_ipAddress;
    QString m_zeroConfAddress;
    QString m_subnetMask;
    QString m_gateway;
    quint16 m_httpPort = 0;
    quint16 m_httpsPort = 0;
    quint16 m_rtspPort = 0;
    bool m_ssl = false;
    QString m_userName;
    QString m_userPassword;
    QString m_macName;
    QString m_macAddress;
    QString m_version;
    QList<_STREAMINFO> m_streams;
    QString m_options;
    QString m_ptzOptions;
    bool m_supportPtz = false;
    bool m_fishEye = false;
    QString m_lensModel;
    int m_lensModelCode = 0;
    int m_supportVA = 0;
    QString m_vaOptions;
    QString m_configTxt;
    QMap<QString, QString> m_params;
    QString m_stringModelType;
    int m_status = 0;
};

// "001122aabbcc", "00-11-22-AA-BB-CC" and "00:11:22:aa:bb:cc" all give
// "00:11:22:AA:BB:CC"; a text that is not six hexadecimal pairs gives "".
QString NormalizeMacText(const QString &text);

Q_DECLARE_METATYPE(QDeviceInfo *)
