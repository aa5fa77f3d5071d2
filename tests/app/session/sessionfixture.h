// A configuration hub whose catalogues and plug-in folder are a scratch
// folder of the test: the catalogued models name the recording plug-in,
// the broken one and Devport1, each file a link to the build's own.
#pragma once

#include "pditestfixture.h"

#include <config/globalconfig.h>
#include <session/pdimanage.h>

#include <QDir>
#include <QFile>
#include <memory>

// Catalogued models.
enum SessionModel : int {
    kModelTest = 1,        // the recording plug-in, with search
    kModelBroken = 2,      // a plug-in that creates nothing
    kModelNoSearch = 3,    // the recording plug-in, without search
    kModelDevport3 = 11,   // setup from a Devport3 file, which is not there
    kModelDevport1 = 20,   // Devport1
    kModelUnknown = 77,    // not catalogued
};

// SetUp writes the catalogues to the scratch folder and loads the hub from them. Tests then
// register devices with AddCamera and open plug-in sessions on them with MakeSession. The hub is
// shared by them all, and the sessions keep a raw pointer to it, so the order of teardown matters.
class SessionTest : public PluginTest
{
protected:
    void SetUp() override
    {
        PluginTest::SetUp();
        folder = orvtest::makeTempDir(QStringLiteral("session"));
        // The link names have to equal FileName plus FileExtName in the Protocols.xml that
        // WriteCatalogues writes, for instance "pditest" and "pdi".
        for (const char *file : {"pditest.pdi", "pdibroken.pdi", "Devport1.pdi"})
            QFile::link(orvtest::binDir() + "/" + file, folder + "/" + file);
        // The two XML files must be on disk before LoadCatalogues runs below, since the hub is
        // pointed at this folder.
        WriteCatalogues();
        hub = std::make_unique<QGlobalConfig>();
        hub->SetFolder(1, folder);
        hub->LoadCatalogues();
    }

    void TearDown() override
    {
        // Sessions were built with hub.get(), so they are destroyed while the hub still exists. A
        // derived fixture that clears them earlier does no harm, as clearing an empty vector does
        // nothing.
        sessions.clear();
        hub.reset();
        PluginTest::TearDown();
    }

    // A registered stand-alone camera (type 2) with two streams.
    TySpDeviceInfo AddCamera(qint64 model = kModelTest, int channel = 0)
    {
        TySpDeviceInfo device(new DEVICE_INFO);
        device->SetDeviceType(2);
        device->SetDeviceChannel(channel);
        device->SetPdiModelID(model);
        device->SetProtocolType(2);
        device->SetAddress(QStringLiteral("127.0.0.1"));
        DEVICE_STREAM_ENTRY high;
        high.url = QStringLiteral("rtsp://127.0.0.1:554/high");
        device->AddStream(high);
        DEVICE_STREAM_ENTRY low;
        low.url = QStringLiteral("rtsp://127.0.0.1:554/low/sub");
        device->AddStream(low);
        // The stream numbers follow the order of the AddStream calls: 0 is the entry ending in
        // /high, 1 the one ending in /low/sub. Swapping the calls would swap the roles.
        device->SetHighStream(0);
        device->SetLowStream(1);
        hub->addDevice(device, false, false);
        return device;
    }

    // Device type, key and model are read from the record now, so a test that wants another type
    // must set it before this call. The fixture owns the session; the returned pointer holds until
    // sessions is cleared, because growth of the vector moves the owning pointers and not the
    // sessions.
    CPDIManage *MakeSession(const TySpDeviceInfo &device, bool cameraEvent = true)
    {
        // The index is the vector's size before the new entry is added, so the first session gets
        // 0 and the second 1.
        sessions.push_back(std::make_unique<CPDIManage>(int(sessions.size()), device->GetDeviceType(),
                                                        device->GetUuid(), int(device->GetPdiModelID()),
                                                        hub.get(), cameraEvent));
        return sessions.back().get();
    }

    // The single document argument of the last call of an export.
    QString LastDocument(const QString &exportName) const
    {
        // An export that was not called and a last call without documents both give an empty
        // string, so a test that expects an empty document cannot tell these apart.
        const QList<PDITestCall> calls = Calls(exportName);
        return calls.isEmpty() || calls.last().documents.isEmpty() ? QString()
                                                                   : calls.last().documents.first();
    }

    QString folder;
    std::unique_ptr<QGlobalConfig> hub;
    // Declared after hub, so that members destroyed in reverse order also let the sessions go
    // first.
    std::vector<std::unique_ptr<CPDIManage>> sessions;

private:
    // Models refer to protocols by ProtocolID, and protocols name the plug-in file. Model 20, for
    // example, has protocol 3, which leads to Devport1.pdi.
    void WriteCatalogues()
    {
        QString models = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceModels>\n";
        // kModelNoSearch shares protocol 1 with kModelTest, so the two differ in UseSearch and not
        // in the plug-in. kModelUnknown must stay out of this table, as its purpose is to be
        // missing.
        const struct {
            int id;
            int protocol;
            bool search;
        } rows[] = {{kModelTest, 1, true},
                    {kModelBroken, 2, true},
                    {kModelNoSearch, 1, false},
                    {kModelDevport3, 1, true},
                    {kModelDevport1, 3, true}};
        for (const auto &r : rows) {
            // %1 stands twice in the text and a single arg(r.id) fills both places, so model 1 is
            // named "Model 1".
            models += QStringLiteral("\t<DeviceModel>\n\t\t<DeviceModelID>%1</DeviceModelID>\n"
                                     "\t\t<Name>Model %1</Name>\n\t\t<ProtocolID>%2</ProtocolID>\n"
                                     "\t\t<UseSearch>%3</UseSearch>\n\t</DeviceModel>\n")
                          .arg(r.id)
                          .arg(r.protocol)
                          .arg(r.search ? "true" : "false");
        }
        models += "</DeviceModels>\n";
        QString protocols = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Protocols>\n";
        const struct {
            int id;
            const char *file;
        } files[] = {{1, "pditest"}, {2, "pdibroken"}, {3, "Devport1"}};
        for (const auto &f : files) {
            // %2 fills both Name and FileName, which keeps the file name in step with the links
            // made in SetUp.
            protocols += QStringLiteral("\t<Protocol>\n\t\t<ProtocolID>%1</ProtocolID>\n"
                                        "\t\t<Name>%2</Name>\n\t\t<FileName>%2</FileName>\n"
                                        "\t\t<FileExtName>pdi</FileExtName>\n\t</Protocol>\n")
                             .arg(f.id)
                             .arg(QLatin1String(f.file));
        }
        protocols += "</Protocols>\n";
        ASSERT_TRUE(orvtest::writeFile(folder + "/DeviceModels.xml", models.toUtf8()));
        ASSERT_TRUE(orvtest::writeFile(folder + "/Protocols.xml", protocols.toUtf8()));
    }
};
