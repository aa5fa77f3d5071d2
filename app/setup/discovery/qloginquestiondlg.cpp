/*
 * Builds a small fixed-size form with a login ID, a masked password and a red message line. The
 * constructor sets the default login first, then creates the widgets through buildWidgets(), and
 * only after that lays them out and connects the buttons. OK copies the edits into the members
 * that loginId() and password() return, and closes the dialog once an ID is present.
 */
#include "qloginquestiondlg.h"

#include <setup/framework/setupwidgets.h>

#include <devices/deviceinfo.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colorlineedit.h>
#include <widgets/kitstates.h>
#include <widgets/textcolorbutton.h>

#include <QBoxLayout>
#include <QLabel>
#include <QSpacerItem>

QLoginQuestionDlg::QLoginQuestionDlg(QWidget *parent, Qt::WindowFlags flags)
    : SetupDialogFrame(parent, flags, tr("Onvif Discovery"))
{
    // Without a frame nothing is built: the widget getters then return null and the login strings
    // stay empty.
    if (!isFramed())
        return;
    // These defaults are held in the members only. The edits start out empty and do not show them.
    m_loginId = QStringLiteral("admin");
    m_password = DEVICE_INFO::DefaultPassword();
    if (!buildWidgets())
        return;

    QVBoxLayout *body = bodyLayout();
    body->addSpacing(2);  // 10 under the title bar with the frame's 8
    body->addLayout(formRow(m_loginCaption, m_loginEdit));
    body->addSpacing(8);
    body->addLayout(formRow(m_passwordCaption, m_passwordEdit));
    body->addSpacing(8);
    body->addLayout(formMessageRow(m_messageLabel));
    body->addSpacing(8);
    // Takes up the spare height of the fixed-size dialog, which keeps the button bar at the bottom
    // edge.
    body->addStretch(1);

    QHBoxLayout *buttons = nullptr;
    QWidget *bar = buttonBar(&buttons);
    buttons->setContentsMargins(20, 7, 20, 8);
    buttons->addWidget(m_okButton);
    buttons->addSpacing(8);
    buttons->addWidget(m_cancelButton);
    body->addWidget(bar);

    connect(m_okButton, &QAbstractButton::clicked, this, &QLoginQuestionDlg::slotOkClicked);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &QLoginQuestionDlg::closeWindow);
    setFixedSize(m_skin->get_coordinate_size(GUI_SKIN::kSizeAddDeviceWidth),
                 m_skin->get_coordinate_size(GUI_SKIN::kSizeAddDeviceHeight) - 43);
}

QLoginQuestionDlg::~QLoginQuestionDlg() = default;

bool QLoginQuestionDlg::buildWidgets()
{
    m_loginCaption =
        setupui::label(tr("Login ID"), m_skin, GUI_SKIN::kFontSmall, GUI_SKIN::kTextCaption, this);
    m_loginCaption->setFixedWidth(53);
    m_passwordCaption =
        setupui::label(tr("Password"), m_skin, GUI_SKIN::kFontSmall, GUI_SKIN::kTextCaption, this);
    // Same width as the login caption, so that both edits start at the same horizontal position.
    m_passwordCaption->setFixedWidth(53);
    m_loginEdit = new QColorLineEdit(this);
    setupui::styleEdit(m_loginEdit, m_skin, GUI_SKIN::kTextButtonEdit, 327, 34);
    m_passwordEdit = new QColorLineEdit(this);
    setupui::styleEdit(m_passwordEdit, m_skin, GUI_SKIN::kTextButtonEdit, 327, 34);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_messageLabel = setupui::label(QString(), m_skin, GUI_SKIN::kFontSmall, -1, this);
    m_messageLabel->setFixedWidth(327);
    UI::setRoleBrush(m_messageLabel, QPalette::WindowText, QBrush(QColor(245, 73, 73)));
    m_okButton = setupui::textButton(tr("OK"), m_skin, this);
    m_cancelButton = setupui::textButton(tr("Cancel"), m_skin, this);
    return true;
}

void QLoginQuestionDlg::slotOkClicked()
{
    m_loginId = m_loginEdit->text();
    m_password = m_passwordEdit->text();
    // Only the ID is required. An empty one keeps the dialog open with the message, while an empty
    // password is accepted as typed.
    if (m_loginId.isEmpty()) {
        m_messageLabel->setText(tr("Please enter your Login ID"));
        return;
    }
    accept();
}
