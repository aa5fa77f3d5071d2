#include "preferencegroups.h"

#include <skin/skinids.h>
#include "preferencepages.h"

#include <config/globalconfig.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoralineedit.h>
#include <widgets/vklabel.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QIntValidator>
#include <QSpacerItem>

namespace UI {

using namespace prefgroups;

namespace {
constexpr std::initializer_list<int> kLockMinutes = {10, 20, 30, 40, 50, 60};
constexpr int kCheckStretch = 132;

void fixedSpace(QBoxLayout *row, int width)
{
    row->addSpacerItem(new QSpacerItem(width, 1, QSizePolicy::Fixed, QSizePolicy::Fixed));
}
} // namespace

QPreferenceUser::QPreferenceUser(QWidget *parent) : PixmapWidget(parent, QString())
{
    QVBoxLayout *page = pageLayout(this);

    QVBoxLayout *login = nullptr;
    QWidget *loginGroup = optionGroup(this, 20, &login);
    login->addLayout(titleRow(groupTitle(tr("Automatic login"), loginGroup)));
    QHBoxLayout *loginRow = optionRow();
    loginRow->addWidget(m_autoLogin = checkBox(tr("Program starts automatically login")),
                        kCheckStretch);
    login->addLayout(loginRow);
    QHBoxLayout *emptyRow = optionRow(44);
    addHSpacer(emptyRow);
    login->addLayout(emptyRow);
    QHBoxLayout *logoutRow = optionRow();
    logoutRow->addWidget(m_logoutCheck = checkBox(tr("Logout without user confirmation")),
                         kCheckStretch);
    addHSpacer(logoutRow);
    login->addLayout(logoutRow);
    // Loaded and stored, but never offered.
    m_logoutCheck->hide();
    loginGroup->setFixedSize(424, 108);
    page->addWidget(loginGroup);
    addSeparator(page);

    QVBoxLayout *lock = nullptr;
    QWidget *lockGroup = optionGroup(this, 21, &lock);
    lock->addLayout(titleRow(groupTitle(tr("Automatic Lock & logout"), lockGroup)));
    QHBoxLayout *lockRow = optionRow();
    lockRow->addWidget(m_autoLock = checkBox(tr("Enable")), kCheckStretch);
    lockRow->addWidget(m_lockType = comboBox(lockGroup, 105, 34));
    fixedSpace(lockRow, 8);
    lockRow->addWidget(m_lockTime = comboBox(lockGroup, 105, 34));
    addHSpacer(lockRow);
    m_lockType->setEnabled(false);
    m_lockTime->setEnabled(false);
    lock->addLayout(lockRow);
    QHBoxLayout *securityRow = optionRow();
    securityRow->addWidget(
        smallNote(tr("Security"), lockGroup, skinColor(GUI_SKIN::kColorText), 40));
    fixedSpace(securityRow, 8);
    securityRow->addWidget(m_security = comboBox(lockGroup, 105, 34));
    addHSpacer(securityRow);
    lock->addLayout(securityRow);
    lockGroup->setFixedSize(424, 142);
    page->addWidget(lockGroup);
    addSeparator(page);

    QVBoxLayout *restore = nullptr;
    QWidget *restoreGroup = optionGroup(this, 21, &restore);
    restore->addLayout(titleRow(groupTitle(tr("Automatic Restore"), restoreGroup)));
    QHBoxLayout *restoreRow = optionRow();
    restoreRow->addWidget(m_autoRestore = checkBox(tr("Enable")), kCheckStretch);
    m_restoreEdit = lineEdit(restoreGroup, 225, 34);
    m_restoreEdit->setValidator(new QIntValidator(1, 60, m_restoreEdit));
    m_restoreEdit->setText(QString::number(restoreMinutes));
    restoreRow->addWidget(m_restoreEdit);
    fixedSpace(restoreRow, 8);
    m_minLabel = smallNote(tr("Min"), restoreGroup, QColor(89, 106, 119), 40);
    restoreRow->addWidget(m_minLabel);
    addHSpacer(restoreRow);
    restore->addLayout(restoreRow);
    m_restoreEdit->setEnabled(false);
    m_minLabel->setEnabled(false);
    m_autoRestore->setChecked(false);
    addFiller(restore, restoreGroup);
    restoreGroup->setFixedSize(424, 108);
    page->addWidget(restoreGroup);
    addSeparator(page);

    QVBoxLayout *side = nullptr;
    QWidget *sideGroup = optionGroup(this, 20, &side);
    side->addLayout(titleRow(groupTitle(tr("Side Panel Position"), sideGroup)));
    auto *sideRow = new QHBoxLayout;
    sideRow->setContentsMargins(34, 0, 20, 0);
    sideRow->setSpacing(0);
    m_sidePanel = createComboBox(0, 0, sideGroup);
    m_sidePanel->setFixedHeight(40);
    sideRow->addWidget(m_sidePanel);
    side->addLayout(sideRow);
    side->addStretch(1);
    page->addWidget(sideGroup);

    connectEach(this, &QIvoraCheckBox::sigSelectChange,
                {{m_autoLogin, &QPreferenceUser::slotClickedStartAutoLogin},
                 {m_logoutCheck, &QPreferenceUser::slotClickedAutoLogout},
                 {m_autoLock, &QPreferenceUser::slotClickedAutoLock},
                 {m_autoRestore, &QPreferenceUser::slotClickedAutoRestore}});
    connectEach(this, &QIvoraCombobox::itemChange,
                {{m_lockType, &QPreferenceUser::slotSelchangeLockType},
                 {m_lockTime, &QPreferenceUser::slotSelchangeLockTime},
                 {m_sidePanel, &QPreferenceUser::slotSelchangeSidepanelPos},
                 {m_security, &QPreferenceUser::slotSelchangeSecurityLevel}});
    connect(m_restoreEdit, &QLineEdit::editingFinished, this,
            &QPreferenceUser::slotRestoreEditingFinished);

    fill(m_lockType, {tr("Lock"), tr("Logout")});
    fill(m_lockTime, {tr("10 min"), tr("20 min"), tr("30 min"), tr("40 min"), tr("50 min"),
                      tr("60 min")});
    fill(m_security, {tr("Level 1"), tr("Level 2")});
    fill(m_sidePanel, {tr("Left"), tr("Right")});

    const PREFERENCE_STRUCT &block = QGlobalConfig::instance()->m_preference;
    m_autoLogin->setChecked(block.auto_login);
    m_logoutCheck->setChecked(block.userinfo_check_logout);
    m_autoLock->setChecked(block.auto_lockLogout_enable);
    m_lockType->setCurrentIndex(block.auto_lockLogout);
    m_lockTime->setCurrentIndex(positionOf(kLockMinutes, block.auto_lockLogout_time));
    m_security->setCurrentIndex(block.auto_lockLogout_security_level == 1 ? 1 : 0);
    m_restoreEdit->setText(QString::number(block.auto_restore_min));
    restoreMinutes = block.auto_restore_min;
    m_sidePanel->setCurrentIndex(block.side_panel_pos);
    slotClickedStartAutoLogin(block.auto_login);
    logoutWithoutConfirmation = block.userinfo_check_logout;
    autoLock = block.auto_lockLogout_enable;
    m_lockType->setEnabled(autoLock);
    m_lockTime->setEnabled(autoLock);
    autoRestore = block.auto_restore_enable;
    m_restoreEdit->setEnabled(autoRestore);
    m_minLabel->setEnabled(autoRestore);
    m_autoRestore->setChecked(autoRestore);
}

void QPreferenceUser::slotClickedStartAutoLogin(bool on)
{
    autoLogin = on;
    if (!on)
        return;
    // The automatic login follows whoever is logged in when OK is pressed.
    QGlobalConfig *hub = QGlobalConfig::instance();
    autoLoginId = hub->getLoginUserId();
    const TySpUserInfo user = autoLoginId.isEmpty() ? TySpUserInfo() : hub->getUserInfo(autoLoginId);
    if (user) {
        autoLoginPassword = user->password;
    } else {
        autoLoginId.clear();
        autoLoginPassword.clear();
    }
}

void QPreferenceUser::slotClickedAbnormalLastRecovery(bool on) { lastSessionRecovery = on; }
void QPreferenceUser::slotClickedAutoLogout(bool on) { logoutWithoutConfirmation = on; }

void QPreferenceUser::slotClickedAutoLock(bool on)
{
    autoLock = on;
    m_lockType->setEnabled(on);
    m_lockTime->setEnabled(on);
}

void QPreferenceUser::slotClickedAutoRestore(bool on)
{
    autoRestore = on;
    m_restoreEdit->setEnabled(on);
    m_minLabel->setEnabled(on);
    if (m_autoRestore->isChecked() != on)
        m_autoRestore->setChecked(on);
}

void QPreferenceUser::slotSelchangeLockType()
{
    lockType = m_lockType->currentIndex();
}

void QPreferenceUser::slotSelchangeLockTime()
{
    lockMinutes = valueAt(kLockMinutes, m_lockTime->currentIndex(), 10);
}

void QPreferenceUser::slotSelchangeSidepanelPos()
{
    sidePanelPos = m_sidePanel->currentIndex() == 1 ? 1 : 0;
}

void QPreferenceUser::slotSelchangeSecurityLevel()
{
    securityLevel = m_security->currentIndex() == 1 ? 1 : 0;
}

void QPreferenceUser::slotRestoreEditingFinished()
{
    bool ok = false;
    const int minutes = m_restoreEdit->text().toInt(&ok, 10);
    if (ok) {
        restoreMinutes = minutes;
    } else {
        restoreMinutes = 5;
        m_restoreEdit->setText(QStringLiteral("5"));
    }
}

} // namespace UI
