// A decoder tab in the started main window over a decoder session of the
// recording plug-in: one decoder record with its monitors, registered in the
// window's hub and in the session's own hub, and the plug-in's call log.
#pragma once

#include "panelhost.h"

#include <sessionfixture.h>

#include <panels/decoderpanel.h>
#include <session/pdimanageregistry.h>

#include <QStringList>
#include <testsupport.h>

namespace decodertest {

using ORVALITEV2::ControlStripController;
using ORVALITEV2::DecoderPanel;
using ORVALITEV2::ViewMenuController;

constexpr int kDecoderKind = 17;

// A picture in a view, so that the surface reports video there. The view
// takes pictures once it has its size and buffers, which a loaded machine
// may not have given it yet: pictures come until one is taken, as from a
// stream.
inline bool showPicture(CDizezarUda *surface, int view)
{
    std::vector<uint8_t> bytes(32 * 24 * 4, 0x80);
    _MEDIA_INFO_T m;
    m.view = view;
    m.format = DZ_CODEC_H264;
    m.mediaType = 1;
    m.picture.width = 32;
    m.picture.height = 24;
    m.picture.format = DZ_OUT_RGB32;
    m.picture.size.out.lineSize = 32 * 4;
    m.picture.size.out.bufferSize = int(bytes.size());
    m.picture.data = bytes.data();
    m.width = 32;
    m.height = 24;
    const bool shown = orvtest::waitUntil(
        [&] {
            surface->MediaRender(&m, false);
            return surface->IsVideoOn(view);
        },
        10000);
    EXPECT_TRUE(shown) << "view " << view << " took no picture";
    return shown;
}

class DecoderPeer : public SessionTest
{
public:
    void TestBody() override {}
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    using SessionTest::Calls;
    using SessionTest::hub;
};

class DecoderTabTest : public panelhost::PanelHost
{
protected:
    void TearDown() override
    {
        if (manageId >= 0)
            CPDIManageRegistry::Instance()->Remove(manageId);
        // The status manager's thread may still hold the removed session,
        // which reads the peer's hub: the window's shut-down stops that
        // thread before the hub goes.
        PanelHost::TearDown();
        if (peer)
            peer->Stop();
    }

    DecoderPanel *addDecoder(int mainPanel = 0) { return addPanel<DecoderPanel>(mainPanel, kDecoderKind); }

    // A decoder session of the recording plug-in in the process's registry,
    // over the peer's hub, which catalogues the plug-in; null when refused.
    CPDIManage *startDecoderSession()
    {
        peer = std::make_unique<DecoderPeer>();
        peer->Start();
        if (::testing::Test::HasFatalFailure())
            return nullptr;
        CPDIManageRegistry *registry = CPDIManageRegistry::Instance();
        QGlobalConfig *previous = registry->GetConfig();
        registry->SetConfig(peer->hub.get());
        CPDIManage *created = registry->Create(ORVALITEV2::kDecoderDeviceType, QStringLiteral("{decoder}"),
                                               kModelTest, false);
        registry->SetConfig(previous);
        if (created)
            manageId = created->GetIndex();
        return created;
    }

    // A decoder of channelCount channels whose first monitorCount channels
    // have monitor records ("Monitor 1" ...), with its session.
    bool addDecoderRecords(int monitorCount, int channelCount = 16)
    {
        if (!startDecoderSession())
            return false;
        decoder = TySpDeviceInfo(new DEVICE_INFO);
        decoder->SetDeviceType(ORVALITEV2::kDecoderDeviceType);
        decoder->SetDeviceName(QStringLiteral("Wall"));
        decoder->SetDeviceMaxChannel(channelCount);
        decoder->SetManageID(manageId);
        if (!hub()->addDevice(decoder, false, false))
            return false;
        for (int i = 0; i < monitorCount; ++i) {
            TySpDeviceInfo m(new DEVICE_INFO);
            m->SetDeviceType(ORVALITEV2::kMonitorDeviceType);
            m->SetDeviceName(QStringLiteral("Monitor %1").arg(i + 1));
            m->SetDeviceMaxChannel(channelCount);
            m->SetDeviceChannel(i);
            m->SetManageID(manageId);
            m->SetUniqueKey(QStringLiteral("monitor-%1").arg(i + 1));
            if (!hub()->addDevice(m, false, false))
                return false;
            m->SetParentUuid(decoder->GetUuid());
            // The session finds its streams' records in its own hub.
            if (!peer->hub->addDevice(m, false, false))
                return false;
            monitors << m;
        }
        decoder->SetChildren(monitors);
        return true;
    }

    CPDIManage *session() const { return CPDIManageRegistry::Instance()->Find(manageId); }

    // The argument lists of every call of an export since the last mark.
    QList<QList<qint64>> callsSince(const QString &name, int mark) const
    {
        QList<QList<qint64>> out;
        const QList<PDITestCall> calls = peer->Calls(name);
        for (int i = mark; i < calls.size(); ++i)
            out << calls[i].values;
        return out;
    }
    int callCount(const QString &name) const { return peer->Calls(name).size(); }

    static QStringList boundKeys(const DecoderPanel *panel, int views)
    {
        QStringList keys;
        for (int view = 0; view < views; ++view)
            keys << panel->getViewDeviceKey(view);
        return keys;
    }

    std::unique_ptr<DecoderPeer> peer;
    int manageId = -1;
    TySpDeviceInfo decoder;
    QList<TySpDeviceInfo> monitors;
};

} // namespace decodertest
