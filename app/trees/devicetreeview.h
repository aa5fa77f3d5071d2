// The device status tree of the status panel: every device the user may
// see, with its channels beneath, in the columns model, name, address, MAC
// address, bit rate, frame rate, resolution, codec, recording state and
// firmware. It keeps several row models under string keys (the panel uses
// "dummy_model") and shows one through a filter proxy, paints its own
// ground, grid and border, sizes its columns by fixed weights, empties
// itself at logout and, in full-screen mode, offers "Close Fullscreen" as
// its only context-menu entry.
#pragma once

#include "devicetreelistmodel.h"

#include <devices/deviceinfo.h>
#include <widgets/kitquietview.h>

#include <QColor>
#include <QList>
#include <QMap>
#include <QPen>
#include <QStringList>
#include <QTreeView>

class IHubUsers;
class QAction;
class QCommonTreeHeaderView;
class QDeviceTreeItemDelegate;
class QVkMenu;
namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class CSkinHolder;
class QVkScrollBar;
}

class QDeviceTreeView : public UI::KitQuietView<QTreeView>
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 33;
    static constexpr int kRecordColumn = QDeviceTreeListModel::kRecordColumn;
    static constexpr int kRecordRole = QDeviceTreeListModel::kRecordRole;
    static constexpr const char *kDummyModel = "dummy_model";

    // context: the panel's skin container; modelFlag goes to every model;
    // a log-out in users empties the models (none: the rows stay).
    QDeviceTreeView(QWidget *parent, bool modelFlag, UI::CSkinHolder *context, IHubUsers *users);
    ~QDeviceTreeView() override;

    static QStringList columnTitles();
    static QList<int> columnWeights();

    // Models under keys. addModel: false when the key is taken.
    bool addModel(const QString &key, bool isDefault);
    bool setCurrentModel(const QString &key);
    QDeviceTreeListModel *getModel(const QString &key) const { return m_models.value(key); }
    bool hasModel(const QString &key) const { return m_models.contains(key); }
    // The entry after it (else before it) takes the place of a removed
    // current model; a removed default model leaves none.
    void removeModel(const QString &key);

    // Rows of the current model.
    // Adds the device's row, or rewrites the row it already has.
    void addDevice(const TySpDeviceInfo &device, int status);
    // Adds the channel's row under its device's row; without one, the
    // channel gets a top-level row of its own.
    void addChannel(const TySpDeviceInfo &device, const TySpDeviceInfo &channel);
    bool updateDevice(const TySpDeviceInfo &device);
    bool updateDeviceStatus(const TySpDeviceInfo &device, quint8 status);
    void updateDeviceInAll(const TySpDeviceInfo &device);
    void updateDeviceStatusInAll(const TySpDeviceInfo &device, quint8 status);
    // True for any device while there is no current model.
    bool containsDevice(const TySpDeviceInfo &device) const;
    bool containsDeviceIn(const QString &key, const TySpDeviceInfo &device) const;
    bool containsDeviceInAny(const TySpDeviceInfo &device) const;
    int countDevice(const QString &key, const TySpDeviceInfo &device) const;
    int countDeviceInAll(const TySpDeviceInfo &device) const;
    void removeDevice(const TySpDeviceInfo &device);
    void removeIndex(const QModelIndex &sourceIndex);
    void removeCurrentRow();
    void clearDevices();

    // The table as CSV lines: the titles of all columns, then every device
    // row followed by its channel rows; every field ends with "," and every
    // line with "\n"; a field that holds a comma, quote or line break is
    // quoted.
    QStringList getCsvLines() const;
    bool getDeviceList(const QString &key, QList<TySpDeviceInfo> &out) const;
    void getDeviceMap(QMap<int, TySpDeviceInfo> &out) const;
    // Numbers the default model's devices and channels from 1 and rebuilds
    // the recorders' channel lists from their rows.
    bool collectDevices(QList<TySpDeviceInfo> &out) const;
    // Selected top-level device rows, column 0 of the current model.
    QModelIndexList getSelectedIndexes() const;
    int getSelectedValue() const;
    // The plain record of column 3 of the index's row; a zeroed one when
    // the row holds none.
    DEVICE_INFO_T getDeviceRecord(const QModelIndex &index) const;

    // Records of discovery: the model lists none of them, so adding
    // changes no rows; the set variants act on the current model.
    void addDiscoveredDevice(int row, QDeviceInfo *device);
    void addDeviceRecord(const DEVICE_INFO_T &record);
    bool setDiscoveredDevice(QDeviceInfo *device);
    bool setDeviceRecord(const DEVICE_INFO_T &record);
    static int indexDepth(const QAbstractItemModel *model, const QModelIndex &index);

    QDeviceTreeListModel *currentModel() const { return m_currentModel; }
    QDeviceTreeListModel *defaultModel() const { return m_defaultModel; }
    QString currentKey() const;
    int currentRowCount() const;
    void setBackgroundColour(const QColor &colour) { m_backgroundColour = colour; }
    QDeviceTreeItemProxyModel *proxy() const { return m_proxy; }
    QCommonTreeHeaderView *treeHeader() const { return m_header; }
    QDeviceTreeItemDelegate *deviceDelegate() const { return m_delegate; }

    void setFullScreenMode(bool on) { m_fullScreenMode = on; }
    bool fullScreenMode() const { return m_fullScreenMode; }
    // What the context menu offers now.
    QList<QAction *> contextMenuActions() const;

signals:
    void signalPopupMenu(int);
    void signalCloseFullScreen();

public slots:
    void slotExpanded(const QModelIndex &index);
    void slotCollapsed(const QModelIndex &index);
    void slotPopupMenu(int n);
    void slotSelectAllCheckBox(bool on);
    void slotDoubleClicked(const QModelIndex &index);
    void slotExpandIndex(const QModelIndex &sourceIndex, bool expand);
    // A case-insensitive regular expression; an invalid one matches nothing.
    void slotKeyboardSearch(const QString &text);
    // Logging out empties every model.
    void slotChangeLoginStatus(bool loggedIn);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void initUi();
    void skinScrollBars();
    void fitColumns();

    QDeviceTreeListModel *m_currentModel = nullptr;
    QDeviceTreeListModel *m_defaultModel = nullptr;
    int m_rowHeight = kRowHeight;
    QPen m_gridPen;
    UI::CSkinHolder *m_context;
    IHubUsers *const m_users;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    UI::QVkScrollBar *m_verticalBar = nullptr;
    UI::QVkScrollBar *m_horizontalBar = nullptr;
    int m_fittedWidth = 0;
    QColor m_backgroundColour;
    bool m_modelFlag;
    QDeviceTreeItemProxyModel *m_proxy = nullptr;
    QMap<QString, QDeviceTreeListModel *> m_models;
    QCommonTreeHeaderView *m_header = nullptr;
    QDeviceTreeItemDelegate *m_delegate = nullptr;
    QVkMenu *m_contextMenu = nullptr;
    QAction *m_closeFullScreenAction = nullptr;
    bool m_fullScreenMode = false;
};
