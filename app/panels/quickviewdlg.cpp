/*
 * Runs a frameless popup around one quick view panel, with two independent countdowns that end it.
 * The constructor stores the device and builds the widgets; the owner then calls connectDevice()
 * to start the stream and one of the timed show methods. m_device and the panel's connection are
 * let go together, whether by hiding, closing or destruction. Focus entering the dialog stops the
 * countdowns, and closeWindow() is the shared way out for the close button and a logout.
 */
#include "quickviewdlg.h"
#include "quickviewpanel.h"

#include <config/globalconfig.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/framelesshelper.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivoralabel.h>
#include <widgets/pixmapwidget.h>
#include <widgets/widgetfactory.h>
#include <widgets/dialogkeys.h>

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kTitleBarHeight = 28;
constexpr int kSwitchHeight = 28;
} // namespace

QuickViewDlg::QuickViewDlg(TySpDeviceInfo device, OvContainer *container, bool live,
                           QDateTime start, CPDIManageRegistry *registry, QWidget *parent,
                           Qt::WindowFlags flags)
    : QDialog(parent, flags), m_container(container), m_live(live), m_startTime(start),
      m_registry(registry)
{
    // On the panels' clock, so tests tick them by hand.
    m_closeTimer = new ORVALITEV2::PanelTimer(this);
    // Both timers tick once per kTickMs, and each tick takes the same amount off its countdown, so
    // interval and step have to stay equal.
    m_closeTimer->setInterval(kTickMs);
    m_hideTimer = new ORVALITEV2::PanelTimer(this);
    m_hideTimer->setInterval(kTickMs);
    m_skin = m_container ? m_container->skin() : nullptr;
    // Without a skin the dialog stays empty and inert.
    if (!m_skin)
        return;

    m_framelessHelper = new VkFramelessHelper(this);
    m_framelessHelper->manageForResize(this);

    // Comes before build(), which hands m_device to the new panel. There is no panel to release
    // yet, and the title waits for showEvent().
    setDeviceInfo(device);
    build();

    if (parent)
        connect(parent, &QObject::destroyed, this, &QuickViewDlg::closeWindow);
    // Nothing of one user's cameras stays open for the next.
    if (const IHubUsers *users = m_registry ? m_registry->GetConfig() : nullptr)
        users->connectLoginChanged(this, [this](bool loggedIn) {
            if (!loggedIn)
                closeWindow();
        });
    connect(m_hideTimer, &ORVALITEV2::PanelTimer::timeout, this, &QuickViewDlg::sltTimeoutHide);
    connect(m_closeTimer, &ORVALITEV2::PanelTimer::timeout, this, &QuickViewDlg::sltTimeoutClose);
}

QuickViewDlg::~QuickViewDlg()
{
    // Set first, so that a closeWindow() call arriving during the teardown returns at once and
    // emits nothing.
    m_closing = true;
    m_closeTimer->stop();
    m_hideTimer->stop();
    releasePanelView();
    m_device.reset();
    // The panel ends its session before the dialog's widgets go.
    delete m_streamSwitch;
    m_streamSwitch = nullptr;
    // m_panel is a guarded pointer: if the panel has already deleted itself it is null here, and
    // the delete does nothing.
    delete m_panel;
    m_panel = nullptr;
    delete m_framelessHelper;
    m_framelessHelper = nullptr;
}

void QuickViewDlg::releasePanelView()
{
    // There is no panel during the constructor's setDeviceInfo() call, nor after the panel has
    // closed itself.
    if (m_panel)
        m_panel->viewMenu()->slotActDisconnect();
}

void QuickViewDlg::build()
{
    // Changing window flags hides a visible widget in Qt, so this belongs here, before the first
    // show. The caller's own flags are kept.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);

    if (const QColor *color = m_skin->get_define_color(GUI_SKIN::kColorPanel))
        m_background = *color;
    const GUI_SKIN::LINEINFO *outline = m_skin->get_skin_line_info(GUI_SKIN::kLineBorder);
    const GUI_SKIN::LINEINFO *separator = m_skin->get_skin_line_info(GUI_SKIN::kLineSeparator);
    // Both lines are needed for the pens. Without them m_built stays false, no panel is made, and
    // paintEvent() leaves the painting to QDialog.
    if (!outline || !separator)
        return;
    // Only the width comes from the skin; the colour is fixed. The same width becomes the layout's
    // margin below.
    m_outlinePen = QPen(QColor(4, 12, 20), outline->width);
    m_separatorPen = QPen(separator->color, separator->width);

    m_titleBar = new UI::PixmapWidget(this, QString());
    m_titleBar->setImageMargins(1, 1, -1, 0);
    if (const QColor *color = m_skin->get_define_color(GUI_SKIN::kColorDeep))
        m_titleBar->setBackgroundColor(*color);
    m_titleBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_titleBar->setFixedHeight(kTitleBarHeight);
    auto *titleLayout = new QHBoxLayout(m_titleBar);
    titleLayout->setContentsMargins(1, 1, 1, 0);
    titleLayout->setSpacing(0);

    m_titleLabel = new QIvoraLabel(tr("Quick View"), m_titleBar, 0);
    if (const QColor *color = m_skin->get_define_color(GUI_SKIN::kColorBright))
        m_titleLabel->setTextColor(*color);
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontSchedule))
        m_titleLabel->setFont(*font);
    m_titleLabel->setContentsMargins(15, 0, 0, 0);
    m_closeButton = createButton(8, 22, 22, QString(), GUI_SKIN::kButtonPanelClose, kImageButton, m_titleBar);
    titleLayout->addWidget(m_titleLabel);
    if (m_closeButton) {
        titleLayout->addWidget(m_closeButton);
        connect(m_closeButton, &QIvoraButton::clicked, this, &QuickViewDlg::closeWindow);
    }

    QGlobalConfig *hub = m_registry ? m_registry->GetConfig() : nullptr;
    // The mode argument is 0 for live and 1 for instant playback, which begins at m_startTime.
    m_panel = new ORVALITEV2::QuickViewDisplyaWidget(hub, m_device, m_container, m_registry, m_live ? 0 : 1,
                                                     m_startTime, this);
    // Focus given to the panel goes to the dialog instead, so focusInEvent() sees it and can stop
    // the countdowns.
    m_panel->setFocusProxy(this);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("mdlg main vlayout"));
    // Keeps the child widgets off the outline that paintEvent() draws along the dialog's edge;
    // children paint over their parent and would cover it.
    const int margin = m_outlinePen.width();
    mainLayout->setContentsMargins(margin, margin, margin, margin);
    mainLayout->setAlignment(Qt::AlignTop);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(m_titleBar);
    auto *videoRow = new QHBoxLayout;
    videoRow->setContentsMargins(5, 5, 5, 5);
    videoRow->setSpacing(0);
    videoRow->addWidget(m_panel);
    mainLayout->addLayout(videoRow);
    resize(m_skin->get_coordinate_size(GUI_SKIN::kSizeQuickViewWidth),
           m_skin->get_coordinate_size(GUI_SKIN::kSizeQuickViewHeight));
    // Set before the stream switch is made, because the switch is optional: without it m_bottomRow
    // stays null and paintEvent() just omits the separator.
    m_built = true;

    if (!m_skin->get_text_button_info(GUI_SKIN::kTextButtonCombo))
        return;
    m_streamSwitch = createComboBox(0, 0, this);
    if (!m_streamSwitch)
        return;
    m_streamSwitch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_streamSwitch->setFixedHeight(kSwitchHeight);
    m_streamSwitch->addItem(QIvoraComboboxItem::Text, tr("High Stream"), int(kHighStream), int(kHighStream));
    m_streamSwitch->addItem(QIvoraComboboxItem::Text, tr("Low Stream"), int(kLowStream), int(kLowStream));
    // Starts on "Low Stream". The signal is connected only afterwards, so this choice does not run
    // slotStreamChanged().
    m_streamSwitch->setCurrentIndex(1);
    connect(m_streamSwitch, &QIvoraCombobox::itemChange, this, &QuickViewDlg::slotStreamChanged);
    mainLayout->addSpacing(0);
    m_bottomRow = new QHBoxLayout;
    m_bottomRow->setContentsMargins(5, 5, 5, 5);
    m_bottomRow->setSpacing(0);
    m_bottomRow->addWidget(m_streamSwitch);
    mainLayout->addLayout(m_bottomRow);

    resize(m_skin->get_coordinate_size(GUI_SKIN::kSizeQuickViewWidth),
           m_skin->get_coordinate_size(GUI_SKIN::kSizeQuickViewHeight));
}

void QuickViewDlg::setDeviceInfo(TySpDeviceInfo device)
{
    // An empty device or the current one changes nothing, so setting the same device again does
    // not interrupt its stream.
    if (!device || device == m_device)
        return;
    m_device = device;
    // The new device is connected by connectDevice().
    releasePanelView();
    if (isVisible())
        updateTitle();
}

void QuickViewDlg::setDeviceInfo(TySpDeviceInfo device, QDateTime start)
{
    // Tested here as well, so that a rejected device leaves the start time alone too.
    if (!device || device == m_device)
        return;
    m_startTime = start;
    setDeviceInfo(device);
}

void QuickViewDlg::clearDeviceInfo()
{
    releasePanelView();
    // With m_device empty, a reused popup accepts the same device again; otherwise setDeviceInfo()
    // would take it for the current one and ignore it.
    m_device.reset();
}

void QuickViewDlg::connectDevice()
{
    // Call this after setDeviceInfo(): only the panel is tested here, not the device.
    if (m_panel)
        m_panel->slotNeedConnectDevices({}, {m_device}, 0);
}

void QuickViewDlg::updateTitle()
{
    if (!m_device || !m_titleLabel)
        return;
    const QString title = QStringLiteral("%1 - %2").arg(m_device->GetDeviceName(true),
                                                        m_device->GetAddress());
    m_titleLabel->setText(title);
    setWindowTitle(title);
}

void QuickViewDlg::showWithTimeout(int seconds)
{
    // Widened before multiplying, so a large number of seconds cannot overflow int. Calling again
    // while the timer runs just refills the countdown.
    m_closeCountdown.store(qint64(seconds) * kTickMs);
    show();
    // A dialog kept open by a click counts no more.
    if (!m_closeTimer->isActive() && !m_kept)
        m_closeTimer->start();
}

void QuickViewDlg::showWithHideTimeout(qint64 milliseconds)
{
    m_hideCountdown.store(milliseconds);
    show();
    if (!m_hideTimer->isActive())
        m_hideTimer->start();
}

bool QuickViewDlg::isSaveDialogOpen() const
{
    return m_panel && m_panel->isSaveDialogOpen();
}

ORVALITEV2::QuickViewDisplyaWidget *QuickViewDlg::panel() const
{
    return m_panel.data();
}

bool QuickViewDlg::isCloseTimerActive() const
{
    return m_closeTimer->isActive();
}

bool QuickViewDlg::isHideTimerActive() const
{
    return m_hideTimer->isActive();
}

bool QuickViewDlg::hasDialogFocus() const
{
    const QWidget *focused = QApplication::focusWidget();
    // isAncestorOf() does not count the dialog itself, hence the separate comparison.
    return focused && (focused == this || isAncestorOf(focused));
}

void QuickViewDlg::slotStreamChanged()
{
    const QIvoraComboboxItem *item = m_streamSwitch ? m_streamSwitch->currentItemData() : nullptr;
    CPDIManage *session = m_panel ? m_panel->session() : nullptr;
    if (!item || !session)
        return;
    // The item's data is a StreamChoice: 0 for high, 1 for low.
    const int type = item->userData.toInt();
    // Playback only needs the search stream type; the channel request below is for live view.
    if (m_panel->isInstantPlayback()) {
        session->SetSearchStreamType(type);
        return;
    }
    // The panel's own device stands in when the dialog's has been cleared.
    const TySpDeviceInfo device = m_device ? m_device : m_panel->device();
    if (!device)
        return;
    session->SetStreamType(type);
    session->SetChannel(device->GetDeviceChannel(), 1, type, 1);
}

void QuickViewDlg::sltTimeoutClose()
{
    // The countdown is tested before it is reduced, so the end comes one tick after it reaches
    // zero: 3 seconds start as 3000, three ticks bring it to 0, and the fourth emits the signal.
    if (m_closeCountdown.load() > 0) {
        m_closeCountdown.fetch_sub(kTickMs);
        return;
    }
    m_closeTimer->stop();
    m_closeCountdown.store(0);
    // Emitted last, since the receiver may delete the dialog; no member is touched after it. The
    // dialog itself stays open here.
    emit signalClosed();
}

void QuickViewDlg::sltTimeoutHide()
{
    // The countdown need not be a multiple of the tick: 2500 goes to 1500, 500 and -500, and the
    // fourth tick hides the dialog.
    if (m_hideCountdown.load() > 0) {
        m_hideCountdown.fetch_sub(kTickMs);
        return;
    }
    // Stopped before the focus test, so a dialog spared because of its focus is not tried again
    // until the next showWithHideTimeout().
    m_hideTimer->stop();
    m_hideCountdown.store(0);
    // With the operator inside it, it stays as it is.
    if (hasDialogFocus())
        return;
    // The stream is released first, so a hidden popup does not keep it running.
    clearDeviceInfo();
    hide();
}

void QuickViewDlg::focusInEvent(QFocusEvent *event)
{
    QDialog::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // Only a mouse click or window activation keeps the dialog, and only when the owner asked for
    // it. m_kept is not reset afterwards, so later showWithTimeout() calls show the dialog without
    // starting the countdown.
    if (m_keepOpenOnFocus && (reason == Qt::MouseFocusReason || reason == Qt::ActiveWindowFocusReason)) {
        m_kept = true;
        if (m_closeTimer->isActive()) {
            m_closeTimer->stop();
            m_closeCountdown.store(0);
        }
    }
    // Unlike the close countdown, this one ends for any focus reason and without
    // setKeepOpenOnFocus().
    if (m_hideTimer->isActive()) {
        m_hideTimer->stop();
        m_hideCountdown.store(0);
    }
}

void QuickViewDlg::closeWindow()
{
    if (m_closing)
        return;
    m_closeTimer->stop();
    m_hideTimer->stop();
    releasePanelView();
    m_device.reset();
    // With WA_DeleteOnClose, Qt deletes the dialog later from the event loop, so the signal below
    // still leaves a living object.
    close();
    emit signalClosed();
}

void QuickViewDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // setDeviceInfo() skips the title while the dialog is hidden; this catches up.
    updateTitle();
}

void QuickViewDlg::paintEvent(QPaintEvent *event)
{
    if (m_closing || !m_built) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    if (m_bottomRow) {
        painter.setPen(m_separatorPen);
        const int y = m_bottomRow->geometry().top();
        painter.drawLine(0, y, width(), y);
    }
    // A one pixel pen draws the right and bottom lines one pixel beyond the rectangle. A panel
    // covering x = 10 to 109 therefore gets its lines at 9 and 110, just outside it, where the
    // panel cannot cover them.
    painter.setPen(m_outlinePen);
    if (m_panel)
        painter.drawRect(m_panel->geometry().adjusted(-1, -1, 0, 0));
    // Reduced by one for the same reason: at a width of 400 the lines fall on x = 0 and 399,
    // inside the dialog.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void QuickViewDlg::keyPressEvent(QKeyEvent *event)
{
    // Keys taken here do not reach QDialog, whose Escape handling would reject the dialog without
    // going through closeWindow().
    if (!UI::swallowClosingKey(event))
        QDialog::keyPressEvent(event);
}

void QuickViewDlg::mousePressEvent(QMouseEvent *event)
{
    if (m_titleBar && m_titleBar->geometry().contains(event->pos())) {
        m_dragging = true;
        // Kept in the dialog's own coordinates, as the offset of the grab point from its top left
        // corner.
        m_pressPosition = event->pos();
    }
    QDialog::mousePressEvent(event);
}

void QuickViewDlg::mouseMoveEvent(QMouseEvent *event)
{
    // Global position minus grab offset gives the new corner: grabbed at (50, 10) with the pointer
    // now at (650, 310), the dialog moves to (600, 300). Having no window frame, it needs no
    // further correction.
    if (m_dragging)
        move(event->globalPos() - m_pressPosition);
    QDialog::mouseMoveEvent(event);
}

void QuickViewDlg::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}
