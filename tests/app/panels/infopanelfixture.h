// What the tests of the tabs without video share: the real skin in the hub
// (the kit's factory reads it there), a full-screen handler that records its
// calls, and a fixed local time zone.
#pragma once

#include <config/globalconfig.h>
#include <panels/mainframecallback.h>
#include <skin/skinentry.h>
#include <widgets/skinholder.h>
#include <widgets/skinloader.h>
#include <widgets/skinlook.h>

#include <QList>
#include <QLocale>

#include <gtest/gtest.h>

#include <ctime>

namespace infopanels {

inline GUI_SKIN::CSkinEntry *skin()
{
    static GUI_SKIN::CSkinEntry *const loaded = [] {
        GUI_SKIN::CSkinEntry *s = loadSkin(0, 0);
        return s && s->isLoad() ? s : nullptr;
    }();
    return loaded;
}

class RecordingFrame : public MainFrame_callback
{
public:
    void requestFullScreen(bool on) override { fullScreen << on; }
    UI::QVkSidePanel *getSidePanel() override { return nullptr; }
    QList<bool> fullScreen;
};

class PanelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Away from UTC, so a local time taken for UTC shows.
        qputenv("TZ", "Asia/Seoul");
        tzset();
        // Times read "AM"/"PM" whatever the machine's language.
        QLocale::setDefault(QLocale::c());
    }
    void SetUp() override
    {
        ASSERT_TRUE(skin()) << "no OrvaliteV2.so beside the test program";
        holder.setSkin(skin());
        QGlobalConfig::instance()->setSkin(skin());
        UI::setCurrentSkin(skin());
    }
    void TearDown() override
    {
        QGlobalConfig::instance()->setSkin(nullptr);
        UI::setCurrentSkin(nullptr);
    }

    UI::CSkinHolder holder;
    RecordingFrame frame;
};

} // namespace infopanels
