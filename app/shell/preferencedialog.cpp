/*
 * Assembles the preference dialog, in which a list of names switches a stack of seven pages, and
 * stores what the pages hold when OK is clicked. The values of the Page enum tie the parts
 * together: the same index finds a label, its mapping and its page in the stack. On OK, collect()
 * lays the pages' values over a copy of the current block, and that copy is saved to file first.
 * Only after a successful save does it replace the running block, and then the event manager, the
 * listeners of the change signal and the user log are told.
 */
#include "preferencedialog.h"

#include <skin/skinids.h>

#include "preferencegroups.h"
#include "preferencepages.h"

#include <config/globalconfig.h>
#include <database/activelogdatabase.h>
#include <session/deviceeventmanager.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivorabutton.h>
#include <widgets/pixmapwidget.h>
#include <widgets/vklabel.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QGridLayout>
#include <QSignalMapper>
#include <QSpacerItem>
#include <QStackedWidget>

namespace UI {

using namespace prefgroups;

namespace {
constexpr int kPreferenceChangedCode = 10;
} // namespace

QPreferenceDialog::QPreferenceDialog(QWidget *parent) : QStandardDialog(parent, tr("Preference"))
{
    assemble();
    connect(this, &QBaseDialog::signalKeyPressEsc, this, &QPreferenceDialog::slotClickedBtnCancel);
    // The stack opens on System, so its label is lit to match. The labels must exist by now, as
    // value() gives a null pointer for a missing key.
    m_labels.value(System)->setHighlight(true);
}

QPreferenceDialog::~QPreferenceDialog() = default;

void QPreferenceDialog::initBody()
{
    // The skeleton's grid goes; the body holds the list and the stack side by side.
    delete m_bodyLayout;
    // Cleared so that nothing can reach the deleted layout. The deletion has to come before
    // setLayout() below, since a widget that still has a layout does not accept another.
    m_bodyLayout = nullptr;
    auto *body = new QHBoxLayout;
    buildPageList(body);
    buildPageStack(body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_bodyWidget->setLayout(body);
}

void QPreferenceDialog::initButtons()
{
    // takeAt() only unlinks the item and passes its ownership on, so it is deleted here. On an
    // empty row it returns null and there is nothing to free.
    if (QLayoutItem *lead = m_buttonLayout->takeAt(0))
        delete lead;
    m_buttonSpacer = nullptr;
    // Added ahead of the buttons, the expanding spacer takes the spare width and pushes both to
    // the far end of the row.
    m_buttonLayout->addSpacerItem(
        new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_okButton = createButton(1, 134, 34, tr("OK"), GUI_SKIN::kButtonPopup, kImageButton, m_buttonRow);
    m_buttonLayout->addWidget(m_okButton);
    m_buttonLayout->addSpacing(8);
    m_cancelButton = createButton(1, 134, 34, tr("Cancel"), GUI_SKIN::kButtonPopup, kImageButton, m_buttonRow);
    m_buttonLayout->addWidget(m_cancelButton);
}

void QPreferenceDialog::buildPageList(QHBoxLayout *body)
{
    // The mapper turns a click on one of the labels into a slotMapper() call with that label's
    // index, which setMapping() supplies in the loop below.
    m_mapper = new QSignalMapper(this);
    connect(m_mapper, &QSignalMapper::mappedInt, this,
            &QPreferenceDialog::slotMapper);

    m_listPanel = new PixmapWidget(m_bodyWidget, QString());
    m_listPanel->setBackgroundColor(skinColor(GUI_SKIN::kColorGround, QColor(20, 32, 44)));
    m_listPanel->setFixedWidth(200);
    m_listPanel->setImageMargins(1, 0, 0, 0);
    m_listPanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto *list = new QVBoxLayout(m_listPanel);
    list->setContentsMargins(0, 10, 0, 0);
    list->setSpacing(0);

    // The order must match the Page enum and the page list in buildPageStack(), because a label's
    // index is used unchanged as the stack index.
    const QString names[PageCount] = {tr("System"), tr("Device"), tr("Display"), tr("User"),
                                      tr("Log"), tr("Emergency Record"), tr("Map")};
    for (int index = 0; index < PageCount; ++index) {
        auto *label = new QVkLabel(names[index], m_listPanel);
        label->setTextColors(QColor(248, 248, 248));
        if (QFont *font = skinFont(GUI_SKIN::kFontSmall))
            label->setFont(*font);
        label->setFixedHeight(40);
        label->setAutoFillBackground(true);
        label->setFillBackground(true);
        label->setBackgroundColors(Qt::transparent, Qt::transparent, QColor(6, 65, 114),
                                   Qt::transparent);
        label->setContentsMargins(20, 0, 20, 0);
        m_labels.insert(index, label);
        // map() is overloaded. The version without arguments looks up the object that sent the
        // signal, so the label itself has to be both the sender and the mapped object.
        connect(label, &QVkLabel::clicked, m_mapper, QOverload<>::of(&QSignalMapper::map));
        m_mapper->setMapping(label, index);
        list->addWidget(label);
    }
    // Absorbs the spare height. The seven labels and the top margin need 290 pixels, and without
    // the spacer the rest would be spread around them.
    list->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Expanding));
    body->addWidget(m_listPanel);
}

void QPreferenceDialog::buildPageStack(QHBoxLayout *body)
{
    m_stack = new QStackedWidget(m_bodyWidget);
    // The pages start as children of the dialog and become children of the stack when
    // insertWidget() takes them in.
    m_system = new QPreferenceSystem(this);
    m_device = new QPreferenceDevice(this);
    m_display = new QPreferenceDisplay(this);
    m_user = new QPreferenceUser(this);
    m_log = new QPreferenceLog(this);
    m_record = new QPreferenceEmergencyRecord(this);
    m_map = new QPreferenceMap(this);
    const QList<QWidget *> pages = {m_system, m_device, m_display, m_user,
                                    m_log,    m_record, m_map};
    // Inserting at rising indexes puts page i at stack position i, which slotMapper() relies on.
    for (int index = 0; index < pages.size(); ++index)
        m_stack->insertWidget(index, pages.at(index));
    m_stack->setCurrentIndex(System);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    body->addWidget(m_stack);
}

void QPreferenceDialog::slotMapper(int index)
{
    // Goes through all labels, not just the chosen one, so the previous highlight is cleared in
    // the same pass.
    for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it)
        it.value()->setHighlight(it.key() == index);
    m_stack->setCurrentIndex(index);
}

// Changes neither the pages nor the hub. A field newly edited on a page has to be copied here too,
// or OK would store its old value.
PREFERENCE_STRUCT QPreferenceDialog::collect(const PREFERENCE_STRUCT &base) const
{
    PREFERENCE_STRUCT p = base;
    p.date_format = m_system->dateFormat;
    p.time_format = m_system->timeFormat;
    p.current_language = m_system->language;
    p.snapshot_path = m_system->snapshotFolder;
    p.video_path = m_system->videoFolder;
    p.status_check = m_device->statusCheck;
    p.live_stream = m_device->liveStream;
    p.osd_enable = m_display->osdEnable;
    p.osd_record_status = m_display->osdRecordStatus;
    p.osd_camera_name = m_display->osdCameraName;
    p.osd_datetime = m_display->osdDatetime;
    p.osd_event_alert = m_display->eventAlert;
    p.osd_enable_mic = m_display->micButton;
    p.osd_enable_audio = m_display->audioButton;
    p.auto_login = m_user->autoLogin;
    p.auto_login_id = m_user->autoLoginId;
    p.auto_login_password = m_user->autoLoginPassword;
    p.last_session_recovery = m_user->lastSessionRecovery;
    p.userinfo_check_logout = m_user->logoutWithoutConfirmation;
    p.auto_lockLogout_enable = m_user->autoLock;
    p.auto_lockLogout = m_user->lockType;
    p.auto_lockLogout_time = m_user->lockMinutes;
    p.auto_lockLogout_security_level = m_user->securityLevel;
    p.side_panel_pos = m_user->sidePanelPos;
    p.auto_restore_enable = m_user->autoRestore;
    p.auto_restore_min = m_user->restoreMinutes;
    p.log_storage_period = m_log->storagePeriod;
    p.log_output_count = m_log->outputCount;
    p.record_path = m_record->storageFolder;
    p.record_stream = m_record->recordStream;
    p.record_period = m_record->storagePeriod;
    // The map page holds no members for these two values; its accessors read the check box and the
    // text field at the moment of the call.
    p.event_alert = m_map->eventAlertEnabled();
    p.event_alert_sec = m_map->eventAlertSeconds();
    return p;
}

void QPreferenceDialog::slotClickedBtnOk()
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    // Built on the block as it is now, so a field outside the pages that changed while the dialog
    // was open keeps its newer value.
    const PREFERENCE_STRUCT changed = collect(hub->m_preference);
    // The block changes only once the file holds the new values, so what
    // runs keeps matching what the next start reads.
    if (!hub->savePreference(changed)) {
        QColorMessageBox box(QColorMessageBox::KindWarning, QString(),
                             tr("The preferences could not be saved."), QColorMessageBox::Done,
                             this, hub->getSkin());
        box.exec();
        // Leaving without close() keeps the dialog and its edits on screen for another try. The
        // steps below are skipped, so nobody is told of a change that was not stored.
        return;
    }
    // Has to come before the signal: a directly connected receiver runs inside the emit and would
    // otherwise read the old values from the hub.
    hub->m_preference = changed;
    QDeviceEventManager::instance()->setEventAlertTime(changed.osd_event_alert);
    emit hub->signalPreferenceChange();
    Database::QActiveLogDatabase *log = hub->getActiveLogDatabase();
    // The hub's own log database is preferred; the class's instance takes the entry when the hub
    // has none.
    if (!log)
        log = Database::QActiveLogDatabase::instance();
    log->addUserLog(kPreferenceChangedCode, hub->getLoginUserId());
    close();
}

} // namespace UI
