/*
 * Checks how a store loads seven XML catalogues and answers lookups in them, and how the model
 * list matches a camera name to its entry. Most store tests build a Store over the fixture folder
 * or a temporary one, then read entities back through GetEntity, GetAll and Find. The first
 * argument of those calls is the catalogue number: 0 models, 1 device types, 2 manufacturers, 3
 * model types, 4 protocols, 5 export files, 6 related files. Expected counts, ids and names depend
 * on the fixture files, so the two have to change together.
 */
#include <devices/datastore.h>
#include <devices/modellist.h>

#include "qtprint.h"

#include <testsupport.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

QString CatalogueDir() { return orvtest::fixturesDir() + "/devices/catalogues"; }

// ASSERT_TRUE returns from this helper only: a failed open marks the test as failed, but the
// caller runs on. The file is closed when f goes out of scope, so callers can load it right after
// the call.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The folder text is declared before the store because members are initialised in declaration
// order and the store's constructor receives pointers into it. The result of LoadCatalogues is
// dropped here, so tests that need it build a CDataStore themselves.
struct Store {
    std::u16string folder;
    CDataStore store;
    explicit Store(const QString &dir)
        : folder(dir.toStdU16String()), store(folder.c_str(), folder.c_str())
    {
        store.LoadCatalogues();
    }
};

} // namespace

TEST(Catalogues, SevenFilesLoadAndAModelLeadsToItsPlugin)
{
    Store s(CatalogueDir());
    // Both constructor arguments are the same folder, so this does not tell which of them index 1
    // returns. Index 2 names no folder and gives an empty text.
    EXPECT_EQ(s.store.GetFolder(1), CatalogueDir());
    EXPECT_EQ(s.store.GetFolder(2), "");
    CEntityList<CEntityDeviceModelBase> models;
    ASSERT_TRUE(s.store.GetAll(0, &models));
    EXPECT_EQ(models.size(), 6);
    CEntityList<CEntityProtocol> protocols;
    ASSERT_TRUE(s.store.GetAll(4, &protocols));
    EXPECT_FALSE(s.store.GetAll(0, &protocols));  // another catalogue's class
    EXPECT_EQ(protocols.size(), 5);  // two refused, two rows share an id
    CEntityList<CEntityDeviceType> types;
    ASSERT_TRUE(s.store.GetAll(1, &types));
    EXPECT_EQ(types.size(), 5);
    // value() takes the row's id, not its position: the list holds five types, yet id 7 is found.
    EXPECT_FALSE(types.value(7).GetIPDevice());
    EXPECT_TRUE(types.value(2).GetIPDevice());
    CEntityList<CEntityRelatedFile> related;
    ASSERT_TRUE(s.store.GetAll(6, &related));
    EXPECT_EQ(related.value(1).GetFileName(), "Player.exe");
    EXPECT_EQ(related.value(2).GetInstallAction(), 1);
    CEntityList<CEntityExportFile> exports;
    ASSERT_TRUE(s.store.GetAll(5, &exports));
    EXPECT_EQ(exports.value(2).GetRelatedFileID(), 2);
    CEntityList<CEntityManufacture> makers;
    ASSERT_TRUE(s.store.GetAll(2, &makers));
    EXPECT_EQ(makers.value(2).GetName(), "ONVIF");
    CEntityList<CEntityModelType> modelTypes;
    ASSERT_TRUE(s.store.GetAll(3, &modelTypes));
    EXPECT_EQ(modelTypes.value(3).GetName(), "SNModel2");

    CEntityDeviceModel model;
    ASSERT_TRUE(s.store.GetEntity(0, 8, &model));
    EXPECT_EQ(model.GetName(), "NVR Series 2");
    EXPECT_EQ(model.GetMaxVideo(), 32);
    EXPECT_EQ(model.GetMainPort(), 554);
    EXPECT_EQ(model.GetConnectionParam(), "mode=tcp&retry=3");
    EXPECT_FALSE(model.GetUseWebPort());  // only "true" itself is true
    EXPECT_EQ(model.GetOwner(), &s.store);
    // The model holds only a protocol id; the row itself is looked up through the owner that
    // GetEntity has set.
    const CEntityProtocol protocol = model.GetProtocol();
    // The later of two rows with one id wins.
    EXPECT_EQ(protocol.GetName(), "PWT recorder");
    EXPECT_EQ(protocol.GetFileName(), "Devport3");
    EXPECT_EQ(protocol.GetFileExtName(), "pdi");

    CEntityDeviceModel camera;
    ASSERT_TRUE(s.store.GetEntity(0, 6, &camera));
    EXPECT_TRUE(camera.GetUseWebPort());
    EXPECT_EQ(camera.GetProtocol().GetFileName(), "Devport1");
    CEntityDeviceModel recorder;
    ASSERT_TRUE(s.store.GetEntity(0, 7, &recorder));
    EXPECT_FALSE(recorder.GetUseWebPort());

    CEntityDeviceModel orphan;
    // Model 11 loads although no protocol can be found for it. GetProtocol then returns an empty
    // entity, so callers have to check the file name.
    ASSERT_TRUE(s.store.GetEntity(0, 11, &orphan));
    EXPECT_EQ(orphan.GetProtocol().GetFileName(), "");
    EXPECT_EQ(orphan.GetProtocol().GetFileExtName(), "");
    // A model that never came from a store has no owner, so even protocol id 1, which exists in
    // the fixtures, cannot be resolved.
    CEntityDeviceModel free;
    free.SetProtocolID(1);
    EXPECT_EQ(free.GetProtocol().GetFileName(), "");
    EXPECT_EQ(free.GetProtocol().GetOwner(), nullptr);

    CEntityProtocol noExt;
    ASSERT_TRUE(s.store.GetEntity(4, 6, &noExt));
    EXPECT_EQ(noExt.GetFileName(), "Devport6");
    EXPECT_EQ(noExt.GetFileExtName(), "");
}

TEST(Catalogues, PluginFileNameWithAPathSeparatorIsRefused)
{
    Store s(CatalogueDir());
    for (qint64 id : {5, 7}) {
        CEntityProtocol p;
        // Marks the entity to show that a failed GetEntity leaves the caller's object as it was.
        p.SetFileName("kept");
        EXPECT_FALSE(s.store.GetEntity(4, id, &p)) << id;
        EXPECT_EQ(p.GetFileName(), "kept");
    }
    struct Case { const char *name; bool plain; };
    // Either kind of slash is refused, and so is ".." anywhere in the name, even inside "x..y". An
    // empty name counts as plain.
    const Case cases[] = {{"Devport1", true}, {"", true}, {"a/b", false}, {"a\\b", false},
                          {"..", false}, {"x..y", false}, {"/abs", false}};
    for (const Case &c : cases)
        EXPECT_EQ(CEntityProtocolBase::IsPlainFileName(c.name), c.plain) << c.name;
}

TEST(Catalogues, WrongRootMissingFilesAndBadXmlLoadNothing)
{
    const QString dir = orvtest::makeTempDir("cat");
    // Each file is wrong in its own way: this one has the root DeviceModel instead of
    // DeviceModels, the next has a mismatched end tag, and the third is well formed but has rows
    // without ids and a foreign element.
    WriteFile(dir + "/DeviceModels.xml",
              "<DeviceModel><DeviceModel><DeviceModelID>1</DeviceModelID></DeviceModel></DeviceModel>");
    WriteFile(dir + "/Protocols.xml", "<Protocols><Protocol><ProtocolID>1</Protocol>");
    WriteFile(dir + "/DeviceTypes.xml",
              "<DeviceTypes><DeviceType><Name>no id</Name></DeviceType>"
              "<DeviceType><Name>also none</Name></DeviceType>"
              "<Comment>x</Comment></DeviceTypes>");
    Store s(dir);
    CEntityDeviceModel model;
    model.SetName("default");
    EXPECT_FALSE(s.store.GetEntity(0, 1, &model));
    EXPECT_EQ(model.GetName(), "default");
    CEntityProtocol protocol;
    EXPECT_FALSE(s.store.GetEntity(4, 1, &protocol));
    CEntityList<CEntityDeviceType> types;
    // Succeeds because the file itself is well formed; the Comment element adds no row.
    ASSERT_TRUE(s.store.GetAll(1, &types));
    ASSERT_EQ(types.size(), 1);  // rows without an id collapse into id 0, the last wins
    EXPECT_EQ(types.value(0).GetName(), "also none");
    CEntityManufacture maker;
    EXPECT_FALSE(s.store.GetEntity(2, 1, &maker));
    // Catalogue 2 has no file in this folder, while 9 is no catalogue number at all. Both simply
    // answer false.
    EXPECT_FALSE(s.store.GetEntity(9, 1, &maker));
}

TEST(Catalogues, AnyCatalogueThatFailsFailsTheLoadAndTheOthersStillLoad)
{
    const QStringList files = QDir(CatalogueDir()).entryList({"*.xml"}, QDir::Files);
    ASSERT_EQ(files.size(), 7);
    {
        // Kept in a named variable so that the pointers given to the store stay valid while it is
        // in use.
        const std::u16string folder = CatalogueDir().toStdU16String();
        CDataStore store(folder.c_str(), folder.c_str());
        EXPECT_TRUE(store.LoadCatalogues());
    }
    // Each file in turn missing from a copy of the folder.
    for (const QString &missing : files) {
        SCOPED_TRACE(missing.toStdString());
        const QString dir = orvtest::makeTempDir("cat");
        // QFile::copy does not overwrite, so this relies on makeTempDir giving a folder without
        // these files on each round.
        for (const QString &file : files)
            if (file != missing)
                ASSERT_TRUE(QFile::copy(CatalogueDir() + "/" + file, dir + "/" + file));
        const std::u16string folder = dir.toStdU16String();
        CDataStore store(folder.c_str(), folder.c_str());
        EXPECT_FALSE(store.LoadCatalogues());
        CEntityList<CEntityManufacture> makers;
        // Manufacturers stand for the catalogues that must survive another one's failure. They
        // have to be there in six of the seven rounds; in the round without their file, a failed
        // GetAll and an empty list are equally accepted.
        EXPECT_EQ(store.GetAll(2, &makers) && !makers.isEmpty(), missing != "Manufactures.xml");
    }
}

TEST(Catalogues, StoreBeforeLoadingAnswersNothing)
{
    CDataStore store(nullptr, nullptr);
    EXPECT_EQ(store.GetFolder(1), QCoreApplication::applicationDirPath());
    EXPECT_EQ(store.GetFolder(0), QCoreApplication::applicationDirPath());
    CEntityDeviceModel model;
    EXPECT_FALSE(store.GetEntity(0, 6, &model));
    CEntityList<CEntityDeviceModelBase> all;
    EXPECT_FALSE(store.GetAll(0, &all));
    QList<CEntityDeviceModelBase> found;
    // One element put in beforehand shows that Find returns without clearing the list when nothing
    // is loaded. On a loaded store, Find replaces the content.
    found.append(CEntityDeviceModelBase());
    store.Find(0, 104, 7, &found);
    EXPECT_EQ(found.size(), 1);  // unknown kind: untouched
}

TEST(Catalogues, FindMatchesByFieldCode)
{
    Store s(CatalogueDir());
    QList<CEntityDeviceModelBase> found;
    s.store.Find(0, 104, 7, &found);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.at(0).GetDeviceModelID(), 10);
    EXPECT_EQ(found.at(1).GetDeviceModelID(), 11);

    // For a text field the value argument carries the address of a zero-terminated UTF-16 string,
    // which has to live through the call. The comparison is case-sensitive.
    const std::u16string name = u"ZELKOR NVR";
    s.store.Find(0, 101, reinterpret_cast<qintptr>(name.c_str()), &found);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.at(0).GetDeviceModelID(), 7);
    const std::u16string lower = u"zelkor nvr";
    s.store.Find(0, 101, reinterpret_cast<qintptr>(lower.c_str()), &found);
    EXPECT_TRUE(found.isEmpty());
    s.store.Find(0, 120, 1, &found);  // UseWebPort true
    EXPECT_EQ(found.size(), 4);  // "1" and "TRUE" are not true
    // An unknown field code matches nothing but still empties the list, which held four models.
    s.store.Find(0, 999, 1, &found);
    EXPECT_TRUE(found.isEmpty());

    CEntityDeviceModel m;
    m.SetDeviceModelID(-1);
    EXPECT_TRUE(m.Match(100, -1));
    // Ids are compared in full 64 bits; cut to 32 bits, 0xFFFFFFFF would equal -1.
    m.SetDeviceModelID(0xFFFFFFFFLL);
    EXPECT_FALSE(m.Match(100, -1));
    EXPECT_FALSE(m.Match(101, 0));  // null text
    QList<CEntityProtocol> wrongClass;
    s.store.Find(0, 104, 7, &wrongClass);
    EXPECT_TRUE(wrongClass.isEmpty());
}

TEST(Catalogues, EntitiesAssignResetAndRoundTrip)
{
    Store s(CatalogueDir());
    CEntityDeviceModel model;
    // The result says only that the row exists, not that the entity took any field from it.
    EXPECT_TRUE(s.store.GetEntity(4, 1, &model));  // a protocol row changes only the owner
    EXPECT_EQ(model.GetOwner(), &s.store);
    EXPECT_EQ(model.GetName(), "");

    ASSERT_TRUE(s.store.GetEntity(0, 9, &model));
    CEntityDeviceModel copy(model);
    EXPECT_EQ(copy.GetName(), "ONVIF Camera");
    copy.Reset();
    const CEntityDeviceModel fresh;
    // Comparing the serialised text covers the written fields at once; the owner is checked apart,
    // as a pointer.
    EXPECT_EQ(CXmlSerializer::ToText(copy), CXmlSerializer::ToText(fresh));
    EXPECT_EQ(copy.GetOwner(), nullptr);

    CEntityList<CEntityDeviceModelBase> all;
    ASSERT_TRUE(s.store.GetAll(0, &all));
    const QString text = CXmlSerializer::ToText(all);
    CEntityList<CEntityDeviceModelBase> back;
    // The 1 reports success and is not a row count, since the list holds six models.
    ASSERT_EQ(CXmlSerializer::FromText(text, back), 1);
    EXPECT_EQ(CXmlSerializer::ToText(back), text);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<DeviceModels>\r\n\t<DeviceModel>\r\n\t\t<DeviceModelID>6</DeviceModelID>\r\n"));
    EXPECT_TRUE(text.contains("\t\t<ConnectionParam>mode=tcp&amp;retry=3</ConnectionParam>\r\n"));
}

TEST(ModelList, MatchesDiscoveredModelsToTheirEntries)
{
    ModelListCatalog list;
    EXPECT_EQ(list.FindModel("ZC-D200"), nullptr);
    ASSERT_TRUE(list.Load(orvtest::fixturesDir() + "/devices/ModelList.xml"));
    EXPECT_TRUE(list.IsOnvifEnabled());
    EXPECT_EQ(list.GetCustomerName(), "Zelkor Security");
    EXPECT_TRUE(list.HasCameraType("BULLET"));
    EXPECT_EQ(list.FindModelType("HM")->name, "HModel");  // first of an id stays

    const MODEL_CAMERA_ENTRY *dome = list.FindModel("ZC-D200");
    ASSERT_NE(dome, nullptr);
    EXPECT_EQ(dome->id, 1);
    EXPECT_EQ(dome->modelTypeName, "HModel");  // what registration stores as model_type
    EXPECT_EQ(dome->friendlyName, "Dome 2MP");
    EXPECT_TRUE(dome->ptzEnabled);
    // The camera's own PTZ version and that of its model type are kept side by side, and neither
    // overwrites the other.
    EXPECT_EQ(dome->ptzVersion, 3);
    EXPECT_EQ(dome->modelTypePtzVersion, 2);
    EXPECT_EQ(dome->aliases.value("a1"), "ZC-D200A");
    EXPECT_EQ(dome->aliases.size(), 2);
    ASSERT_EQ(dome->streams.size(), 1);
    ASSERT_EQ(dome->streams.at(0).streams.size(), 2);
    EXPECT_EQ(dome->streams.at(0).streams.at(1).codec, "MJPEG");
    EXPECT_EQ(dome->streams.at(0).streams.at(1).text, "rtsp://%s/stream1");

    const MODEL_CAMERA_ENTRY *bullet = list.FindModel("ZC-B400");
    ASSERT_NE(bullet, nullptr);
    EXPECT_FALSE(bullet->ptzEnabled);  // PTZ without "enable"
    ASSERT_EQ(bullet->streams.size(), 1);  // its own streams replace the family's
    ASSERT_EQ(bullet->streams.at(0).streams.size(), 1);
    EXPECT_EQ(bullet->streams.at(0).streams.at(0).codec, "H265");

    // A camera without a known model type is still found, with an empty type name and no streams
    // to inherit.
    const MODEL_CAMERA_ENTRY *unknown = list.FindModel("ZX-1");
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->modelTypeName, "");
    EXPECT_TRUE(unknown->streams.isEmpty());

    EXPECT_EQ(list.FindModel("zc-d200"), nullptr);
    EXPECT_EQ(list.FindModelById(4), nullptr);  // the second camera of a name is dropped
    EXPECT_EQ(list.FindModelById(5)->modelTypeName, "SNModel");
    EXPECT_EQ(list.FindModelById(5)->ptzVersion, 0);
    EXPECT_EQ(list.GetModelCount(), 4);

    // A second load, even of another file, keeps the first content.
    EXPECT_TRUE(list.Load("/nonexistent/ModelList.xml"));
    EXPECT_NE(list.FindModel("ZC-D200"), nullptr);
    list.Clear();
    EXPECT_EQ(list.FindModel("ZC-D200"), nullptr);
}

TEST(ModelList, UnreadableFileLeavesItEmptyAndNotLoaded)
{
    const QString dir = orvtest::makeTempDir("ml");
    WriteFile(dir + "/ModelList.xml", "<ModelList><Cameras>");
    ModelListCatalog broken;
    EXPECT_FALSE(broken.Load(dir + "/ModelList.xml"));
    // A failed load must not set the loaded flag: a loaded list ignores further loads and returns
    // true, so the good file at the end would never be read.
    EXPECT_FALSE(broken.IsLoaded());
    EXPECT_FALSE(broken.Load(dir + "/missing.xml"));
    EXPECT_TRUE(broken.Load(orvtest::fixturesDir() + "/devices/ModelList.xml"));
}
