// HTTPS certificate pins kept with the device records: a device's first
// self-signed certificate is stored in its row, a changed one is refused, and
// the device dialog's re-tick of SSL trusts the next one.
#include "hubfixture.h"

#include "../../shared/common/tlspeer.h"

#include <common/certificatepins.h>
#include <common/httprequest.h>
#include <config/devicecertificatepins.h>
#include <devices/deviceinfo.h>

#include <QSslCertificate>

namespace {

// Makes real HTTPS requests to a local server that presents a chosen certificate, then compares
// three places: the pin computed from the certificate file, the one in the device object and the
// one in the database row. dir and device must be set before fetch is called.
class CertificatePinTest : public HubTest {
protected:
    // One request to the device, through the hub's pins; true when accepted.
    bool fetch(const QString &served, QString *error = nullptr)
    {
        orvtest::BackgroundProcess server;
        const quint16 port = tlspeer::startTlsPeer(server, dir, served);
        EXPECT_NE(port, 0) << server.output().constData();
        // The request carries an address, a port and the SSL flag but no device key. The port can
        // differ with each server, so the device record is kept in step with it.
        device->SetHttpsPort(port);
        _CONNECTION_INFO_T connection;
        connection.address = device->GetAddress();
        connection.port = port;
        connection.ssl = true;
        QHttpRequest http(nullptr, 8, nullptr, 10000, 0);
        http.SetReplyOptions(&connection);
        const bool ok = http.Get(QStringLiteral("/page.html"));
        if (error)
            *error = http.GetCertificateError();
        return ok;
    }
    QString pinOf(const char *name) const
    {
        // value(0) gives a null certificate when the file cannot be read, where indexing an empty
        // list would be invalid.
        return CertificatePin(QSslCertificate::fromPath(dir + "/" + name + ".pem").value(0));
    }
    // Read from the database file by the sqlite3 tool, so it shows what was written and not what
    // the hub holds in memory.
    QString storedPin() const { return sql("SELECT certificate_sha256 FROM tbl_devices WHERE device_index = 1;"); }

    QString dir;
    TySpDeviceInfo device;
};

TEST_F(CertificatePinTest, TheFirstCertificateIsStoredWithTheDeviceAndAChangedOneRefusedUntilTheReTick)
{
    dir = orvtest::makeTempDir(QStringLiteral("pins"));
    ASSERT_TRUE(tlspeer::makeCertificate(dir, "first", {"-subj", "/CN=camera"}));
    // Same subject as the first, so the name cannot tell the two apart.
    ASSERT_TRUE(tlspeer::makeCertificate(dir, "second", {"-subj", "/CN=camera"}));
    // The file holds the complete reply with its headers; the length 2 is that of "ok".
    ASSERT_TRUE(orvtest::writeFile(dir + "/page.html", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    TySpDeviceInfo stored = makeDevice(1, ONVIF_CAMERA);
    stored->SetAddress(QStringLiteral("127.0.0.1"));
    stored->SetSslEnable(true);
    insertDevices({stored});
    loadAll();
    device = hub.getDeviceInfoByIndex(1);
    ASSERT_TRUE(device);
    CDeviceCertificatePins pins(&hub);
    // The store is a local object behind a global pointer, so the pointer is cleared at the end of
    // the test.
    SetCertificatePinStore(&pins);

    EXPECT_TRUE(fetch("first"));
    EXPECT_EQ(storedPin(), pinOf("first"));
    EXPECT_EQ(device->GetCertificatePin(), pinOf("first"));

    QString error;
    EXPECT_FALSE(fetch("second", &error));
    EXPECT_TRUE(error.contains("has changed")) << error.toStdString();
    EXPECT_EQ(storedPin(), pinOf("first"));

    // A reloaded hub still knows the pin.
    hub.deleteDevice(device, false);
    // The row outlives the deletion from the hub, and loading creates the device anew, so device
    // has to be fetched again.
    hub.loadDevices();
    device = hub.getDeviceInfoByIndex(1);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetCertificatePin(), pinOf("first"));
    EXPECT_FALSE(fetch("second"));

    hub.forgetDeviceCertificatePin(device->GetUniqueKey());
    // With the row empty, the next certificate counts as a first one.
    EXPECT_EQ(storedPin(), "");
    EXPECT_TRUE(fetch("second"));
    EXPECT_EQ(storedPin(), pinOf("second"));
    SetCertificatePinStore(nullptr);
}

TEST_F(CertificatePinTest, ASetupCopyNeverOverwritesTheLivePin)
{
    TySpDeviceInfo live = makeDevice(1, ONVIF_CAMERA);
    live->SetCertificatePin(QStringLiteral("aa"));
    TySpDeviceInfo copy = makeDevice(1, ONVIF_CAMERA);
    copy->SetDeviceName(QStringLiteral("renamed"));
    // copy has no pin of its own, so a plain copy of all fields would blank "aa".
    live->CopySettingsFrom(*copy);
    EXPECT_EQ(live->GetDeviceName(), "renamed");
    EXPECT_EQ(live->GetCertificatePin(), "aa");
}

} // namespace
