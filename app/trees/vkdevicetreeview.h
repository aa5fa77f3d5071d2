// The tree of the side panel's "Devices" section: every registered device
// the user may see (not decoders), recorders with their channels. It emits
// the connect and disconnect requests the live panels follow, selects a
// device's row for the display panels and hosts Smart Discovery: the
// section's button starts a run with a typed login, a placeholder row
// animates while found devices appear, identified devices are registered
// with their channels and connected, the rest go through the login wizard.
#pragma once

#include "devicerowtreeview.h"

#include <QList>
#include <QPointer>
#include <QReadWriteLock>
#include <skin/skinids.h>

class QEasyInstall;
class QStandardItem;

namespace UI {

class QAnimateImage;
class QEasyInstallLogin;

class VkDeviceTreeView : public VkDeviceRowTreeView
{
    Q_OBJECT

public:
    static constexpr int kLogDiscoveryStart = 25;
    static constexpr int kLogDiscoveryStop = 26;

    // takesDiscovery: true only for the tree of the main panel with UID 0,
    // which alone takes Smart Discovery's results.
    VkDeviceTreeView(QWidget *parent, OvContainer *container, bool takesDiscovery, IHubDevices *devices,
                     IHubUsers *users, IHubPreferences *preferences);
    ~VkDeviceTreeView() override;

    // Also finds the header's "Smart Discovery" button.
    void setToolBoxHeader(QVkToolBoxHeader *header) override;
    bool takesDiscovery() const { return m_takesDiscovery; }

    // Process-wide: true while Smart Discovery runs.
    static bool isEasyInstallRunning();
    // Ends a run at once, as the button does while one runs.
    void stopEasyInstall();
    // The checks of moved devices run on their own threads; the main window
    // waits for them before the engine goes.
    static bool waitForAddressChecks(int timeoutMs);

    // The placeholder row at the end of the top level, and its removal.
    void addSmartDiscoveryRow();
    void removeSmartDiscoveryRow();
    // A found device's row, before the placeholder.
    void insertDeviceRow(const TySpDeviceInfo &device);

    // For owners and tests.
    QStandardItem *smartDiscoveryRow() const;
    QList<TySpDeviceInfo> foundDevices() const;
    QEasyInstallLogin *loginDialog() const;
    quint32 discoveryButtonImage() const { return m_buttonImage; }
    static QAnimateImage *discoveryAnimation();

signals:
    // A registered device reported at another address was checked there;
    // moved: the check found its MAC address and the record moved.
    void signalAddressChecked(QString sMAC, bool moved);

public slots:
    void slotHeaderButtonClicked(const QString &text) override;
    void slotDiscoveryDevice(TySpDeviceInfo spDeviceInfo);
    void slotGetDeviceInfo(TySpDeviceInfo spDeviceInfo);
    void slotFinishDiscovery();
    void slotDiscoveryDeviceFaildReason(QString sMAC, QString sIP, int nRet);
    void slotEasyInstallStop();
    void slotEasyInstallStart();

private slots:
    void slotStartEasyInstall(QString sId, QString sPW);
    void slotTryDeviceLogin(TySpDeviceInfo spDeviceInfo, QString sId, QString sPW);
    void slotEasyInstallExFinished(int nResult);

protected:
    bool listsDevice(const TySpDeviceInfo &device) const override;
    quint16 initialIcon(const TySpDeviceInfo &device) const override;

private:
    QEasyInstall *engine() const;
    void showButtonImage(quint32 id);
    void writeLog(int code) const;
    // The record a row stands for: the registered one of its key, else the
    // found record whose object it carries.
    TySpDeviceInfo rowRecord(const QStandardItem *item) const;
    TySpDeviceInfo foundByMac(const QString &mac) const;
    QStandardItem *firstRowWithMac(QStandardItem *parent, const QString &mac) const;
    // A registered device reported elsewhere: moved once a check there,
    // with its own login, finds its MAC address.
    void checkMovedDevice(const TySpDeviceInfo &registered, const TySpDeviceInfo &reported);
    void moveDevice(const QString &mac, const QString &address, int streamPort, int webPort);
    void registerFoundDevice(QStandardItem *row, const TySpDeviceInfo &found, const TySpDeviceInfo &reported);

    bool m_takesDiscovery;
    QWidget *m_discoveryButton = nullptr;
    quint32 m_buttonImage = GUI_SKIN::kButtonDiscovery;
    mutable QReadWriteLock m_foundLock;
    QList<TySpDeviceInfo> m_foundDevices;
    QPointer<QEasyInstallLogin> m_loginDialog;
};

} // namespace UI
