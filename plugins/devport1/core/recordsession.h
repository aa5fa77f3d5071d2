// What the search and export objects share: a search manager of their
// own, its connection, the playback stream it opens and the notifications
// 1 and 4 of stream changes.
#pragma once

#include <common/serialization.h>
#include <devport1/search/searchmanager.h>
#include <pdi/pdiparams.h>
#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <cstring>
#include <memory>

namespace devport1 {

template <class Family>
class CPDIRecordSession : public Family, public CCameraHandlerManager, private ISearchManagerOwner
{
public:
    CPDIRecordSession(CSearchManager::Mode mode, const SearchTimings &timings)
        : m_manager(std::make_shared<CSearchManager>(static_cast<ISearchManagerOwner *>(this), mode, timings))
    {
    }
    ~CPDIRecordSession() override
    {
        Disconnect();
        // Its threads end here, while the registry is still there.
        m_manager.reset();
    }

    bool Connect(const QString &xml) override
    {
        CPDISearchConnParam param;
        if (!CXmlSerializer::FromText(xml, param))
            return false;
        return m_manager->Connect(param, false);
    }
    void Disconnect() override
    {
        if (m_manager->IsPlaybackOpen())
            m_manager->ClosePlayback();
        if (m_manager->IsConnected())
            m_manager->Disconnect(true);
    }
    bool IsConnected() override { return m_manager->IsConnected(); }
    void CloseStream(const QString &) override { CloseAll(); }
    void CloseStreamAll(const QString &) override { CloseAll(); }
    bool IsStreamOpened(const QString &) override { return m_manager->IsPlaybackOpen(); }

    CSearchManager *Manager() const { return m_manager.get(); }

protected:
    // The common steps of OpenStream; choose fills the player's port and
    // transport from the stored connection and the stream document.
    template <class Choose>
    bool OpenRecordStream(const QString &xml, Choose choose)
    {
        CPDISearchStreamParam param;
        if (!CXmlSerializer::FromText(xml, param))
            return false;
        // The device's one stream: channel 0, or -1 for the default.
        if (param.GetStreamDataType() == 0 || param.GetChannel() > 0)
            return false;
        const std::shared_ptr<CPDISearchConnParam> stored = m_manager->GetStoredConnection();
        if (!stored)
            return false;
        if (param.GetStreamDataType() & 1) {
            PlaybackConnection connection;
            connection.address = (stored->GetAddress() + stored->GetStreamUri()).toStdString();
            connection.user = stored->GetUser().toStdString();
            connection.password = stored->GetPassword().toStdString();
            choose(*stored, param, &connection);
            // A player still setting up counts as open too.
            m_manager->ClosePlayback();
            if (!m_manager->OpenPlayback(connection))
                return false;
        }
        NotifyStreamChange(1);
        return true;
    }

    std::shared_ptr<CSearchManager> m_manager;

private:
    void CloseAll()
    {
        m_manager->ClosePlayback();
        NotifyStreamChange(4);
    }
    void NotifyStreamChange(int code)
    {
        _PDINOTIFYMSG msg;
        msg.code = code;
        std::memset(msg.flags, 1, sizeof msg.flags);
        this->NotifyMesasge(this->GetHandle(), &msg);
    }
    void NotifyFromSearch(_PDINOTIFYMSG *msg) override { this->NotifyMesasge(this->GetHandle(), msg); }
    void StreamFromSearch(_PDISTREAMDATA *data) override { this->NotifyStream(this->GetHandle(), data); }
};

} // namespace devport1
