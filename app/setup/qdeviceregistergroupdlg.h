// The registration page of the Devices tab, as far as the device search
// needs it: it holds the process-wide search object, is the callback of the
// searches it starts, and hands every found device to the search dialog
// through a queued signal, so the dialog sees them on the GUI thread.
#pragma once

#include <devices/deviceinfo.h>
#include <devsearch/devsearch.h>

#include "qmenudialog.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class QDiscoveryDlg;

class QDeviceRegisterGroupDlg : public QMenuDialog, public IDeviceInfoCallback
{
    Q_OBJECT

public:
    explicit QDeviceRegisterGroupDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // Stops the reports to this page.
    ~QDeviceRegisterGroupDlg() override;

    // The process-wide search object unless a test hands another.
    void setDevSearch(DevSearch *search) { m_devSearch = search; }
    DevSearch *devSearch() const;

    // The registered top-level devices the page lists.
    void setRegisteredDevices(const QList<TySpDeviceInfo> &devices) { m_devices = devices; }
    QList<TySpDeviceInfo> registeredDevices() const { return m_devices; }
    // The MAC texts of the registered devices that have one.
    QStringList registeredMacs() const;
    // The address of every registered device, channels included.
    QStringList getDeviceAddressList() const;

    // The search dialog, set up as the page opens it; the caller runs it.
    QDiscoveryDlg *makeDiscoveryDialog();
    // Opens the search dialog modally.
    void openDiscoveryDialog();

    void OnNotify(quint32 value1, quint32 value2) override;
    // On the search's thread: a copy goes out queued.
    void OnDeviceInfo(const DEVICE_INFO_T *info) override;

signals:
    void signalDiscovery(DEVICE_INFO_T record);

private:
    QPointer<DevSearch> m_devSearch;
    QList<TySpDeviceInfo> m_devices;
};
