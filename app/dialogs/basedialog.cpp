#include "basedialog.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralabel.h>
#include <widgets/ivoralineedit.h>
#include <widgets/pixmapwidget.h>
#include <widgets/skinlook.h>
#include <widgets/widgetfactory.h>

#include <QFrame>

#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSpacerItem>

namespace UI {

QBaseDialog::QBaseDialog(QWidget *parent) : QSkinDialog(parent, QString())
{
    setAttribute(Qt::WA_TranslucentBackground, true);
    // A frameless dialog: the type bits stay those of a dialog, so it keeps
    // its place over its parent under every window manager.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    buildFrame();
    setMinimumSize(316, 142);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
}

QBaseDialog::~QBaseDialog() = default;

void QBaseDialog::buildFrame()
{
    m_skinObject = UI::currentSkin();
    setBackgroundColor(defineColor(m_skinObject, GUI_SKIN::kColorPanel, QColor(32, 34, 38)));
    setBorderWidth(1);
    setBorderColor(defineColor(m_skinObject, GUI_SKIN::kColorRaised, QColor(70, 72, 78)));

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);

    m_titleBar = new PixmapWidget(this, QString());
    m_titleLayout = new QHBoxLayout;
    m_titleLayout->setContentsMargins(1, 1, 1, 0);
    m_titleLayout->setSpacing(0);
    m_titleBar->setImageMargins(1, 1, -1, 0);
    m_titleBar->setBackgroundColor(
        defineColor(m_skinObject, GUI_SKIN::kColorDeep, QColor(24, 25, 28)));
    m_titleBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_titleBar->setFixedHeight(43);
    m_titleBar->setLayout(m_titleLayout);

    m_bodyWidget = new QWidget(this);
    m_bodyLayout = new QGridLayout;
    m_bodyLayout->setContentsMargins(20, 16, 20, 16);
    m_bodyLayout->setSpacing(0);
    m_bodyWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_bodyWidget->setMinimumHeight(48);
    m_bodyWidget->setLayout(m_bodyLayout);

    m_buttonRow = new QWidget(this);
    m_buttonLayout = new QHBoxLayout;
    m_buttonLayout->setContentsMargins(0, 0, 20, 0);
    m_buttonLayout->setSpacing(0);
    m_buttonSpacer = new QSpacerItem(20, 1, QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_buttonLayout->addItem(m_buttonSpacer);
    m_buttonRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_buttonRow->setFixedHeight(50);
    m_buttonRow->setLayout(m_buttonLayout);

    m_separatorLine = createHLine(
        defineColor(m_skinObject, GUI_SKIN::kColorRaisedVeil30, QColor(60, 62, 66)), 1);
    m_separatorLine->setParent(this);

    m_mainLayout->addWidget(m_titleBar, 0);
    m_mainLayout->addWidget(m_bodyWidget, 0);
    m_mainLayout->addWidget(m_separatorLine, 0);
    m_mainLayout->addWidget(m_buttonRow, 0);
}

QIvoraButton *QBaseDialog::makeButton(const QString &text, int imageId, int width, int height,
                                      QWidget *parent) const
{
    // Type 1 is the dialog push button, type 8 the picture button.
    return createButton(text.isEmpty() ? 8 : 1, width, height, text, quint32(imageId),
                        kImageButton, parent);
}

QIvoraLineEdit *QBaseDialog::makeLineEdit(QWidget *parent) const
{
    return createLineEdit(4, QString(), parent);
}

QIvoraLabel *QBaseDialog::makeLabel(const QString &text, QWidget *parent, int colorId,
                                    int fontId) const
{
    auto *label = new QIvoraLabel(text, parent, 1);
    label->setTextColor(defineColor(m_skinObject, quint16(colorId), Qt::white));
    label->setTextFont(skinFont(m_skinObject, quint16(fontId)));
    return label;
}

void QBaseDialog::buildStandardTitle(const QString &title)
{
    m_titleLabel = makeLabel(title, m_titleBar, GUI_SKIN::kColorBright, GUI_SKIN::kFontConnectionCaption);
    m_titleLabel->setContentsMargins(15, 0, 0, 0);
    m_titleLabel->setMinimumWidth(255);
    m_closeButton = makeButton(QString(), GUI_SKIN::kButtonExit, 42, 42, m_titleBar);
    m_titleLayout->addWidget(m_titleLabel);
    m_titleLayout->addWidget(m_closeButton);
}

void QBaseDialog::buildStandardButtons()
{
    buildButtonRow(tr("OK"), tr("Cancel"));
}

void QBaseDialog::buildButtonRow(const QString &okText, const QString &cancelText, int fixedWidth)
{
    m_okButton = makeButton(okText, GUI_SKIN::kButtonPopup, -1, -1, m_buttonRow);
    m_cancelButton = makeButton(cancelText, GUI_SKIN::kButtonPopup, -1, -1, m_buttonRow);
    for (QIvoraButton *button : {m_okButton, m_cancelButton}) {
        if (fixedWidth > 0)
            button->setFixedWidth(fixedWidth);
        else
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFixedHeight(34);
    }
    m_buttonLayout->addWidget(m_okButton);
    m_buttonLayout->addSpacing(8);
    m_buttonLayout->addWidget(m_cancelButton);
}

void QBaseDialog::fillLoginRows(QGridLayout *layout, QIvoraLabel *idLabel, QIvoraLineEdit *idEdit,
                                QIvoraLabel *passwordLabel, QIvoraLineEdit *passwordEdit,
                                QIvoraLabel *notice)
{
    for (QIvoraLabel *label : {idLabel, passwordLabel}) {
        label->setFixedHeight(28);
        label->setMinimumWidth(68);
    }
    for (QIvoraLineEdit *edit : {idEdit, passwordEdit})
        edit->setFixedHeight(28);
    passwordEdit->setEchoMode(QLineEdit::Password);
    layout->addWidget(idLabel, 0, 0);
    layout->addWidget(idEdit, 0, 1);
    layout->addItem(new QSpacerItem(1, 6, QSizePolicy::Fixed, QSizePolicy::Fixed), 1, 0);
    layout->addWidget(passwordLabel, 2, 0);
    layout->addWidget(passwordEdit, 2, 1);
    layout->addItem(new QSpacerItem(1, 4, QSizePolicy::Fixed, QSizePolicy::Fixed), 3, 0);
    layout->addWidget(notice, 4, 1, 1, 1);
    notice->setFixedHeight(22);
}

void QBaseDialog::buildLoginForm()
{
    m_loginIdEdit = makeLineEdit(m_bodyWidget);
    m_passwordEdit = makeLineEdit(m_bodyWidget);
    for (QIvoraLineEdit *edit : {m_loginIdEdit, m_passwordEdit})
        edit->setMinimumWidth(208);
    m_noticeLabel = makeLabel(QString(), m_bodyWidget, GUI_SKIN::kColorAlarm, GUI_SKIN::kFontSetupCell);
    m_noticeLabel->setAlignment(Qt::AlignVCenter);
    m_noticeLabel->setMinimumWidth(208);
    fillLoginRows(m_bodyLayout, makeLabel(tr("Login ID"), m_bodyWidget, GUI_SKIN::kColorText, GUI_SKIN::kFontSetupCell), m_loginIdEdit,
                  makeLabel(tr("Password"), m_bodyWidget, GUI_SKIN::kColorText, GUI_SKIN::kFontSetupCell), m_passwordEdit, m_noticeLabel);
}

void QBaseDialog::setButtonsEnabled(bool enable)
{
    for (QIvoraButton *button : {m_closeButton, m_okButton, m_cancelButton}) {
        if (button)
            button->setEnabled(enable);
    }
}

void QBaseDialog::setTitleText(const QString &text)
{
    if (m_titleLabel)
        m_titleLabel->setText(text);
    // The desktop names the frameless window as its own title bar does.
    setWindowTitle(text);
}

void QBaseDialog::setNoticeText(const QString &text)
{
    if (m_noticeLabel)
        m_noticeLabel->setText(text);
}

void QBaseDialog::setLoginID(const QString &text)
{
    if (m_loginIdEdit)
        m_loginIdEdit->setText(text);
}

void QBaseDialog::setLoginPassword(const QString &text)
{
    if (m_passwordEdit)
        m_passwordEdit->setText(text);
}

void QBaseDialog::setLoginIDEnabled(bool enabled)
{
    if (m_loginIdEdit)
        m_loginIdEdit->setEnabled(enabled);
}

QString QBaseDialog::titleText() const
{
    return m_titleLabel ? m_titleLabel->text() : QString();
}

QString QBaseDialog::noticeText() const
{
    return m_noticeLabel ? m_noticeLabel->text() : QString();
}

void QBaseDialog::mousePressEvent(QMouseEvent *event)
{
    const QRect titleArea(0, 0, m_titleBar->width(), m_titleBar->height());
    m_dragging = titleArea.contains(event->pos());
    if (m_dragging) {
        m_dragAnchorX = event->pos().x();
        m_dragAnchorY = event->pos().y();
    }
}

void QBaseDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        move(event->globalPos().x() - m_dragAnchorX, event->globalPos().y() - m_dragAnchorY);
}

bool QBaseDialog::handleDialogKey(QKeyEvent *event, const std::function<void()> &escape)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        escape();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

void QBaseDialog::keyPressEvent(QKeyEvent *event)
{
    if (!handleDialogKey(event, [this] { emit signalKeyPressEsc(); }))
        QDialog::keyPressEvent(event);
}

void QBaseDialog::slotClickedBtnClose() { close(); }

void QBaseDialog::slotClickedBtnOk() { accept(); }

void QBaseDialog::slotClickedBtnCancel() { close(); }

void QBaseDialog::assemble()
{
    initTitle();
    initBody();
    initButtons();
    if (m_closeButton)
        connect(m_closeButton, &QAbstractButton::clicked, this, &QBaseDialog::slotClickedBtnClose);
    if (m_okButton)
        connect(m_okButton, &QAbstractButton::clicked, this, &QBaseDialog::slotClickedBtnOk);
    if (m_cancelButton)
        connect(m_cancelButton, &QAbstractButton::clicked, this, &QBaseDialog::slotClickedBtnCancel);
}

void QBaseDialog::focusLoginIdOnShow()
{
    if (m_loginIdEdit && m_loginIdEdit->isVisible())
        m_loginIdEdit->setFocus(Qt::OtherFocusReason);
}

void QBaseDialog::confirmOnReturn()
{
    connect(m_loginIdEdit, &QLineEdit::returnPressed, m_okButton, &QAbstractButton::click);
    connect(m_passwordEdit, &QLineEdit::returnPressed, m_okButton, &QAbstractButton::click);
}

QStandardDialog::QStandardDialog(QWidget *parent, const QString &title, Dismissal dismissal)
    : QBaseDialog(parent), m_title(title), m_dismissal(dismissal)
{
}

void QStandardDialog::initTitle()
{
    buildStandardTitle(m_title);
}

void QStandardDialog::initButtons()
{
    buildStandardButtons();
}

void QStandardDialog::slotClickedBtnClose() { dismiss(); }

void QStandardDialog::slotClickedBtnCancel() { dismiss(); }

void QStandardDialog::dismiss()
{
    if (m_dismissal == Dismissal::Reject)
        reject();
    else
        close();
}

QLoginFormDialog::QLoginFormDialog(QWidget *parent, const QString &title, Dismissal dismissal)
    : QStandardDialog(parent, title, dismissal)
{
    // The hooks reached from here are this class's own.
    assemble();
    confirmOnReturn();
}

void QLoginFormDialog::initBody()
{
    buildLoginForm();
}

void QLoginFormDialog::showEvent(QShowEvent *event)
{
    focusLoginIdOnShow();
    QBaseDialog::showEvent(event);
}

} // namespace UI
