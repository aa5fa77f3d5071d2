// The base of every setup page: the skin colours it paints with and the
// operations through which its owning dialog hands it the working copy, the
// record being edited and activation changes, and collects its changes.
#pragma once

#include <database/records.h>

#include <QColor>
#include <QDialog>
#include <QList>
#include <QPen>
#include <QString>

#include <deque>

class QGlobalConfig;
struct SetupContext;

namespace GUI_SKIN {
class CSkinEntry;
}

class QMenuDialog : public QDialog
{
    Q_OBJECT

public:
    // A widget the page registers with its id; the page deletes it.
    struct OwnedWidget {
        QWidget *widget = nullptr;
        int id = 0;
    };

    QMenuDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~QMenuDialog() override;

    void applySkin();
    // Shows or hides the page; true when that changed the kept state.
    bool setPageVisible(bool visible);
    bool pageShown() const { return m_pageShown; }

    void addOwnedWidget(QWidget *widget, int id) { m_ownedWidgets.push_back(new OwnedWidget{widget, id}); }

    GUI_SKIN::CSkinEntry *skin() const { return m_skin; }
    SetupContext *setupContext() const { return m_context; }
    QColor backgroundColor() const { return m_backgroundColor; }
    QPen borderPen() const { return m_borderPen; }
    QFont *pageFont() const { return m_pageFont; }
    int editMode() const { return m_editMode; }
    void setEditMode(int mode) { m_editMode = mode; }
    // The message of the last refused saveData.
    QString text() const { return m_text; }

    virtual void checkClicked(int selectRow, bool bCheck);
    virtual void setActive(bool active);
    virtual bool reservedCheckA();
    virtual bool reservedCheckB();
    virtual int reservedCount();
    // 0 when the page had nothing to apply.
    virtual int applyChanges(QGlobalConfig *config, int flag);
    // 0 saved, negative refused.
    virtual int saveData();
    virtual int setUserGroupInfo(int mode, QList<TySpDeviceInfo> *devices,
                                 QList<TySpDeviceGroupInfo> *deviceGroups,
                                 QList<TySpFavoriteInfo> *favorites,
                                 QList<TySpUserGroupInfo> *userGroups, TySpUserGroupInfo group);
    virtual int setUserInfo(int mode, QList<TySpDeviceInfo> *devices,
                            QList<TySpDeviceGroupInfo> *deviceGroups,
                            QList<TySpFavoriteInfo> *favorites,
                            QList<TySpUserGroupInfo> *userGroups, QList<TySpUserInfo> *users,
                            TySpUserGroupInfo group, TySpUserInfo user);
    virtual int setConfig(QGlobalConfig *config);
    virtual int changeGroup(TySpUserGroupInfo group);
    virtual void reservedNotify(int value);
    virtual void reservedHookA();
    virtual void reservedHookB();

signals:
    void signalChangeGroup(QString sGroupGuid);
    void signalChangePermissionLevel(int nPermissionLevel);

public slots:
    void slotCheckClicked(int selectRow, bool bCheck);
    // Escape inside a page closes nothing.
    void reject() override;

protected:
    // A bar of the registered widgets in their order, 8 pixels apart but
    // after the one of lastId; after the one of searchAfterId a wide gap, the
    // search box and a stretch. On a narrow page the bar is cut at the right
    // rather than keep the setup window wider than the screen.
    QWidget *ownedWidgetBar(int lastId, int searchAfterId, QWidget *search);
    // A register page: bar at the top over the group tree with the list 8
    // pixels to its right, the two bottomMargin above the page's foot.
    void layOutRegisterPage(QWidget *bar, QWidget *groups, QWidget *list, int bottomMargin, int stretch);

    bool m_pageShown = false;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    SetupContext *m_context = nullptr;
    std::deque<OwnedWidget *> m_ownedWidgets;
    QColor m_backgroundColor;
    QPen m_borderPen;
    QFont *m_pageFont = nullptr;
    int m_editMode = 0;
    QString m_text;
};
