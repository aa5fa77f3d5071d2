// The device status table: one row per device with its channels as child
// rows, in the columns model, name, address, MAC address, bit rate, frame
// rate, resolution, codec, recording and firmware version. It empties itself
// when the user logs out and, in full-screen mode, offers "Close Fullscreen"
// as its only context-menu entry.
#pragma once

#include <devices/deviceinfo.h>

#include <QColor>
#include <QList>
#include <QPen>
#include <QStandardItemModel>
#include <QStringList>
#include <QTreeView>

class QAction;
class QVkMenu;
namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class CSkinHolder;
}

class QDeviceTreeView : public QTreeView
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 33;
    static constexpr int kRecordColumn = 3;
    static constexpr int kRecordRole = 266;

    // context: the panel's skin container.
    QDeviceTreeView(QWidget *parent, bool modelFlag, UI::CSkinHolder *context);
    ~QDeviceTreeView() override;

    static QStringList columnTitles();
    static QList<int> columnWeights();

    // Adds the device's row, or rewrites the row it already has.
    void addDevice(const TySpDeviceInfo &device, int status);
    // Adds the channel's row under its device's row; without one, the
    // channel gets a top-level row of its own.
    void addChannel(const TySpDeviceInfo &device, const TySpDeviceInfo &channel);
    void clearDevices();
    bool containsDevice(const TySpDeviceInfo &device) const;
    int currentRowCount() const { return m_model->rowCount(); }
    QStandardItemModel *currentModel() const { return m_model; }

    // The table as CSV lines: the titles of all columns, then every device
    // row followed by its channel rows; every field ends with "," and every
    // line with "\n".
    QStringList getCsvLines() const;

    void setFullScreenMode(bool on) { m_fullScreenMode = on; }
    bool fullScreenMode() const { return m_fullScreenMode; }
    // What the context menu offers now.
    QList<QAction *> contextMenuActions() const;

signals:
    void signalPopupMenu(int);
    void signalCloseFullScreen();

public slots:
    // Logging out empties the table.
    void slotChangeLoginStatus(bool loggedIn);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QStandardItem *findRecordItem(const TySpDeviceInfo &device) const;
    QList<QStandardItem *> buildRow() const;
    void writeRow(QStandardItem *parent, int row, const TySpDeviceInfo &device, bool channel,
                  bool updated);
    void fitColumns();

    UI::CSkinHolder *m_context;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QStandardItemModel *m_model;
    QPen m_gridPen;
    QColor m_backgroundColour;
    int m_fittedWidth = 0;
    bool m_modelFlag;
    QVkMenu *m_contextMenu;
    QAction *m_closeFullScreenAction;
    bool m_fullScreenMode = false;
};
