// What the map window tests share: the panel host (started main window,
// real hub over SQLite in the test's work folder, real skin, manual panel
// clock, seams), a logged-in user, and one shown map window on a map whose
// picture the view shows at zoom 1 when fitted.
#pragma once

#include "panelhost.h"

#include <maps/eventdockwidget.h>
#include <maps/mapalertcontroller.h>
#include <maps/mapcommander.h>
#include <maps/mapgraphicsitems.h>
#include <maps/mapgraphicsview.h>
#include <maps/mapitemdescription.h>
#include <maps/mapmenucontroller.h>
#include <maps/mapwidget.h>
#include <maps/propertiesdockwidget.h>
#include <panels/quickviewdlg.h>
#include <session/deviceeventmanager.h>
#include <testsupport.h>
#include <widgets/iquickview.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>

#include <memory>

// Logs in, opens one MapWidget on the panel host's hub and keeps its commander and view at hand
// for the tests. The helpers store maps, cameras and links in the hub and show() puts a map into
// the window. Pushed events are handled on the event manager's thread, so a test has to wait for
// their effect with await() before it checks the view, a quick view or the database.
class MapWindowTest : public panelhost::PanelHost
{
public:
    void SetUp() override
    {
        PanelHost::SetUp();
        ASSERT_TRUE(login(0xFFFFFFFF));
        hub()->m_preference.event_alert = true;
        hub()->m_preference.event_alert_sec = 10;
        window = std::make_unique<MapWidget>(hub());
        window->resize(1100, 600);
        window->show();
        // A failure here leaves SetUp at once, with commander and view still null.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        commander = window->getMapCommander();
        view = window->mapView();
        // Stored but not yet displayed: a test calls show(map) for that.
        map = addMap(QStringLiteral("{map-a}"));
        settle();
    }
    void TearDown() override
    {
        // The window was built on the hub, so it goes before the host is torn down. commander and
        // view dangle from here on.
        window.reset();
        PanelHost::TearDown();
    }

    static QByteArray png(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(90, 120, 150));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    tySpMap addMap(const QString &key, int w = 800, int h = 450)
    {
        tySpMap m(new st_map);
        m->_key = key;
        // Drops the first and last character, so "{map-a}" is named "map-a". Keys are expected in
        // braces.
        m->_name = key.mid(1, key.size() - 2);
        m->_filedata = png(w, h);
        EXPECT_TRUE(hub()->upsertMap(m, true));
        return hub()->getMap(key);
    }
    // A stored camera of that type whose unique key is "{dev-<name>}".
    TySpDeviceInfo camera(const QString &name, int type = 2)
    {
        TySpDeviceInfo d(new DEVICE_INFO);
        d->SetDeviceType(type);
        d->SetDeviceName(name);
        d->SetUniqueKey(QStringLiteral("{dev-%1}").arg(name));
        d->SetAddress(QStringLiteral("127.0.0.1"));
        d->SetMacAddress(QStringLiteral("00:11:22:33:44:55"));
        EXPECT_TRUE(hub()->addDevice(d, true, false));
        return d;
    }
    // Takes a device that is already stored, so one camera can be placed several times under
    // different item keys. The alert switch and its seconds are saved per item.
    tySpMapItem putCam(const tySpMap &on, const QString &key, const TySpDeviceInfo &d, const QPointF &p,
                       bool useAlert = true, int alertSec = 10)
    {
        tySpMapItem item(new st_map_item);
        item->_map_key = on->_key;
        item->_key = key;
        item->_type = MapDescription::kCamType;
        item->_name = d->GetDeviceName();
        item->_ext_info = MapDescription::makeCamDescription(d->GetUniqueKey(), false, useAlert, alertSec, p);
        EXPECT_TRUE(hub()->upsertMapItem(item, true));
        return hub()->getMapItem(key);
    }
    tySpMapItem putLink(const tySpMap &on, const QString &key, const tySpMap &target, const QPointF &p)
    {
        tySpMapItem item(new st_map_item);
        item->_map_key = on->_key;
        item->_key = key;
        item->_type = MapDescription::kLinkMapType;
        item->_name = target->_name;
        item->_ext_info = MapDescription::makeLinkMapDescription(target->_key, p);
        EXPECT_TRUE(hub()->upsertMapItem(item, true));
        return hub()->getMapItem(key);
    }
    void show(const tySpMap &m)
    {
        // Looks the map up again by key, so the commander gets the hub's current record even if m
        // is an older one.
        commander->assignMaps({hub()->getMap(m->_key)});
        settle();
    }
    // An event of that kind queued on the real event manager, handled on
    // its thread.
    static void pushEvent(const TySpDeviceInfo &d, int kind, int index = 0)
    {
        // The index goes into the first of the eight values and the other seven are zero.
        qint32 payload[8] = {index};
        QDeviceEventManager::instance()->PushEvent(kind, d->GetUuid(), nullptr, payload);
    }
    // Null when the item has no quick view or its widget is of another class. The plain pointer
    // does not keep the dialog alive.
    QuickViewDlg *dialogOf(const QString &itemKey) const
    {
        const QSharedPointer<IQuickView> v = view->quickView(itemKey);
        return v ? qobject_cast<QuickViewDlg *>(v->widget()) : nullptr;
    }
    // Keeps processing events while it polls, returning true as soon as the condition holds and
    // false after ms milliseconds.
    static bool await(const std::function<bool()> &done, int ms = 5000)
    {
        return QTest::qWaitFor(done, ms);
    }
    // Asks the sqlite3 command line program, which must be installed, so a test sees what is in
    // the file rather than what the hub holds in memory. A failed run is recorded, but the test
    // goes on with whatever was printed.
    QString sqlite(const QString &statement) const
    {
        const orvtest::ProcessResult r = orvtest::runProcess(
            QStringLiteral("sqlite3"),
            {QStringLiteral("-batch"), hub()->getWorkDirectory() + QStringLiteral("/configDatabase.db3"), statement});
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
        return QString::fromUtf8(r.out).trimmed();
    }

    std::unique_ptr<MapWidget> window;
    // Both belong to window and are valid only as long as it exists.
    MapCommander *commander = nullptr;
    MapGraphicsView *view = nullptr;
    tySpMap map;
};
