// The display panels' test host: the started main window (real skin, hub,
// SQLite configuration in the test's own work directory) with two main
// panels and their tab widgets, a logged-in user of chosen rights, the real
// surface in its recording mode, offscreen Qt, and the panel seams answered
// by the test.
//
// Use: link orv_panelhost (tests/app/panels/CMakeLists.txt shows how, with
// add_dependencies(<test> OrvaliteV2 DBManager)), derive the fixture from
// panelhost::PanelHost and, in SetUp, call PanelHost::SetUp() first:
//
//     class MyPanelTest : public panelhost::PanelHost {};
//     TEST_F(MyPanelTest, Something) {
//         login(0x1);                              // a user with the live right
//         auto *live = addPanel<ORVALITEV2::LivePanel>(0, TabWidget::KindLiveRequest);
//         clock().advance(1000);                   // fires the panels' timers
//         messageAnswer = 0;                       // the next message box is cancelled
//     }
//
// The clock is a ManualPanelClock: the panels' timers fire only from
// clock().advance(). Message boxes answer messageAnswer and are listed in
// messages; modal dialogs are handed to modalAnswer (reject by default);
// menus that would pop up are read into menus (and menuChoice, when set,
// picks the entry of that text). Devices come from addCamera; a test that
// needs a session over the recording plug-in uses tests/app/session's
// fixtures beside this one.
#pragma once

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <panels/disppanel.h>
#include <shell/mainpanel.h>
#include <shell/ovviewer.h>
#include <shell/tabwidget.h>
#include <widgets/panelseams.h>

#include <QDialog>
#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace panelhost {

// A message box the panels asked.
struct AskedMessage {
    int kind;
    QString title;
    QString text;
    int buttonSet;
};

// The hub catalogues the recording plug-in "pditest" as model 1 from a
// scratch folder made under that tag; the folder, empty when it failed.
// For programs beside the fixture (the quick-view gallery); PanelHost's
// addTestPluginCamera calls it once.
QString catalogueTestPlugin(QGlobalConfig *hub, const QString &tag);
// A stand-alone camera of that model (type 2, 127.0.0.1) with a high and a
// low RTSP stream, not yet stored.
TySpDeviceInfo testPluginCamera(const QString &name,
                                const QString &lowStreamUrl = QStringLiteral("rtsp://127.0.0.1:554/low/sub"));

class PanelHost : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A user "u<rights>" of those stored rights logged in; false when the
    // hub refused.
    bool login(quint64 rights);
    void logout();
    // A stand-alone camera (type 2) stored in the hub under that name.
    TySpDeviceInfo addCamera(const QString &name);
    // The same, with its session in the registry over the recording plug-in
    // "pditest" (catalogued as model 1; steer it through its control
    // exports, tests/app/session/pditestfixture.h). The first call points the
    // hub's catalogues at a scratch folder that names the plug-in.
    TySpDeviceInfo addTestPluginCamera(const QString &name);
    // Main panel 0 (embedded) or 1 (detached).
    ORVALITEV2::MainPanel *mainPanel(int which) const { return which == 0 ? m_first : m_second; }
    TabWidget *tabs(int which) const;
    // A new tab of that kind on main panel which, cast to Panel; null when
    // the tab widget made none or another class.
    template <class Panel = ORVALITEV2::DispPanel>
    Panel *addPanel(int which, int kind)
    {
        TabWidget *t = tabs(which);
        return t ? qobject_cast<Panel *>(t->addDispPanel(kind)) : nullptr;
    }
    // Every display panel of both main panels.
    QList<ORVALITEV2::DispPanel *> allPanels() const;
    ORVALITEV2::ManualPanelClock &clock() { return *m_clock; }
    // The calls the panel's surface recorded under that name ("SetViewLayout" ...).
    static QStringList surfaceCalls(ORVALITEV2::DispPanel *panel, const QString &name = QString());
    // The layouts and rows a freshly made hub loads from the configuration
    // database, as after a restart.
    static CCustomLayout storedLayouts(QList<TySpLayoutInfo> *rows = nullptr);
    // Lets queued calls and posted events run.
    static void settle(int rounds = 5);
    QGlobalConfig *hub() const { return QGlobalConfig::instance(); }

    int messageAnswer = 1;
    QList<AskedMessage> messages;
    std::function<int(QDialog *)> modalAnswer;
    QList<QDialog *> modals;
    QList<QList<ORVALITEV2::PanelMenuEntry>> menus;
    QString menuChoice;
    QList<QUrl> openedUrls;

private:
    bool catalogueTestPlugin();

    QString m_catalogueFolder;
    std::shared_ptr<ORVALITEV2::ManualPanelClock> m_clock;
    std::unique_ptr<ORVALITEV2::PanelSeams::Scope> m_seams;
    Ovviewer *m_window = nullptr;
    ORVALITEV2::MainPanel *m_first = nullptr;
    ORVALITEV2::MainPanel *m_second = nullptr;
};

} // namespace panelhost
