// A display panel for the stream tests: one surface of the given size and
// view count, a kind, a visibility the test switches, and optionally one
// view that an instant playback of one device owns.
#pragma once

#include <dizezaruda/dizezaruda.h>
#include <media/displaypanel.h>

#include <QRect>
#include <QSize>
#include <atomic>
#include <mutex>

class TestPanel : public IDisplayPanel
{
public:
    explicit TestPanel(QSize size, int views = 1, int kind = 0) : m_kind(kind)
    {
        m_display = CDizezarUda::CreateDizezarUda();
        m_created = m_display->Create(views, QRect(QPoint(0, 0), size), true, nullptr);
        m_display->SetViewLayout(views > 1 ? CDizezarUda::kLayout4x4 : CDizezarUda::kLayout1x1);
    }
    ~TestPanel() { CDizezarUda::DestroyDizezarUda(m_display); }
    TestPanel(const TestPanel &) = delete;
    TestPanel &operator=(const TestPanel &) = delete;

    bool IsCreated() const { return m_created; }
    CDizezarUda *GetDisplay() const override { return m_display; }
    bool IsPanelVisible() const override { return visible.load(); }
    int getPanelKind() const override { return m_kind; }
    bool isInstantPlaybackView(int view, const TySpDeviceInfo &device) const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return view == m_instantView && device && device->GetUuid() == m_instantKey;
    }
    void SetInstantPlayback(int view, const QString &deviceKey)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_instantView = view;
        m_instantKey = deviceKey;
    }
    CDizezarUdaRecorder *Recorder() const { return m_display->GetRecorder(); }

    std::atomic<bool> visible{true};

private:
    CDizezarUda *m_display = nullptr;
    bool m_created = false;
    const int m_kind;
    mutable std::mutex m_mutex;
    int m_instantView = -1;
    QString m_instantKey;
};
