// Asks for the network settings the device search dialog then gives the
// checked devices: "Use DHCP", or a start address, subnet mask and gateway.
// For one device it shows the device and proposes its current settings; for
// several it explains that the addresses go out in sequence. It only
// collects the values; the search dialog forms and sends the requests.
#pragma once

#include <setup/framework/setupdialogframe.h>

#include <devsearch/deviceinfot.h>

class QColorIpEdit;
class QLabel;
class QShowEvent;

namespace UI {
class QColorCheckBox;
class QTextColorButton;
}

class QAssignIpDlg : public SetupDialogFrame
{
    Q_OBJECT

public:
    // record may be null; leaveEmpty shows no device information.
    QAssignIpDlg(QWidget *parent, Qt::WindowFlags flags, const DEVICE_INFO_T *record, bool leaveEmpty);
    ~QAssignIpDlg() override;

    void setMultipleDevices(bool multiple);
    QString getIpAddress() const { return m_ipAddress; }
    QString getSubnetMask() const { return m_subnetMask; }
    QString getGateway() const { return m_gateway; }
    bool useDhcp() const { return m_useDhcp; }

    QColorIpEdit *ipEdit() const { return m_ipEdit; }
    QColorIpEdit *subnetEdit() const { return m_subnetEdit; }
    QColorIpEdit *gatewayEdit() const { return m_gatewayEdit; }
    UI::QColorCheckBox *dhcpCheckBox() const { return m_dhcpCheck; }
    QWidget *deviceSection() const { return m_deviceSection; }
    QWidget *noteSection() const { return m_noteSection; }
    QLabel *valueLabel(int row) const { return row >= 0 && row < 4 ? m_values[row] : nullptr; }
    UI::QTextColorButton *okButton() const { return m_okButton; }
    UI::QTextColorButton *cancelButton() const { return m_cancelButton; }

public slots:
    void slotOk();
    void slotCancel();
    void slotUseDhcp(int state);

protected:
    void showEvent(QShowEvent *event) override;
    QList<int> separatorRows() const override;

private:
    bool buildWidgets();

    bool m_hasRecord = false;
    DEVICE_INFO_T m_record;
    bool m_leaveEmpty;
    bool m_multiple = false;
    QString m_ipAddress;
    QString m_subnetMask;
    QString m_gateway;
    bool m_useDhcp = false;
    QWidget *m_deviceSection = nullptr;
    QWidget *m_noteSection = nullptr;
    QWidget *m_settingsSection = nullptr;
    QWidget *m_buttonBar = nullptr;
    QLabel *m_values[4] = {};
    QColorIpEdit *m_ipEdit = nullptr;
    QColorIpEdit *m_subnetEdit = nullptr;
    QColorIpEdit *m_gatewayEdit = nullptr;
    UI::QColorCheckBox *m_dhcpCheck = nullptr;
    UI::QTextColorButton *m_okButton = nullptr;
    UI::QTextColorButton *m_cancelButton = nullptr;
};
