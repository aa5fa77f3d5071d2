// Feeds arbitrary bytes to the XML readers: the serialiser's tree builder
// (with a reader that walks every node and writes the tree out again) and the
// DOM wrapper's look-ups, with the text given as a QString and as the
// NUL-terminated UTF-8 bytes a plug-in hands over.
#include <common/serialization.h>
#include <common/xml.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct Walker : ISerializable {
    const CSerializationInfo *root = nullptr;
    int entries = 0;

    void walk(const CSerializationInfo *node)
    {
        for (; node; node = node->PeekSibling()) {
            QList<QPair<QString, QString>> all;
            node->GetAll(all);
            entries += all.size();
            for (const QString &k : node->GetKeys()) {
                node->GetInt(k, 1);
                node->GetDouble(k, 1);
                node->GetByte(k, 1);
                node->GetBool(k, true);
            }
            walk(node->PeekChild());
        }
    }
    void Serialize(CSerializationInfo *info) const override {}
    void Deserialize(CSerializationInfo *info) override
    {
        walk(info);
        QString out;
        CXmlSerializer::WriteNode(info, out);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    Walker w;
    CXmlSerializer::FromText(text, w);

    const std::string utf8(reinterpret_cast<const char *>(data), size);
    CXML bytes;
    if (bytes.LoadText(utf8.c_str()))
        bytes.ToString();

    CXML xml;
    if (xml.LoadText(text)) {
        const QDomElement root = xml.GetRoot();
        const QDomNode first = root.firstChild();
        const QString name = CXML::GetNodeName(first);
        CXML::FindNode(&root, name, QStringLiteral("id=1"));
        CXML::GetNodeText(&root, name);
        CXML::GetAttribute(&first, QStringLiteral("id"));
        xml.FindElement(name);
        xml.ToString();
    }
    return 0;
}
