// What the map view tests share: the real hub over a real configuration
// database, the real skin, and a shown map view of one commander, with
// maps, cameras and item records made the way the program makes them.
#pragma once

#include "hubfixture.h"
#include "qtprint.h"
#include "realskin.h"

#include <maps/mapalertcontroller.h>
#include <maps/mapcommander.h>
#include <maps/mapgraphicsitems.h>
#include <maps/mapgraphicsview.h>
#include <maps/mapitemdescription.h>
#include <maps/mapmenucontroller.h>

#include <widgets/dragitems.h>
#include <widgets/panelseams.h>

#include <QAction>
#include <QMenu>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTest>

#include <memory>

inline QByteArray pngBytes(int w, int h, const QColor &c = QColor(90, 120, 150))
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class MapViewTest : public HubTest
{
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        REQUIRE_SKIN();
        QGlobalConfig::instance()->setSkin(realskin::skin());
        UI::setCurrentSkin(realskin::skin());
        ORVALITEV2::PanelSeams hooks;
        hooks.execMenu = [this](QMenu *menu, const QPoint &) -> QAction * {
            QStringList texts;
            for (QAction *a : menu->actions())
                texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
            menus << texts.join(QLatin1Char('|'));
            return nullptr;
        };
        hooks.messageBox = [this](int, const QString &, const QString &text, int) {
            messages << text;
            return 1;
        };
        hooks.runModal = [this](QDialog *dialog) { return modal ? modal(dialog) : 0; };
        seams = std::make_unique<ORVALITEV2::PanelSeams::Scope>(hooks);
        hub.m_preference.event_alert = true;
        hub.m_preference.event_alert_sec = 10;
        // A user who may see every camera: the view shows only those.
        const QString viewerId = QStringLiteral("viewer");
        if (!hub.getUserInfo(viewerId)) {
            TySpUserInfo viewer(new USER_STRUCT);
            viewer->id = viewerId;
            viewer->all_access = 1;
            ASSERT_TRUE(hub.addUser(viewer, false));
        }
        ASSERT_TRUE(hub.setLoginUser(viewerId, false));
        commander = std::make_unique<MapCommander>(&hub);
        host = std::make_unique<QWidget>();
        host->resize(800, 450);
        view = new MapGraphicsView(commander.get(), host.get());
        view->setFrameShape(QFrame::NoFrame);
        view->setGeometry(0, 0, 800, 450);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        settle();
    }
    void TearDown() override
    {
        host.reset();
        commander.reset();
        seams.reset();
        menus.clear();
        messages.clear();
        modal = nullptr;
    }
    // Lets the hub's queued changes and the scheduled regrouping run.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    tySpMap addMap(const QString &key, int w, int h)
    {
        tySpMap m(new st_map);
        m->_key = key;
        m->_name = key.mid(1, key.size() - 2);
        m->_filedata = pngBytes(w, h);
        EXPECT_TRUE(hub.upsertMap(m, true));
        return hub.getMap(key);
    }
    // A registered camera (type 2) whose unique key is key.
    TySpDeviceInfo addCamera(const QString &key, const QString &name = QString())
    {
        TySpDeviceInfo d(new DEVICE_INFO);
        d->SetDeviceType(2);
        d->SetUniqueKey(key);
        d->SetUuid(QStringLiteral("uuid-") + key);
        d->SetDeviceName(name.isEmpty() ? key : name);
        d->SetAddress(QStringLiteral("127.0.0.1"));
        d->SetMacAddress(QStringLiteral("00:11:22:33:44:55"));
        EXPECT_TRUE(hub.addDevice(d, false, false));
        return d;
    }
    // A camera item record with its own key on the map at p.
    tySpMapItem putCam(const tySpMap &map, const QString &key, const QPointF &p)
    {
        const TySpDeviceInfo d = addCamera(QStringLiteral("dev") + key);
        tySpMapItem item(new st_map_item);
        item->_map_key = map->_key;
        item->_key = key;
        item->_type = MapDescription::kCamType;
        item->_name = key;
        item->_ext_info = MapDescription::makeCamDescription(d->GetUniqueKey(), false, true, 10, p);
        EXPECT_TRUE(hub.upsertMapItem(item, true));
        return hub.getMapItem(key);
    }
    tySpMapItem putLink(const tySpMap &map, const QString &key, const tySpMap &target, const QPointF &p)
    {
        tySpMapItem item(new st_map_item);
        item->_map_key = map->_key;
        item->_key = key;
        item->_type = MapDescription::kLinkMapType;
        item->_name = target->_name;
        item->_ext_info = MapDescription::makeLinkMapDescription(target->_key, p);
        EXPECT_TRUE(hub.upsertMapItem(item, true));
        return hub.getMapItem(key);
    }
    void show(const QString &mapKey)
    {
        commander->assignMaps({hub.getMap(mapKey)});
        settle();
    }
    QStringList itemKeys() const
    {
        QStringList keys;
        for (MapGraphicsBaseItem *item : view->mapItems())
            keys << item->getKey();
        return keys;
    }
    // Each cluster's members, sorted, with its badge count.
    QStringList clusters() const
    {
        QStringList out;
        for (MapGraphicsGroupItem *g : view->groupItems()) {
            QStringList m = g->members();
            m.sort();
            out << QStringLiteral("%1:%2").arg(m.join(QLatin1Char(','))).arg(g->memberCount());
        }
        out.sort();
        return out;
    }

    std::unique_ptr<ORVALITEV2::PanelSeams::Scope> seams;
    // The menus that popped up ("|" between entries, "-" a separator), the
    // message boxes' texts, and the answer to modal dialogs.
    QStringList menus;
    QStringList messages;
    std::function<int(QDialog *)> modal;
    std::unique_ptr<MapCommander> commander;
    std::unique_ptr<QWidget> host;
    MapGraphicsView *view = nullptr;
};

// A tree model whose items carry kinds and records as the side-panel trees
// do, and the drag bytes of some of its items.
struct TreeDrag {
    TreeDrag() { UI::DragItems::registerModel(&model, QString::fromLatin1(UI::kTreeItemDragFormat)); }
    ~TreeDrag() { UI::DragItems::unregisterModel(&model); }
    QStandardItem *add(int kind, const QVariant &record)
    {
        auto *item = new QStandardItem(QStringLiteral("item"));
        item->setData(kind, 257);
        item->setData(record, 258);
        model.appendRow(item);
        return item;
    }
    std::unique_ptr<QMimeData> mime(const QList<QStandardItem *> &items) const
    {
        QModelIndexList indexes;
        for (QStandardItem *item : items)
            indexes << item->index();
        auto data = std::make_unique<QMimeData>();
        data->setData(QString::fromLatin1(UI::kTreeItemDragFormat), UI::DragItems::encode(&model, indexes));
        return data;
    }
    QStandardItemModel model;
};
