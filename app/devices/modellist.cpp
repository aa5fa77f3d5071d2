#include "modellist.h"

#include <common/xml.h>

namespace {

QString Attr(const QDomNode &n, const char *name)
{
    return CXML::GetAttribute(&n, QLatin1String(name), QString());
}

int AttrInt(const QDomNode &n, const char *name)
{
    return CXML::ToInt(Attr(n, name));
}

QDomNode Child(const QDomNode &n, const char *name)
{
    return CXML::FindNode(&n, QLatin1String(name));
}

QString ChildText(const QDomNode &n, const char *name)
{
    return CXML::GetNodeText(&n, QLatin1String(name));
}

} // namespace

ModelListCatalog::ModelListCatalog()
{
    Clear();
}

ModelListCatalog::~ModelListCatalog()
{
    Clear();
}

void ModelListCatalog::Clear()
{
    qDeleteAll(m_modelTypes);
    m_modelTypes.clear();
    m_cameraTypes.clear();
    // Cameras by id point at the same entries as cameras by name.
    qDeleteAll(m_camerasByName);
    m_camerasByName.clear();
    m_camerasById.clear();
}

bool ModelListCatalog::Load(const QString &path)
{
    if (m_loaded)
        return true;
    CXML xml;
    if (!xml.LoadFile(path))
        return false;
    const QDomElement root = xml.GetRoot();
    for (QDomNode n = root.firstChild(); !n.isNull(); n = n.nextSibling()) {
        const QString name = n.nodeName();
        if (name == QLatin1String("Customer")) {
            m_customerName = ChildText(n, "Name");
        } else if (name == QLatin1String("Device")) {
            const QDomNode onvif = Child(n, "Onvif");
            if (!onvif.isNull())
                m_onvifEnabled = AttrInt(onvif, "enable") != 0;
        } else if (name == QLatin1String("Class")) {
            ReadClass(n);
        } else if (name == QLatin1String("Cameras")) {
            for (QDomNode c = n.firstChild(); !c.isNull(); c = c.nextSibling())
                if (c.nodeName() == QLatin1String("Camera"))
                    ReadCamera(c);
        }
    }
    m_filePath = path;
    m_loaded = true;
    return true;
}

void ModelListCatalog::ReadClass(const QDomNode &node)
{
    const QDomNode types = Child(node, "ModelTypeList");
    for (QDomNode t = types.firstChild(); !t.isNull(); t = t.nextSibling()) {
        if (!t.isElement())
            continue;
        const QString id = Attr(t, "id");
        if (m_modelTypes.contains(id))
            continue;
        auto *entry = new MODEL_TYPE_ENTRY;
        entry->id = id;
        entry->name = ChildText(t, "Name");
        entry->friendlyName = ChildText(t, "FriendlyName");
        entry->ptzVersion = AttrInt(Child(t, "PTZ"), "ver");
        ReadStreams(Child(t, "Stream"), entry->streams);
        m_modelTypes.insert(id, entry);
    }
    const QDomNode cameraTypes = Child(node, "CameraTypeList");
    for (QDomNode t = cameraTypes.firstChild(); !t.isNull(); t = t.nextSibling())
        if (t.isElement())
            m_cameraTypes.insert(Attr(t, "id"));
}

void ModelListCatalog::ReadCamera(const QDomNode &node)
{
    auto *entry = new MODEL_CAMERA_ENTRY;
    entry->id = AttrInt(node, "id");
    entry->modelType = ChildText(node, "ModelType");
    entry->cameraType = ChildText(node, "CameraType");
    entry->friendlyName = ChildText(node, "FrendlyName");
    const QDomNode model = Child(node, "Model");
    if (!model.isNull()) {
        entry->modelName = Attr(model, "name");
        for (QDomNode a = model.firstChild(); !a.isNull(); a = a.nextSibling()) {
            if (!a.isElement())
                continue;
            const QString aliasId = Attr(a, "id");
            if (!entry->aliases.contains(aliasId))
                entry->aliases.insert(aliasId, Attr(a, "name"));
        }
    }
    const QDomNode ptz = Child(node, "PTZ");
    if (!ptz.isNull()) {
        entry->ptzVersion = AttrInt(ptz, "ver");
        entry->ptzEnabled = AttrInt(ptz, "enable") != 0;
    }
    if (const MODEL_TYPE_ENTRY *type = m_modelTypes.value(entry->modelType)) {
        entry->modelTypeId = type->id;
        entry->modelTypeName = type->name;
        entry->modelTypeFriendlyName = type->friendlyName;
        entry->streams = type->streams;
        entry->modelTypePtzVersion = type->ptzVersion;
    }
    const QDomNode stream = Child(node, "Stream");
    if (!stream.isNull())
        ReadStreams(stream, entry->streams);
    if (m_camerasByName.contains(entry->modelName)) {
        delete entry;
        return;
    }
    m_camerasByName.insert(entry->modelName, entry);
    // An id taken by an earlier model keeps pointing at that one.
    if (!m_camerasById.contains(entry->id))
        m_camerasById.insert(entry->id, entry);
}

void ModelListCatalog::ReadStreams(const QDomNode &node, QList<MODEL_STREAM_CHANNEL> &streams)
{
    streams.clear();
    for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (!c.isElement())
            continue;
        MODEL_STREAM_CHANNEL channel;
        channel.ch = AttrInt(c, "ch");
        for (QDomNode s = c.firstChild(); !s.isNull(); s = s.nextSibling()) {
            if (!s.isElement())
                continue;
            MODEL_STREAM_ENTRY entry;
            entry.st = AttrInt(s, "st");
            entry.type = Attr(s, "type");
            entry.codec = Attr(s, "codec");
            entry.name = Attr(s, "name");
            entry.text = s.firstChild().nodeValue();
            entry.value = entry.text;
            channel.streams.append(entry);
        }
        channel.count = channel.streams.size();
        streams.append(channel);
    }
}

const MODEL_CAMERA_ENTRY *ModelListCatalog::FindModel(const QString &modelName) const
{
    return m_camerasByName.value(modelName);
}

const MODEL_TYPE_ENTRY *ModelListCatalog::FindModelType(const QString &id) const
{
    return m_modelTypes.value(id);
}

const MODEL_CAMERA_ENTRY *ModelListCatalog::FindModelById(int id) const
{
    return m_camerasById.value(id);
}
