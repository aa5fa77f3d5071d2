/*
 * Turns favourites into XML documents and back, and restores a saved session on the screen. Writer
 * builds the text for the three writing methods, while fromFavoriteXml chooses its reader by the
 * type attribute. makeFavoriteTab takes a snapshot of a main panel; applySessionFavorite does the
 * reverse, clearing the window, reopening the tabs the user may see and leaving their channels to
 * applyLayoutFavorite once each tab is built. Tabs are stored under a numbering of their own,
 * which panelKindOf and storedKindOf convert to and from the panels' kinds.
 */
#include "favoritemanager.h"
#include "globalconfig.h"
#include "rights.h"
#include "xmltext.h"

#include <common/seedcipher.h>

#include <QDebug>
#include <QDomDocument>
#include <QLocale>
#include <QUuid>
#include <QXmlStreamWriter>

#include <algorithm>
#include <config/configlog.h>

namespace {

// A function-local static is built on first use, so the order in which source files are
// initialised does not matter. It is returned by reference for the setter to assign, and stays
// empty until then, so test it before calling it.
std::function<IFavoriteMainWindow *()> &mainWindowLocator()
{
    static std::function<IFavoriteMainWindow *()> locator;
    return locator;
}

QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Writes width and height rather than the right and bottom edges, as rectOf() expects: a rectangle
// at 10,20 of size 300 by 200 becomes "10,20,300,200".
QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

// Exactly four numbers give a rectangle; anything else the null one.
QRect rectOf(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return QRect();
    // A part that is no whole number counts as 0, so "1,2,x,4" gives a rectangle of width 0 and
    // not the null one.
    return QRect(parts.at(0).toInt(), parts.at(1).toInt(), parts.at(2).toInt(), parts.at(3).toInt());
}

// Uses the fewest digits that read back to the same double. QString::number ignores the user's
// locale, so no decimal comma can mix with the commas between the numbers.
QString real(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// A panel's switches, in the order the file holds them.
const struct {
    // The writer and readPanels() both loop over this table, so a new switch needs one row here
    // and its name cannot differ between the two.
    const char *name;
    bool FAVORITE_PANEL::*on;
} kPanelSwitches[] = {
    {"IsFullScreen", &FAVORITE_PANEL::isFullScreen},     {"IsMaximized", &FAVORITE_PANEL::isMaximized},
    {"IsMinimized", &FAVORITE_PANEL::isMinimized},       {"IsShowSideMenu", &FAVORITE_PANEL::isShowSideMenu},
    {"IsOpenDevice", &FAVORITE_PANEL::isOpenDevice},     {"IsOpenGroup", &FAVORITE_PANEL::isOpenGroup},
    {"IsOpenFavorite", &FAVORITE_PANEL::isOpenFavorite}, {"IsOpenEvent", &FAVORITE_PANEL::isOpenEvent},
    {"IsOpenMap", &FAVORITE_PANEL::isOpenMap},
};

// Builds one document. The constructor opens the VKFavorite and Favorite elements, the member
// calls add the content, and finish() closes both and returns the text, so it has to be called
// once and last.
class Writer
{
public:
    explicit Writer(const FAVORITE_STRUCT &f, bool mayBeDefault = true) : w(&text)
    {
        w.setAutoFormatting(true);
        w.setAutoFormattingIndent(1);
        w.writeStartElement(QStringLiteral("VKFavorite"));
        w.writeStartElement(QStringLiteral("Favorite"));
        w.writeAttribute(QStringLiteral("loginID"), xmlText(f.login_id));
        // The counterpart of DecryptText() in fromFavoriteXml(); a change to one needs the same
        // change to the other, or stored passwords become unreadable.
        w.writeAttribute(QStringLiteral("loginPW"), EncryptText(f.login_password));
        w.writeAttribute(QStringLiteral("name"), xmlText(f.favorite_name));
        w.writeAttribute(QStringLiteral("default"), flag(mayBeDefault && f.is_default));
        w.writeAttribute(QStringLiteral("type"), xmlText(f.type));
    }

    void video(const FAVORITE_VIDEO &v)
    {
        // An empty element closes itself when the next one begins. A writeEndElement() here would
        // close the surrounding element instead.
        w.writeEmptyElement(QStringLiteral("Video"));
        w.writeAttribute(QStringLiteral("ch"), QString::number(v.ch));
        w.writeAttribute(QStringLiteral("type"), QString::number(v.type));
        w.writeAttribute(QStringLiteral("deviceIndex"), QString::number(v.deviceIndex));
        w.writeAttribute(QStringLiteral("deviceUniqueID"), xmlText(v.deviceUniqueID));
    }

    void map(const FAVORITE_MAP &m)
    {
        w.writeEmptyElement(QStringLiteral("Map"));
        w.writeAttribute(QStringLiteral("index"), QString::number(m.index));
        w.writeAttribute(QStringLiteral("key"), xmlText(m.key));
        w.writeAttribute(QStringLiteral("accessmode"), QString::number(m.accessmode));
        w.writeAttribute(QStringLiteral("viewmode"), QString::number(m.viewmode));
        w.writeAttribute(QStringLiteral("floating"), flag(m.floating));
        w.writeAttribute(QStringLiteral("rect"), rectText(m.rect));
    }

    void panel(const FAVORITE_PANEL &p)
    {
        w.writeStartElement(QStringLiteral("Panel"));
        w.writeAttribute(QStringLiteral("index"), QString::number(p.index));
        w.writeAttribute(QStringLiteral("SelectTabId"), QString::number(p.selectTabId));
        w.writeAttribute(QStringLiteral("Rect"), rectText(p.geometry));
        for (const auto &s : kPanelSwitches)
            w.writeAttribute(QLatin1String(s.name), flag(p.*s.on));
        for (const tagFavoriteTab &t : p.tabs) {
            w.writeStartElement(QStringLiteral("Tab"));
            w.writeAttribute(QStringLiteral("id"), QString::number(t.id));
            w.writeAttribute(QStringLiteral("ViewLayout"), QString::number(t.viewLayout));
            // Narrowed to 32 bits, the range that number() can read back.
            w.writeAttribute(QStringLiteral("page"), QString::number(qint32(t.page)));
            w.writeAttribute(QStringLiteral("EventSpotChannels"), xmlText(t.eventSpotChannels));
            w.writeAttribute(QStringLiteral("nSelectChannel"), QString::number(t.selectChannel));
            w.writeAttribute(QStringLiteral("oldViewLayout"), QString::number(t.oldViewLayout));
            w.writeAttribute(QStringLiteral("bDblClicked"), flag(t.dblClicked));
            for (const FAVORITE_VIDEO &v : t.videos)
                video(v);
            for (const FAVORITE_MAP &m : t.maps)
                map(m);
            w.writeEndElement();
        }
        w.writeEndElement();
    }

    void layout(const FAVORITE_LAYOUT &l)
    {
        w.writeStartElement(QStringLiteral("Layout"));
        w.writeAttribute(QStringLiteral("RowCount"), QString::number(l.rowCount));
        w.writeAttribute(QStringLiteral("ColCount"), QString::number(l.colCount));
        w.writeAttribute(QStringLiteral("Name"), xmlText(l.name));
        w.writeAttribute(QStringLiteral("NumberOfView"), QString::number(l.numberOfView));
        w.writeAttribute(QStringLiteral("ViewLayout"), QString::number(l.viewLayout));
        w.writeAttribute(QStringLiteral("DwellTime"), QString::number(l.dwellTime));
        // QMap iterates by ascending key, so the views come out sorted by their index.
        for (auto it = l.views.cbegin(); it != l.views.cend(); ++it) {
            w.writeEmptyElement(QStringLiteral("View"));
            const QRectF &r = it.value();
            // The separator is a comma and a space, unlike in rectText(), which is why
            // readLayout() trims each part before converting it.
            w.writeAttribute(QStringLiteral("Rect"), QStringLiteral("%1, %2, %3, %4")
                                                         .arg(real(r.x()), real(r.y()),
                                                              real(r.width()), real(r.height())));
            w.writeAttribute(QStringLiteral("Index"), QString::number(it.key()));
        }
        w.writeEndElement();
        // Written next to Layout and not inside it: the reader of a single layout pairs the two by
        // position, so nothing may come between them.
        w.writeStartElement(QStringLiteral("AssignChannel"));
        for (const FAVORITE_VIDEO &v : l.channels)
            video(v);
        w.writeEndElement();
    }

    void step(int index, const FAVORITE_STRUCT &s)
    {
        w.writeStartElement(QStringLiteral("Sequence"));
        w.writeAttribute(QStringLiteral("Index"), QString::number(index));
        w.writeAttribute(QStringLiteral("name"), xmlText(s.favorite_name));
        layout(s.layout);
        w.writeEndElement();
    }

    QString finish()
    {
        // Closes Favorite, then VKFavorite; this relies on the member calls having closed whatever
        // they opened.
        w.writeEndElement();
        w.writeEndElement();
        // The writer starts a formatted document with a line break.
        if (text.startsWith(QLatin1Char('\n')))
            text.remove(0, 1);
        if (!text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        // The declaration is put in front by hand, as writeStartDocument() is never called. It
        // ends with a carriage return alone, and the leading line feed was removed above.
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r") + text;
    }

private:
    // Must stay declared before w: members are initialised in the order of declaration, and w is
    // given the address of this string.
    QString text;
    QXmlStreamWriter w;
};

// Reads through toInt(), so a missing attribute, a text that is no number and a value beyond 32
// bits all give 0.
qint64 number(const QDomElement &e, const char *name)
{
    return qint64(e.attribute(QLatin1String(name)).toInt());
}

// Any whole number other than 0 counts as true; the word "true" does not, because it reads as 0.
bool yes(const QDomElement &e, const char *name)
{
    return e.attribute(QLatin1String(name)).toInt() != 0;
}

// Visits direct children only. The next sibling is looked up after f returns, so f must not take
// the element out of the document.
template <typename F>
void forEachChild(const QDomElement &parent, const char *name, F f)
{
    for (QDomElement e = parent.firstChildElement(QLatin1String(name)); !e.isNull();
         e = e.nextSiblingElement(QLatin1String(name)))
        f(e);
}

FAVORITE_VIDEO readVideo(const QDomElement &e)
{
    FAVORITE_VIDEO v;
    v.ch = number(e, "ch");
    v.type = number(e, "type");
    v.deviceIndex = number(e, "deviceIndex");
    // Empty when the attribute is missing, which makes applyLayoutFavorite() look for the device
    // by its index instead.
    v.deviceUniqueID = e.attribute(QStringLiteral("deviceUniqueID"));
    return v;
}

QList<FAVORITE_VIDEO> readChannels(const QDomElement &assign)
{
    QList<FAVORITE_VIDEO> out;
    forEachChild(assign, "Video", [&](const QDomElement &v) { out.append(readVideo(v)); });
    return out;
}

// The Layout element of a layout favourite; views are rectangles of reals.
void readLayout(const QDomElement &e, FAVORITE_LAYOUT &l)
{
    l.name = e.attribute(QStringLiteral("Name"));
    l.numberOfView = e.attribute(QStringLiteral("NumberOfView")).toULongLong();
    l.rowCount = e.attribute(QStringLiteral("RowCount")).toInt();
    l.colCount = e.attribute(QStringLiteral("ColCount")).toInt();
    l.viewLayout = e.attribute(QStringLiteral("ViewLayout")).toInt();
    l.dwellTime = e.attribute(QStringLiteral("DwellTime")).toInt();
    // Keeps the views of an earlier Layout from mixing with this one when an element holds more
    // than one.
    l.views.clear();
    forEachChild(e, "View", [&](const QDomElement &v) {
        const QStringList parts = v.attribute(QStringLiteral("Rect")).split(QLatin1Char(','));
        // A malformed rectangle drops that view alone; the others are still read.
        if (parts.size() != 4)
            return;
        // A repeated Index replaces the earlier view, and a missing one counts as 0.
        l.views.insert(v.attribute(QStringLiteral("Index")).toInt(),
                       QRectF(parts.at(0).trimmed().toDouble(), parts.at(1).trimmed().toDouble(),
                              parts.at(2).trimmed().toDouble(), parts.at(3).trimmed().toDouble()));
    });
}

// Adds to the list without clearing it. Missing attributes do not leave the struct's defaults in
// place: without SelectTabId the panel gets 0, the first stored tab kind, and not -1.
void readPanels(const QDomElement &favorite, QList<FAVORITE_PANEL> &panels)
{
    forEachChild(favorite, "Panel", [&](const QDomElement &pe) {
        FAVORITE_PANEL p;
        p.index = number(pe, "index");
        p.selectTabId = int(number(pe, "SelectTabId"));
        p.geometry = rectOf(pe.attribute(QStringLiteral("Rect")));
        for (const auto &s : kPanelSwitches)
            p.*s.on = yes(pe, s.name);
        forEachChild(pe, "Tab", [&](const QDomElement &te) {
            tagFavoriteTab t;
            t.id = int(number(te, "id"));
            t.viewLayout = int(number(te, "ViewLayout"));
            t.page = number(te, "page");
            t.eventSpotChannels = te.attribute(QStringLiteral("EventSpotChannels"));
            t.selectChannel = number(te, "nSelectChannel");
            t.oldViewLayout = int(number(te, "oldViewLayout"));
            t.dblClicked = yes(te, "bDblClicked");
            forEachChild(te, "Video", [&](const QDomElement &v) { t.videos.append(readVideo(v)); });
            forEachChild(te, "Map", [&](const QDomElement &me) {
                FAVORITE_MAP m;
                m.index = number(me, "index");
                m.key = me.attribute(QStringLiteral("key"));
                m.accessmode = int(number(me, "accessmode"));
                m.viewmode = int(number(me, "viewmode"));
                m.floating = yes(me, "floating");
                m.rect = rectOf(me.attribute(QStringLiteral("rect")));
                t.maps.append(m);
            });
            p.tabs.append(t);
        });
        panels.append(p);
    });
}

// Takes elements of any name in document order. Text and comments between them are left out, so
// the line breaks of a formatted document do not disturb pairing by position.
QList<QDomElement> childElements(const QDomElement &parent)
{
    QList<QDomElement> out;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        out.append(e);
    return out;
}

} // namespace

// Replaces the locator for all managers, since it is shared and not a member.
void QFavoriteManager::setMainWindowLocator(const std::function<IFavoriteMainWindow *()> &locator)
{
    mainWindowLocator() = locator;
}

QGlobalConfig *QFavoriteManager::hub() const
{
    return m_hub;
}

QString QFavoriteManager::toSessionFavoriteXml(const FAVORITE_STRUCT &favorite) const
{
    Writer w(favorite);
    for (const FAVORITE_PANEL &p : favorite.panels)
        w.panel(p);
    return w.finish();
}

QString QFavoriteManager::toLayoutFavoriteXml(const FAVORITE_STRUCT &favorite) const
{
    Writer w(favorite);
    w.layout(favorite.layout);
    return w.finish();
}

QString QFavoriteManager::toSequenceFavoriteXml(const FAVORITE_STRUCT &sequence) const
{
    // With false the default mark is written as "0" whatever is_default says.
    Writer w(sequence, false);
    int index = 0;
    // Null steps are left out without using up a number, so the written indexes run from 0 without
    // gaps: with three steps and the middle one null, the others get 0 and 1.
    for (const TySpFavoriteInfo &step : sequence.sequence_items)
        if (step)
            w.step(index++, *step);
    return w.finish();
}

FAVORITE_STRUCT QFavoriteManager::fromFavoriteXml(const QString &xml) const
{
    QDomDocument doc;
    // Text that is not well-formed XML gives a default favourite with an empty type and no panels;
    // no error is reported.
    if (!doc.setContent(xml))
        return FAVORITE_STRUCT();
    return fromFavoriteXml(doc);
}

FAVORITE_STRUCT QFavoriteManager::fromFavoriteXml(const QDomDocument &doc) const
{
    FAVORITE_STRUCT f;
    // The root's name is not checked.
    forEachChild(doc.documentElement(), "Favorite", [&](const QDomElement &fe) {
        // With several Favorite elements the later one overwrites these fields, while panels from
        // all of them add up.
        f.login_id = fe.attribute(QStringLiteral("loginID"));
        f.login_password = DecryptText(fe.attribute(QStringLiteral("loginPW")));
        f.favorite_name = fe.attribute(QStringLiteral("name"));
        f.is_default = yes(fe, "default");
        f.type = fe.attribute(QStringLiteral("type"));
        if (f.type == QLatin1String("Live_Layout")) {
            const QList<QDomElement> children = childElements(fe);
            // Children are taken two at a time, a Layout and the AssignChannel after it. A part
            // that is missing or has another name leaves its half of the item at the defaults, and
            // an extra element shifts every pair after it.
            for (int i = 0; i < children.size(); i += 2) {
                FAVORITE_LAYOUT item;
                if (children.at(i).tagName() == QLatin1String("Layout"))
                    readLayout(children.at(i), item);
                if (i + 1 < children.size()
                    && children.at(i + 1).tagName() == QLatin1String("AssignChannel"))
                    item.channels = readChannels(children.at(i + 1));
                f.layout = item;  // the last pair wins
            }
        } else if (f.type == QLatin1String("Live_Layout_Seq")) {
            forEachChild(fe, "Sequence", [&](const QDomElement &se) {
                TySpFavoriteInfo step(new FAVORITE_STRUCT);
                // A fresh key is made on each parse, so reading the same document twice gives
                // steps with different keys.
                step->favorite_key = QUuid::createUuid().toString();
                // Sequence elements carry no login of their own, so each step takes over that of
                // the whole favourite.
                step->login_id = f.login_id;
                step->login_password = f.login_password;
                step->favorite_name = se.attribute(QStringLiteral("name"));
                step->type = QStringLiteral("Live_Layout_Seq_Child");
                forEachChild(se, "Layout", [&](const QDomElement &le) {
                    readLayout(le, step->layout);
                    // The layout's name replaces the one read from the Sequence element, even if
                    // it is empty.
                    step->favorite_name = step->layout.name;
                });
                forEachChild(se, "AssignChannel", [&](const QDomElement &ae) {
                    step->layout.channels = readChannels(ae);
                });
                // Two steps with the same Index leave only the later one, and a missing Index
                // counts as 0.
                f.sequence_items.insert(se.attribute(QStringLiteral("Index")).toInt(), step);
            });
        } else if (f.type != QLatin1String("Live_Channel_Seq")) {
            // Any other type, an empty one included, is read as a session. Only Live_Channel_Seq
            // is left with its header fields and no content.
            readPanels(fe, f.panels);
        }
    });
    return f;
}

// The panel numbering has gaps that the stored one lacks: 0 to 3 stay, 4 to 7 become 5 to 8, 8 to
// 12 become 10 to 14, 13 becomes 15 and 14 becomes 17. So stored kind 9 opens panel kind 11.
// Everything else gives -1, meaning that no tab can be opened.
int QFavoriteManager::panelKindOf(int storedKind)
{
    if (storedKind >= 0 && storedKind <= 3)
        return storedKind;
    if (storedKind >= 4 && storedKind <= 7)
        return storedKind + 1;
    if (storedKind >= 8 && storedKind <= 12)
        return storedKind + 2;
    if (storedKind == 13)
        return 15;
    if (storedKind == 14)
        return 17;
    return -1;
}

// Inverts panelKindOf() by trying every stored kind, so the ranges are kept in one place. A kind
// without a stored number, such as 4, 9 or 16, gives 15, which panelKindOf() turns into -1; such a
// tab is written but not reopened.
int QFavoriteManager::storedKindOf(int panelKind)
{
    for (int stored = 0; stored <= 14; ++stored)
        if (panelKindOf(stored) == panelKind)
            return stored;
    return 15;
}

bool QFavoriteManager::isTabAllowed(int storedKind, quint64 rights)
{
    // Full rights pass for any number, even one that stands for no tab, so the caller also checks
    // panelKindOf().
    if (rights == Rights::kAll)
        return true;
    quint64 needed;
    if (storedKind >= 0 && storedKind <= 3)
        needed = Rights::kLive;
    else if (storedKind == 4 || storedKind == 5)
        needed = Rights::kPlayback;
    else if (storedKind == 6)
        needed = Rights::kStatus;
    else if (storedKind == 7)
        needed = Rights::kLog;
    else if (storedKind >= 8 && storedKind <= 12)
        needed = Rights::kMap;
    else if (storedKind == 13)
        needed = Rights::kEvent;
    else
        needed = Rights::kAll;  // any of the thirteen bits
    // One common bit is enough; the user need not hold all the bits of the mask.
    return (rights & needed) != 0;
}

FAVORITE_PANEL QFavoriteManager::makeFavoriteTab(const IFavoriteMainPanel &panel) const
{
    FAVORITE_PANEL p;
    p.index = panel.panelNumber();
    // Without a current tab selectTabId keeps its default, and no tab is selected when the session
    // is restored.
    if (const IFavoriteDisplayPanel *current = panel.currentDisplayPanel())
        p.selectTabId = storedKindOf(current->getPanelKind());
    p.geometry = panel.geometry();
    const IFavoriteMainPanel::WindowMode mode = panel.windowMode();
    // All three flags come from one mode, so at most one of them is set, and none for a normal
    // window.
    p.isFullScreen = mode == IFavoriteMainPanel::FullScreen;
    p.isMaximized = mode == IFavoriteMainPanel::Maximized;
    p.isMinimized = mode == IFavoriteMainPanel::Minimized;
    p.isShowSideMenu = panel.isSideMenuShown();
    p.isOpenDevice = panel.isSectionOpen(IFavoriteMainPanel::Devices);
    p.isOpenGroup = panel.isSectionOpen(IFavoriteMainPanel::Groups);
    p.isOpenFavorite = panel.isSectionOpen(IFavoriteMainPanel::Favorites);
    p.isOpenEvent = panel.isSectionOpen(IFavoriteMainPanel::Events);
    p.isOpenMap = panel.isSectionOpen(IFavoriteMainPanel::Maps);
    for (const IFavoriteDisplayPanel *display : panel.displayPanels()) {
        tagFavoriteTab t;
        // Every tab is recorded whatever the user's rights; they are checked only when the session
        // is applied.
        t.id = storedKindOf(display->getPanelKind());
        t.viewLayout = display->viewLayout();
        t.page = display->currentPage();
        t.selectChannel = display->selectedChannel();
        t.eventSpotChannels = display->eventSpotChannels();
        t.dblClicked = display->isDoubleClicked();
        t.videos = display->occupiedViews();
        t.maps = display->openMapWindows();
        p.tabs.append(t);
    }
    return p;
}

void QFavoriteManager::applySessionFavorite(const FAVORITE_STRUCT &favorite,
                                            IFavoriteMainWindow *mainWindow)
{
    // The locator is asked only when the caller passes no window, and it may return null as well.
    if (!mainWindow && mainWindowLocator())
        mainWindow = mainWindowLocator()();
    if (!mainWindow)
        return;
    // The window stays hidden while its panels are rebuilt, so every way out from here on has to
    // show it again.
    mainWindow->hide();

    QGlobalConfig *config = hub();
    const QString userId = config->getLoginUserId();
    const TySpUserInfo user = userId.isEmpty() ? TySpUserInfo() : config->getUserInfo(userId);
    // Without a known user there are no rights to judge by, so the window comes back with its
    // panels untouched.
    if (!user) {
        mainWindow->show();
        return;
    }
    // Tabs are judged by the rights the user was given, without the ones
    // every look-up adds.
    const quint64 rights = config->getStoredAuthority(userId);

    // Numbers are gathered before anything is deleted, so no pointer to a deleted panel is used
    // afterwards. Panel 0 is the main window's own; it is emptied below and never deleted.
    QList<int> numbers;
    IFavoriteMainPanel *own = nullptr;
    for (IFavoriteMainPanel *panel : mainWindow->getMainPanels()) {
        if (panel->panelNumber() != 0)
            numbers.append(panel->panelNumber());
        else
            own = panel;
    }
    // From the highest, so that renumbering does not move the ones to come.
    std::sort(numbers.begin(), numbers.end(), std::greater<int>());
    for (int number : qAsConst(numbers))
        mainWindow->deleteMainPanel(number);
    if (own)
        own->removeAllTabs();

    for (const FAVORITE_PANEL &record : favorite.panels) {
        QList<tagFavoriteTab> allowed;
        for (const tagFavoriteTab &tab : record.tabs)
            if (isTabAllowed(tab.id, rights) && panelKindOf(tab.id) >= 0)
                allowed.append(tab);
        // A panel left without a permitted tab is not opened at all. For index 0 this means that
        // the main window's own panel stays empty.
        if (allowed.isEmpty())
            continue;
        // Only index 0 is matched to an existing panel. Any other record opens a new one, in the
        // order of the list, and its stored index is not passed on.
        IFavoriteMainPanel *panel = record.index == 0 ? own : mainWindow->openMainPanel();
        if (!panel)
            continue;
        for (const tagFavoriteTab &tab : qAsConst(allowed)) {
            IFavoriteDisplayPanel *display = panel->addDisplayTab(panelKindOf(tab.id));
            // The work may run after this loop has ended, so tab is captured by value. The manager
            // and the display are captured as pointers and must still exist when it runs.
            if (display)
                display->runWhenBuilt([this, tab, display] { applyLayoutFavorite(tab, display); });
        }
        // Passes over a stored selection that matches no panel kind, such as the default -1 or 15.
        if (panelKindOf(record.selectTabId) >= 0)
            panel->selectTabOfKind(panelKindOf(record.selectTabId));
        panel->setSideMenuShown(record.isShowSideMenu);
        panel->setSectionOpen(IFavoriteMainPanel::Devices, record.isOpenDevice);
        panel->setSectionOpen(IFavoriteMainPanel::Groups, record.isOpenGroup);
        panel->setSectionOpen(IFavoriteMainPanel::Favorites, record.isOpenFavorite);
        panel->setSectionOpen(IFavoriteMainPanel::Events, record.isOpenEvent);
        panel->setSectionOpen(IFavoriteMainPanel::Maps, record.isOpenMap);

        // A document can have several flags set; minimized goes before maximized, and maximized
        // before full screen. With IsMaximized and IsFullScreen both "1" the panel opens
        // maximized.
        const IFavoriteMainPanel::WindowMode wanted =
            record.isMinimized  ? IFavoriteMainPanel::Minimized
            : record.isMaximized ? IFavoriteMainPanel::Maximized
            : record.isFullScreen ? IFavoriteMainPanel::FullScreen
                                    : IFavoriteMainPanel::Normal;
        if (wanted != IFavoriteMainPanel::Normal && panel->windowMode() != wanted)
            panel->setWindowMode(wanted);
        panel->setGeometryAndRaise(record.geometry);
    }
    mainWindow->show();
}

bool QFavoriteManager::applyLayoutFavorite(const tagFavoriteTab &tab, IFavoriteDisplayPanel *panel)
{
    // Only the stored kinds 0 to 3, those that isTabAllowed() ties to kLive, have channels to
    // restore. For the rest the panel is left untouched and the result is false.
    if (!panel || tab.id < 0 || tab.id > 3)
        return false;
    QGlobalConfig *config = hub();
    panel->setViewLayout(tab.viewLayout);
    const QString userId = config->getLoginUserId();
    for (const FAVORITE_VIDEO &video : tab.videos) {
        // The unique key is preferred; the index serves only records that have none. A key that
        // finds no device is not tried again by index.
        const TySpDeviceInfo device = video.deviceUniqueID.isEmpty()
            ? config->getDeviceInfoByIndex(int(video.deviceIndex))
            : config->getDeviceInfoByUniqueKey(video.deviceUniqueID);
        if (!device) {
            qCDebug(lcConfig) << "favorite device not exist";
            continue;
        }
        // The right to the tab does not include the right to each device, so this is asked for
        // every channel, and a refused one is passed over silently.
        if (!config->isDeviceAllowed(userId, device->GetUuid()))
            continue;
        panel->connectChannel(device, int(video.ch));
    }
    panel->setCurrentPage(int(tab.page));
    panel->setSelectedChannel(tab.selectChannel);
    panel->setEventSpotChannels(tab.eventSpotChannels);
    panel->setDoubleClicked(tab.dblClicked);
    // True says that the tab was of a fitting kind, even if every one of its channels was skipped.
    return true;
}
