// "Smart Discovery": mode 0 asks for the login that a run uses on every
// found device; mode 1 steps through the found devices that refused it and
// lets the operator try another login on the shown one. The dialog only
// collects input: the device tree checks, registers and calls back.
#pragma once

#include <dialogs/basedialog.h>
#include <devices/deviceinfo.h>

#include <QList>

class QIvoraButton;
class QIvoraLabel;

namespace UI {

class QEasyInstallLogin : public QStandardDialog
{
    Q_OBJECT

public:
    QEasyInstallLogin(QWidget *parent, int mode);

    void setDeviceList(const QList<TySpDeviceInfo> &devices);
    void removeDevice(const TySpDeviceInfo &device);
    void showFailReason(int code);
    void setButtonsEnabled(bool enable) override;
    void updatePrevNext();

    // The text of a discovery failure code; empty for any other.
    static QString failReasonText(int code);

    // For owners and tests.
    int mode() const { return m_mode; }
    int currentIndex() const { return m_currentIndex; }
    QList<TySpDeviceInfo> deviceList() const { return m_devices; }
    QIvoraButton *prevButton() const { return m_prevButton; }
    QIvoraButton *nextButton() const { return m_nextButton; }
    QString deviceText() const;

signals:
    void signalStartEasyInstall(QString sId, QString sPW);
    void signalTryDeviceLogin(TySpDeviceInfo spDevice, QString sId, QString sPW);

public slots:
    void slotClickedBtnOk() override;
    void slotClickedBtnPrev();
    void slotClickedBtnNext();

protected:
    void initBody() override;
    void initButtons() override;
    void showEvent(QShowEvent *event) override;

private:
    void showDevice(int index);

    int m_mode;
    QIvoraButton *m_prevButton = nullptr;
    QIvoraButton *m_nextButton = nullptr;
    QIvoraLabel *m_deviceLabel = nullptr;
    QList<TySpDeviceInfo> m_devices;
    int m_currentIndex = -1;
};

} // namespace UI
