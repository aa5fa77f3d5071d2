// The started main window with its embedded main panel, the login dialog of
// the start-up closed, limit messages and the last-session question caught,
// and users of chosen rights in the configuration database.
#pragma once

#include "shellfixture.h"

#include <panels/disppanel.h>
#include <shell/mainpanel.h>
#include <shell/ovviewer.h>
#include <shell/programlogin.h>
#include <shell/tabbar.h>
#include <shell/tabwidget.h>

#include <testsupport.h>

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

namespace tabstest {

class TabsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hub lives as long as the process: nothing of an earlier case.
        QGlobalConfig::instance()->forgetRecords();
        // Nor anything an earlier case stored: a fresh work folder.
        QDir(QGlobalConfig::instance()->workDirectoryUnder(os::SpecialFolderPath(os::FolderLocalAppData)))
            .removeRecursively();
        PREFERENCE_STRUCT preference;
        preference.auto_login = false;
        preference.auto_restore_enable = restoreEnabled;
        ASSERT_TRUE(shelltest::writePreference(preference));
        TabWidget::setMessageFunction([this](const QString &text) { messages << text; });
        ORVALITEV2::MainPanel::setRestoreQuestion([this] {
            ++restoreAsked;
            return restoreAnswer;
        });
        window = Ovviewer::instance();
        window->setPauseFunction([](int) { QCoreApplication::processEvents(); });
        shelltest::ModalWatcher watcher([](QWidget *modal) {
            if (auto *login = qobject_cast<UI::QProgramLogin *>(modal))
                QTimer::singleShot(0, login, &QWidget::close);
        });
        window->start();
        ASSERT_TRUE(orvtest::waitUntil([&] { return watcher.seen() == 1; }, 5000));
        window->resize(1200, 800);
        window->show();
        QCoreApplication::processEvents();
        embedded = window->mainPanelAt(0);
        ASSERT_TRUE(embedded && embedded->tabWidget());
    }
    void TearDown() override
    {
        shelltest::releaseWindow();
        TabWidget::setMessageFunction({});
        ORVALITEV2::MainPanel::setRestoreQuestion({});
    }
    // A user of those stored rights with the password "pw".
    void addUser(const QString &id, quint64 rights)
    {
        TySpUserInfo user(new USER_STRUCT);
        user->id = id;
        user->password = QStringLiteral("pw");
        user->authority = rights;
        user->all_devices = user->all_device_groups = user->all_favorites = true;
        ASSERT_TRUE(QGlobalConfig::instance()->addUser(user, true)) << id.toStdString();
    }
    // Logs in and lets the first login's default tabs open (one a turn).
    bool logIn(const QString &id, const QString &password)
    {
        if (!embedded->slotProcessTryLogin(id, password))
            return false;
        for (int turn = 0; turn < 100 && embedded->loginTabsPending(); ++turn)
            QCoreApplication::processEvents();
        return !embedded->loginTabsPending();
    }
    static QStringList tabNames(TabWidget *tabs)
    {
        QStringList names;
        for (int i = 0; i < tabs->count(); ++i)
            names << tabs->tabText(i);
        return names;
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    bool restoreEnabled = false;
    int restoreAnswer = 3;
    int restoreAsked = 0;
    Ovviewer *window = nullptr;
    ORVALITEV2::MainPanel *embedded = nullptr;
    QStringList messages;
};

} // namespace tabstest
