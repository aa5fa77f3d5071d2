// What the setup tables' tests share: the real skin in a container as the
// setup context holds it, a configuration hub over a real database file
// whose loaded records the tables are given, found-device records, and
// clicks and pictures of a shown table.
#pragma once

#include "../config/hubfixture.h"
#include "setupfixture.h"

#include <devsearch/deviceinfot.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QTest>

namespace setuptables {

inline DEVICE_INFO_T found(const QString &ip, const QString &mac, const QString &matchKey = QString(),
                           const QString &zeroConf = QString(), bool registered = false)
{
    DEVICE_INFO_T r = MakeEmptyDeviceInfoT();
    SetDeviceInfoText(r.deviceName, QStringLiteral("Device ") + ip);
    SetDeviceInfoText(r.modelName, QStringLiteral("IPC-A100"));
    SetDeviceInfoText(r.ipAddress, ip);
    SetDeviceInfoText(r.zeroConfAddress, zeroConf);
    SetDeviceInfoText(r.macAddress, mac);
    SetDeviceInfoText(r.secondId, matchKey);
    SetDeviceInfoText(r.firmware, QStringLiteral("2.1.0"));
    SetDeviceInfoText(r.password, QStringLiteral("device-secret"));
    r.valid = 1;
    r.registered = registered ? 1 : 0;
    return r;
}

// A release on the viewport after a press at the same place, as a person clicks.
inline void click(QAbstractItemView *view, const QPoint &at)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

inline QImage viewportShot(QAbstractItemView *view)
{
    return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace setuptables

// The real skin and a hub over a fresh database; the context points at both.
class SetupTablesTest : public HubTest
{
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        REQUIRE_SKIN();
        QGlobalConfig::instance()->setSkin(realskin::skin());
        UI::setCurrentSkin(realskin::skin());
        m_saved = *SetupContext::instance();
        container.setSkin(realskin::skin());
        SetupContext *context = SetupContext::instance();
        context->owner = &container;
        context->skin = realskin::skin();
        context->config = &hub;
    }
    void TearDown() override { *SetupContext::instance() = m_saved; }

    // Stores an administrator, loads every cache and logs the
    // administrator in, so the hub hands out its lists.
    void loadAndLogIn()
    {
        TySpUserInfo admin(new USER_STRUCT);
        admin->id = QStringLiteral("admin");
        admin->user_name = QStringLiteral("Administrator");
        admin->permission_level = 0;
        admin->authority = 8191;
        ASSERT_TRUE(db->insertUser(admin));
        loadAll();
        ASSERT_TRUE(hub.setLoginUser(QStringLiteral("admin"), false));
    }

    SetupTestContainer container;

private:
    SetupContext m_saved;
};
