// The event setup's hub over a real configuration database and the real
// skin: a recorder with a PTZ channel and a plain one, a PTZ camera with two
// trigger outputs, cameras with one and three, a recorder without PTZ, a
// plain camera, an administrator and a guard who sees only devices 4 and 6.
// The records are stored in the database and loaded by the hub, as start-up
// does.
#pragma once

#include "hubfixture.h"
#include "setupfixture.h"

inline TySpUserInfo makeUser(const QString &id, int level, quint64 authority, const QString &devices = {})
{
    TySpUserInfo u(new USER_STRUCT);
    u->id = id;
    u->password = id + QStringLiteral("-pw");
    u->permission_level = level;
    u->authority = authority;
    u->allow_device = devices;
    return u;
}

inline TySpDeviceInfo named(qint64 index, int type, const QString &name, qint64 parent = 0,
                            const QString &options = {}, const QString &configTxt = {})
{
    TySpDeviceInfo d = makeDevice(index, type, parent);
    d->SetDeviceName(name);
    if (parent)
        d->SetDeviceChannel(int(index));
    d->SetConfigOptions(options);
    d->SetConfigTxt(configTxt);
    return d;
}

class EventHubTest : public HubTest
{
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        REQUIRE_SKIN();
        QGlobalConfig::instance()->setSkin(realskin::skin());
        UI::setCurrentSkin(realskin::skin());
        container.setSkin(realskin::skin());
        m_saved = *SetupContext::instance();
        SetupContext::instance()->owner = &container;
        SetupContext::instance()->skin = realskin::skin();
        SetupContext::instance()->config = &hub;
        // 1 recorder with a PTZ channel 2 and a plain channel 3; 4 a PTZ
        // camera with two trigger outputs; 5 a camera with one; 6 a
        // recorder with no PTZ channel (7); 8 a plain camera; 9 a camera
        // with three outputs, 10 one whose count is not a number.
        insertDevices({named(1, NVR, "Store NVR"), named(2, CHILD_CAMERA, "Aisle", 1, "PTZ"),
                       named(3, CHILD_CAMERA, "Till", 1),
                       named(4, ZELKOR_CAMERA, "Gate", 0, "PTZ MANUAL_TRIGGER", "total_manual_trigger=2"),
                       named(5, ZELKOR_CAMERA, "Door", 0, "MANUAL_TRIGGER", "total_manual_trigger=1"),
                       named(6, NVR, "Yard NVR"), named(7, CHILD_CAMERA, "Yard", 6),
                       named(8, ZELKOR_CAMERA, "Lobby"),
                       named(9, ZELKOR_CAMERA, "Dock", 0, "MANUAL_TRIGGER", "total_manual_trigger=3"),
                       named(10, ZELKOR_CAMERA, "Odd", 0, "MANUAL_TRIGGER", "total_manual_trigger=x")});
        ASSERT_TRUE(db->insertUser(makeUser("admin", 0, 8191)));
        ASSERT_TRUE(db->insertUser(makeUser("guard", 1, 4, "4,6")));
        loadAll();
    }
    void TearDown() override { *SetupContext::instance() = m_saved; }

    void login(const QString &id) { ASSERT_TRUE(hub.setLoginUser(id, false)); }

    SetupTestContainer container;

private:
    SetupContext m_saved;
};
