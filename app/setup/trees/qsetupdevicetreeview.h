// The checkable tree of registered devices in the setup window: device rows
// with their channel, monitor and stream rows, a column per attribute in the
// Devices page's mode, one model per device group shown through a filtering
// proxy, and a context menu of device commands that acts on the checked
// devices, or on the selected ones when none is checked. GUI thread only.
#pragma once

#include <devices/deviceinfo.h>

#include <QColor>
#include <QMap>
#include <QModelIndexList>
#include <QPen>
#include <QStringList>
#include <QTreeView>

#include <widgets/kitquietview.h>

class OvContainer;
class QAction;
class QCmnSetupTreeHeaderView;
class QSetupDeviceTreeItemDelegate;
class QSetupDeviceTreeListModel;
class QSetupDeviceTreeListProxyModel;
class QVkContextMenu;

namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {
class QVkScrollBar;
}

class QSetupDeviceTreeView : public UI::KitQuietView<QTreeView>
{
    Q_OBJECT

public:
    // Data codes of the context menu's entries, as signalPopupMenu gives them.
    enum MenuCode {
        kMenuModifyDevice = 0,
        kMenuDeleteDevice = 1,
        kMenuCheckDevice = 2,
        kMenuQuickView = 6,
        kMenuFwUpgrade = 7,
        kMenuOpenWebPage = 9,
        kMenuReset = 11,
        kMenuRestart = 12,
        kMenuDefault = 13,
    };
    static constexpr int kRowHeight = 33;

    QSetupDeviceTreeView(QWidget *parent, int mode, OvContainer *container);
    ~QSetupDeviceTreeView() override;

    // Model registry, in name order.
    bool addModel(const QString &name, bool main);
    bool setCurrentModel(const QString &name);
    QSetupDeviceTreeListModel *findModel(const QString &name) const;
    QSetupDeviceTreeListModel *getModel() const { return m_currentModel; }
    QSetupDeviceTreeListModel *getMainModel() const { return m_mainModel; }
    bool removeModel(const QString &name);
    QStringList modelNames() const { return m_models.keys(); }
    // Between these the proxy and the header stay off the models, so a load
    // of many rows and models is not relayed row by row; the last model added
    // and the current one are taken on at the end.
    void beginLoad();
    void endLoad();

    // Rows of the current model; the Main ones go to the main model.
    void addDevice(const TySpDeviceInfo &device, int status);
    void addDeviceItem(const TySpDeviceInfo &parent, const TySpDeviceInfo &channel);
    void addStream(const TySpDeviceInfo &device, const DEVICE_STREAM_ENTRY &entry);
    void addMainDevice(const TySpDeviceInfo &device, int status);
    void addMainDeviceItem(const TySpDeviceInfo &parent, const TySpDeviceInfo &channel);
    void addMainStream(const TySpDeviceInfo &device, const DEVICE_STREAM_ENTRY &entry);
    bool isExistDevice(const TySpDeviceInfo &device) const;
    bool updateDevice(const TySpDeviceInfo &device);
    bool updateDeviceAll(const TySpDeviceInfo &device);
    bool setDeviceStatusAll(const TySpDeviceInfo &device, int status);
    bool setDeviceProblemAll(const TySpDeviceInfo &device, const QString &reason);
    void removeDevice(const TySpDeviceInfo &device);
    void removeDeviceAll(const TySpDeviceInfo &device);
    void clear();

    // The device of the index's row, of the view's proxy or of a model.
    TySpDeviceInfo getDevice(const QModelIndex &index) const;
    // Checked rows win; without any, the selected rows when useSelection.
    QModelIndexList getCheckedDevices(bool includeChildren, bool useSelection) const;
    TySpDeviceInfo getCurrentDevice() const;
    // The main model's devices, each recorder's channels right after it.
    bool getDeviceList(QList<TySpDeviceInfo> &out) const;
    bool getModelDeviceList(const QString &name, QList<TySpDeviceInfo> &out) const;
    void resizeColumns();

    int mode() const { return m_mode; }
    QCmnSetupTreeHeaderView *treeHeader() const { return m_header; }
    QSetupDeviceTreeListProxyModel *proxyModel() const { return m_proxy; }
    QSetupDeviceTreeItemDelegate *rowPainter() const { return m_delegate; }
    // Null in the modes without a menu.
    QVkContextMenu *contextMenu() const { return m_menu; }
    QColor backgroundColor() const { return m_backgroundColor; }
    QPen gridPen() const { return m_gridPen; }

signals:
    void signalPopupMenu(int menuType);
    void selectionHasChanged(bool onlyDeselected);

public slots:
    void slotExpanded(const QModelIndex &index);
    void slotCollapsed(const QModelIndex &index);
    void slotDoubleClicked(const QModelIndex &index);
    void slotClicked(const QModelIndex &index);
    void slotPopupMenu(int menuType);
    void slotSelectAllCheckBox(bool checked);
    void slotExpandIndex(const QModelIndex &sourceIndex, bool expand);
    void slotKeyboardSearch(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void initView();
    void buildMenu();
    void translateMenu();
    // Modes 0, 1 and any above 6.
    bool isTableMode() const { return m_mode <= 1 || m_mode > 6; }
    bool hasCheckBoxes() const { return m_mode < 3 || m_mode > 6; }
    int deviceColumn() const;

    QSetupDeviceTreeListModel *m_currentModel = nullptr;
    QSetupDeviceTreeListModel *m_mainModel = nullptr;
    QVkContextMenu *m_menu = nullptr;
    QVkContextMenu *m_maintenanceMenu = nullptr;
    QAction *m_quickView = nullptr;
    QAction *m_modifyDevice = nullptr;
    QAction *m_openWebPage = nullptr;
    QAction *m_fwUpgrade = nullptr;
    QAction *m_actions[7] = {};
    int m_rowHeight = kRowHeight;
    QPen m_gridPen;
    OvContainer *m_container;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    UI::QVkScrollBar *m_verticalBar = nullptr;
    UI::QVkScrollBar *m_horizontalBar = nullptr;
    int m_lastWidth = -1;
    QColor m_backgroundColor;
    quint8 m_mode;
    QSetupDeviceTreeListProxyModel *m_proxy = nullptr;
    QMap<QString, QSetupDeviceTreeListModel *> m_models;
    QCmnSetupTreeHeaderView *m_header = nullptr;
    QSetupDeviceTreeItemDelegate *m_delegate = nullptr;
    QStringList m_titles;
    bool m_severalDevices = false;
    bool m_loading = false;
    QSetupDeviceTreeListModel *m_headerModel = nullptr;
};
