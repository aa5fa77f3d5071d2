// The event lists' context menu: what the login user's rights and the full
// screen state put in it.
#include <config/hubinterfaces.h>
#include <config/rights.h>
#include <widgets/eventlistmenu.h>

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// A user hub that answers from one fixed mask. Just loginUserHolds looks at the mask; the other
// permission queries deny, so an entry can appear in the menu only through the rights given to the
// constructor.
class RightsOnly : public IHubUsers
{
public:
    explicit RightsOnly(quint64 held) : m_held(held) {}
    QString getLoginUserId() const override { return QStringLiteral("op"); }
    TySpUserInfo loginUser() const override { return {}; }
    // True when all bits of the argument are held, not just one of them: with kLive alone held,
    // kLive | kPlayback is refused.
    bool loginUserHolds(quint64 right) const override { return (m_held & right) == right; }
    bool loginUserMay(quint64, const Rights::Target &) const override { return false; }
    bool loginUserMay(quint64, const TySpDeviceInfo &) const override { return false; }
    bool isActionAllowed(const QString &, quint64, const Rights::Target &) const override { return false; }
    bool isDeviceAllowed(const QString &, const QString &) const override { return false; }
    bool isDeviceGroupAllowed(const QString &, const QString &) const override { return false; }
    QMetaObject::Connection connectLoginChanged(QObject *, std::function<void(bool)>) const override { return {}; }

private:
    quint64 m_held;
};

// Flattens the menu into texts, with "-" for a separator, so one list comparison covers the
// entries, their order and the separators.
QStringList entries(const QMenu &menu)
{
    QStringList texts;
    for (QAction *action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

TEST(EventListMenu, RightsAndFullScreenChooseTheEntries)
{
    // The separator between Live and Playback stays even when one or both are missing: a user with
    // neither right gets a lone "-". Close brings a second separator with it.
    const struct {
        quint64 held;
        bool fullScreen;
        QStringList expected;
    } cases[] = {
        {Rights::kLive | Rights::kPlayback, false, {"Live", "-", "Playback"}},
        {Rights::kLive | Rights::kPlayback, true, {"Live", "-", "Playback", "-", "Close"}},
        {Rights::kLive, false, {"Live", "-"}},
        {Rights::kPlayback, true, {"-", "Playback", "-", "Close"}},
        {Rights::kPtz, false, {"-"}},
    };
    // One menu and one set of actions serve all cases, so each filling must remove the entries of
    // the one before, such as Close from the second case. The actions do not belong to the menu,
    // so clearing it leaves them usable.
    QMenu menu;
    QAction live(QStringLiteral("Live")), playback(QStringLiteral("Playback")), close(QStringLiteral("Close"));
    // What a previous opening left is cleared first.
    menu.addAction(QStringLiteral("stale"));
    for (const auto &c : cases) {
        const RightsOnly users(c.held);
        // A null close action is how the caller says that the screen is not full.
        UI::fillEventListMenu(&menu, users, &live, &playback, c.fullScreen ? &close : nullptr);
        EXPECT_EQ(entries(menu), c.expected) << c.held << " " << c.fullScreen;
    }
}

} // namespace
