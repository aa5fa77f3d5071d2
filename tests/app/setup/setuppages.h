// A page whose apply reports a scripted count, and what the tabs told it:
// it stands in for the real pages in a tab's page slot.
#pragma once

#include <setup/framework/qmenudialog.h>
#include <setup/framework/qtabdialog.h>

#include <QList>

class ScriptedPage : public QMenuDialog
{
public:
    explicit ScriptedPage(int count = 0) : m_count(count) {}
    // As the tab dialogs make their pages.
    ScriptedPage(QWidget *parent, Qt::WindowFlags flags) : QMenuDialog(parent, flags), m_count(0) {}

    int applyChanges(QGlobalConfig *config, int flag) override
    {
        appliedTo = config;
        flags << flag;
        return m_count;
    }
    void setActive(bool active) override { actives << active; }
    int setConfig(QGlobalConfig *config) override
    {
        configs << config;
        return 0;
    }
    void setCount(int count) { m_count = count; }

    QGlobalConfig *appliedTo = nullptr;
    QList<int> flags;
    QList<bool> actives;
    QList<QGlobalConfig *> configs;

private:
    int m_count;
};

// Puts a scripted page into the first slot of a tab and hands it back.
inline ScriptedPage *scriptPage(QTabDialog *tab, int count)
{
    auto *page = new ScriptedPage(count);
    tab->replacePageForTest(0, page);
    return page;
}
