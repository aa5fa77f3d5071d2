// The shipped model list "ModelList.xml": per camera model name its model
// family, friendly name, PTZ support and streams, and the model families
// with their default streams.
#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

class QDomNode;

struct MODEL_STREAM_ENTRY {
    int st = 0;
    QString type;
    QString codec;
    QString name;
    QString text;
    QString value;  // the element's text again
};

struct MODEL_STREAM_CHANNEL {
    int ch = 0;
    int count = 0;
    QList<MODEL_STREAM_ENTRY> streams;
};

struct MODEL_TYPE_ENTRY {
    QString id;
    QString name;
    QString friendlyName;
    QList<MODEL_STREAM_CHANNEL> streams;
    int ptzVersion = 0;
};

struct MODEL_CAMERA_ENTRY {
    int id = 0;
    QString modelType;
    QString cameraType;
    QString modelName;
    QString friendlyName;
    bool ptzEnabled = false;
    int ptzVersion = 0;
    // Defaults taken from the model type.
    QString modelTypeId;
    QString modelTypeName;
    QString modelTypeFriendlyName;
    QList<MODEL_STREAM_CHANNEL> streams;
    int modelTypePtzVersion = 0;
    QMap<QString, QString> aliases;
};

class ModelListCatalog
{
public:
    ModelListCatalog();
    ~ModelListCatalog();
    ModelListCatalog(const ModelListCatalog &) = delete;
    ModelListCatalog &operator=(const ModelListCatalog &) = delete;

    // Reads the file once; later calls return true without reading. False
    // (and still empty) when the file cannot be read or parsed.
    bool Load(const QString &path);
    // The entry of exactly that model name, null when none.
    const MODEL_CAMERA_ENTRY *FindModel(const QString &modelName) const;
    void Clear();

    bool IsLoaded() const { return m_loaded; }
    bool IsOnvifEnabled() const { return m_onvifEnabled; }
    QString GetCustomerName() const { return m_customerName; }
    QString GetFilePath() const { return m_filePath; }
    const MODEL_TYPE_ENTRY *FindModelType(const QString &id) const;
    const MODEL_CAMERA_ENTRY *FindModelById(int id) const;
    bool HasCameraType(const QString &id) const { return m_cameraTypes.contains(id); }
    int GetModelCount() const { return m_camerasByName.size(); }

private:
    void ReadClass(const QDomNode &node);
    void ReadCamera(const QDomNode &node);
    static void ReadStreams(const QDomNode &node, QList<MODEL_STREAM_CHANNEL> &streams);

    QMap<QString, MODEL_TYPE_ENTRY *> m_modelTypes;
    QSet<QString> m_cameraTypes;
    QMap<QString, MODEL_CAMERA_ENTRY *> m_camerasByName;
    QMap<int, MODEL_CAMERA_ENTRY *> m_camerasById;
    bool m_loaded = false;
    bool m_onvifEnabled = false;
    QString m_customerName;
    QString m_filePath;
};
