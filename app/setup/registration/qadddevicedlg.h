// "Add device": asks, one device at a time, for the login of discovered
// devices that refused the default one, fetches each device's description
// with it, builds the record, tries the login on the device's web page and
// hands every outcome to the search dialog. It stores nothing itself.
//
// The work runs on the GUI thread and blocks it; the running flag and the
// disabled buttons keep a second OK out.
#pragma once

#include <setup/framework/setupdialogframe.h>

#include <devices/deviceinfo.h>
#include <devsearch/devsearch.h>

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

class QColorLineEdit;
class QLabel;

class QAddDeviceDlg : public SetupDialogFrame
{
    Q_OBJECT

public:
    enum ButtonId { ButtonPrevious = 0, ButtonNext = 1, ButtonOk = 2, ButtonCancel = 3, ButtonCount = 4 };
    // The web check's wait when the dialog itself asks.
    static constexpr int kWebLoginTimeoutMs = 10000;

    explicit QAddDeviceDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~QAddDeviceDlg() override;

    void setDevSearch(DevSearch *search) { m_devSearch = search; }
    // MAC text -> identifier of devices built before: a retried device keeps
    // the identifier the opener has already seen.
    void setKnownDevices(const QMap<QString, QString> &known) { m_known = known; }
    QMap<QString, QString> knownDevices() const { return m_known; }
    // Where "ModelList.xml" is read from; empty: the program's folder.
    void setModelListFolder(const QString &folder) { m_modelListFolder = folder; }
    // Copies of the records; the first becomes current.
    void setDevices(const QList<DEVICE_INFO_T> &devices);

    void registerCurrentDevice();
    int checkWebLogin(const TySpDeviceInfo &record);

    bool isRunning() const { return m_running; }
    void setRunning(bool running) { m_running = running; }

    int deviceCount() const { return m_devices.size(); }
    int currentIndex() const { return m_current; }
    DEVICE_INFO_T workingRecord() const { return m_working; }
    QLabel *deviceLabel() const { return m_deviceLabel; }
    QLabel *messageLabel() const { return m_messageLabel; }
    QColorLineEdit *loginEdit() const { return m_loginEdit; }
    QColorLineEdit *passwordEdit() const { return m_passwordEdit; }
    QAbstractButton *button(int id) const { return id >= 0 && id < ButtonCount ? m_buttons[id] : nullptr; }

    // "name - ip", with ", zero-conf" when that address is another one.
    static QString deviceText(const DEVICE_INFO_T &record);

signals:
    void signalDeviceRegister(TySpDeviceInfo record, DEVICE_INFO_T found, int result);

public slots:
    void slotClickedMenuButton(int id) override;

private:
    bool buildWidgets();
    void showCurrent();
    void setButtonsEnabled(bool enabled);

    QPointer<DevSearch> m_devSearch;
    QMap<QString, QString> m_known;
    QString m_modelListFolder;
    QList<DEVICE_INFO_T> m_devices;
    int m_current = -1;
    DEVICE_INFO_T m_working;
    bool m_running = false;
    QLabel *m_deviceLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QColorLineEdit *m_loginEdit = nullptr;
    QColorLineEdit *m_passwordEdit = nullptr;
    QAbstractButton *m_buttons[ButtonCount] = {};
};
