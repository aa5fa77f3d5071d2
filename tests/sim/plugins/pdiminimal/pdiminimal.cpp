// A plug-in made of the framework alone: its factory, its protocol id and
// its version script. The live object connects to nothing and says so
// through its registry; decoding and encoding are the framework's own.
#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdidecoder.h>
#include <pdiplugin/pdiplugin.h>

#include <atomic>

namespace {

class CMinimalLive : public CPDILiveCamera, public CCameraHandlerManager {
public:
    // Notification 1 with value 1 to the registered handlers.
    bool Connect(const QString &) override
    {
        m_connected = true;
        NotifyCode(GetHandle(), 1, 0, 1);
        return true;
    }
    void Disconnect() override { m_connected = false; }
    bool IsConnected() override { return m_connected; }
    bool OpenStream(const QString &) override { return false; }
    void CloseStream(const QString &) override {}
    void CloseStreamAll(const QString &) override {}
    bool IsStreamOpened(const QString &) override { return false; }
    bool ToggleRelay(const QString &) override { return false; }
    int GetChannelStatus(const QString &, QString *) override { return 0; }
    bool ToggleManualRecording(int) override { return false; }
    const char16_t *GetStreamName(int) override { return nullptr; }

protected:
    int OnPanTilt(_PDIPTZBASE *) override { return 0; }
    int OnPreset(_PDIPTZBASE *) override { return 0; }
    int OnPresetSetting(_PDIPTZBASE *) override { return 0; }
    int OnTour(_PDIPTZBASE *) override { return 0; }
    int OnAux(_PDIPTZBASE *) override { return 0; }
    int OnManualTrigger(_PDITRIGGERBASE *) override { return 0; }

private:
    std::atomic<bool> m_connected{false};
};

CPDIObjectBase *CreateMinimalObject(unsigned int kind)
{
    switch (kind) {
    case PDI_TYPE_LIVE: return new CMinimalLive;
    case PDI_TYPE_DECODER: return new CPDIDecoder;
    case PDI_TYPE_ENCODER: return new CPDIEncoder;
    default: return nullptr;
    }
}

} // namespace

const PDIPluginInfo &PDIPluginDefinition()
{
    static const PDIPluginInfo info = {&CreateMinimalObject, 99, nullptr, nullptr};
    return info;
}
