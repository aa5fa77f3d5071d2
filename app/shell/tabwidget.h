// The tab area of a main panel: one display panel per tab, made by kind
// within the program-wide limits (counted over every main panel), each tab
// with its close button, a right-click menu to add and close displays, and
// tabs moved within the bar, out to other main panels and back.
#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QRect>
#include <QTabWidget>

#include <functional>

class MainFrame_callback;
class OvContainer;
class QMenu;
class QSignalMapper;
class TabBar;

#include <panels/disppanel.h>

namespace ORVALITEV2 {
class MainPanel;
} // namespace ORVALITEV2

using DispList = QList<ORVALITEV2::DispPanel *>;
Q_DECLARE_METATYPE(DispList)

class TabWidget : public QTabWidget
{
    Q_OBJECT

public:
    // Panel kinds; the requests ask for the first free kind of a group and
    // are never stored.
    enum Kind {
        KindLiveRequest = -2, KindNone = -1, KindLive1 = 0, KindLive4 = 3,
        KindPlaybackRequest = 4, KindPlayback1 = 5, KindPlayback2 = 6, KindStatus = 7,
        KindLog = 8, KindMapRequest = 9, KindMap1 = 10, KindMap5 = 14, KindEvent = 15,
        KindDecoderRequest = 16, KindDecoder = 17,
    };
    enum Action {
        ActCloseDisplay = 0, ActAddLive, ActAddPlayback, ActAddStatus, ActAddLog, ActAddMap,
        ActAddEvent, ActAddDecoder, ActionCount,
    };

    // embedded: the tab widget of the main window's own main panel.
    TabWidget(QWidget *parent, OvContainer *container, MainFrame_callback *frameCallback,
              bool embedded);
    ~TabWidget() override;

    // A new panel of the kind, or null (over a limit: after its message). No tab.
    ORVALITEV2::DispPanel *createDispPanel(int kind);
    ORVALITEV2::DispPanel *addDispPanel(int kind);
    // Takes an existing panel in (from another tab widget, or this one when
    // a tab moves), at the tab under the cursor or last.
    ORVALITEV2::DispPanel *insertDispPanel(ORVALITEV2::DispPanel *panel);
    void closeAllDispPanels();
    ORVALITEV2::DispPanel *currentDispPanel() const;
    ORVALITEV2::DispPanel *dispPanelAt(int index) const;
    DispList getDispPanelList() const;
    int indexOfKind(int kind) const;
    // local: this widget's tabs; else every main panel's, through the main window.
    int countDispPanels(int kind, bool local) const;
    void setMainPanel(ORVALITEV2::MainPanel *panel);
    ORVALITEV2::MainPanel *getMainPanel() const;
    void setFullScreenMode(bool on);
    void setTabBarHidden(bool hidden);

    TabBar *displayTabBar() const { return m_tabBar; }
    QMenu *contextMenu() const { return m_menu; }
    QAction *action(Action which) const { return m_actions[which]; }
    bool isEmbedded() const { return m_embedded; }

    // Whether a panel of kind counts for a request or kind (the counting rule).
    static bool isCountedKind(int requested, int kind);
    // The right (a Rights bit) a display of that kind needs; 0 for none.
    static quint64 rightNeededFor(int kind);
    // The limit messages show through this when set (tests); otherwise in
    // a modal message box.
    static void setMessageFunction(std::function<void(const QString &)> show);

signals:
    void tabAttachRequested(int index, ORVALITEV2::DispPanel *p);
    void tabAttachAllRequested(DispList list);
    void signalFirstTabName(QString name);

public slots:
    void slotCurrentChanged(int index);
    void slotTabDetachRequested(int index);
    void slotTabDetachAllRequested();
    void slotTabCloseRequested(QWidget *button);
    void slotTabCloseRequestedidx(int index);
    void slotClosedDisplay();

private slots:
    void slotActCloseDisplay();
    void slotActAddDisplay();
    void slotActAddPalyback();
    void slotActAddStatus();
    void slotActAddLog();
    void slotActAddMap();
    void slotActAddEvent();
    void slotActAddDecoderControl();
    void slotMoveTabPanel(int idx);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeCloseButton();
    void removeTabAt(int index);
    void afterCloseLeavesOne();
    void renumber();
    void showMessage(const QString &text) const;

    mutable QMutex m_mutex;
    ORVALITEV2::MainPanel *m_mainPanel = nullptr;
    QMenu *m_menu = nullptr;
    QSignalMapper *m_closeMapper = nullptr;
    OvContainer *m_container;
    MainFrame_callback *m_frameCallback;
    bool m_embedded;
    QColor m_background;
    QRect m_paintRect;
    QAction *m_actions[ActionCount] = {};
    TabBar *m_tabBar = nullptr;
};
