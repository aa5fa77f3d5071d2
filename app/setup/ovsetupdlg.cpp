/*
 * Runs the setup window: it builds the title bar, four tabs and the Save and Close buttons, and
 * carries changes from the tabs into the working configuration. The constructor fills SetupContext
 * before it builds anything, because the tabs read the skin from there as they are constructed.
 * Save and Close both go through applyChangedConfig(), which asks the tabs to apply their changes,
 * collects a flag for each changed area and passes the flags to the configuration's update(). The
 * remaining code handles dragging, the window modes and their stored geometries, keys and
 * painting.
 */
#include "ovsetupdlg.h"

#include <setup/backup/qbackupdlg.h>
#include <setup/devices/qdevicedlg.h>
#include <setup/events/qeventdlg.h>
#include <setup/framework/qsetuptab.h>
#include <setup/framework/setupcontext.h>
#include <setup/users/quserdlg.h>

#include <config/globalconfig.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivorabutton.h>
#include <widgets/ovcontainer.h>
#include <widgets/titlebar.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QSpacerItem>

#include <new>

OvSetupDlg::OvSetupDlg(QWidget *parent, Qt::WindowFlags flags, OvContainer *container,
                       QGlobalConfig *config)
    : QDialog(parent, flags), m_container(container), m_config(config),
      m_context(SetupContext::instance())
{
    // The pages and dialogs of this window take the skin and the working
    // copy from here.
    m_skin = container ? container->skin() : nullptr;
    // Must come before initUI(): QTabDialog copies the skin pointer in its constructor, so a tab
    // made earlier would stay without a skin.
    m_context->owner = container;
    m_context->skin = m_skin;
    m_context->callback = this;
    m_context->config = config;
    initUI();
}

OvSetupDlg::~OvSetupDlg()
{
    // A child widget deleted by hand leaves its parent's child list, so the base destructor does
    // not delete it again.
    delete m_tabWidget;
    m_tabWidget = nullptr;
    delete m_buttons[0];
    delete m_buttons[1];
    // The main panel frees the copy right after this window: nothing may
    // reach either through the context afterwards.
    if (m_context->callback == this)
        m_context->callback = nullptr;
    // Like the callback, the pointer is cleared only while it is still this window's own; a window
    // that has filled the context since then keeps its entry.
    if (m_context->config == m_config)
        m_context->config = nullptr;
}

void OvSetupDlg::initUI()
{
    // Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint.
    setWindowFlags(windowFlags() | Qt::WindowFlags(0x1803));
    // close() only hides the window. The object lives on, so closeWindow() can still emit
    // signalClose() after applyChangedConfig() has closed it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // initTitleBar() also makes the tab widget and both buttons, which the layout below uses
    // without testing. When it returns true, m_skin is known to be set as well.
    if (!initTitleBar())
        return;

    auto *layout = new QVBoxLayout(this);
    const int border = m_borderPen.width();
    layout->setContentsMargins(border, border, border, border);
    layout->addWidget(m_titleBar);
    layout->setSpacing(0);
    layout->addSpacing(10);

    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    tabRow->addWidget(m_tabWidget);
    layout->addLayout(tabRow);

    auto *buttonRow = new QWidget(this);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttonRow->setFixedHeight(50);
    auto *buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(20, 8, 20, 8);
    buttons->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    buttons->setSpacing(8);
    // The expanding spacer comes first and pushes both buttons to the right end of the row.
    buttons->addSpacerItem(new QSpacerItem(10, 50, QSizePolicy::Expanding, QSizePolicy::Fixed));
    buttons->addWidget(m_buttons[0]);
    buttons->addWidget(m_buttons[1]);
    layout->addWidget(buttonRow);

    resize(m_skin->get_coordinate_size(GUI_SKIN::kSizeSetupWidth),
           m_skin->get_coordinate_size(GUI_SKIN::kSizeSetupHeight) - 7);
    initTabs();
}

void OvSetupDlg::initTabs()
{
    GUI_SKIN::LINEINFO *line = m_skin->get_skin_line_info(GUI_SKIN::kLineSeparator);
    const QColor *fill = m_skin->get_define_color(GUI_SKIN::kColorPanel);
    // Gives a tab the fill and bottom line that QTabDialog::paintTab() uses, then adds it under
    // its icon and title.
    auto place = [&](QTabDialog *tab, GUI_SKIN::ICONIMG *icon, const QString &text) {
        tab->setBackgroundColor(fill ? *fill : QColor());
        if (line)
            tab->setBorderPen(line->width, line->color);
        m_tabWidget->addTab(tab, icon->icon ? *icon->icon : QIcon(), icon->width, icon->height, text);
    };
    for (int index = 0; index < 4; ++index) {
        // A missing icon ends the loop instead of skipping one tab, so a tab's position always
        // equals its loop index. slotCurrentTabChanged() relies on that.
        GUI_SKIN::ICONIMG *icon = m_skin->get_icon_image(quint16(index));
        if (!icon)
            break;
        QTabDialog *tab = nullptr;
        QString text;
        switch (index) {
        case 0:
            tab = m_deviceTab = new (std::nothrow) QDeviceDlg(this, Qt::WindowFlags());
            text = tr("Devices");
            break;
        case 1:
            tab = m_userTab = new (std::nothrow) QUserDlg(this, Qt::WindowFlags());
            text = tr("User");
            break;
        case 2:
            tab = m_eventTab = new (std::nothrow) QEventDlg(this, Qt::WindowFlags());
            text = tr("Event");
            break;
        default:
            tab = m_backupTab = new (std::nothrow) QBackupDlg(this, Qt::WindowFlags());
            text = tr("Backup");
            break;
        }
        if (!tab)
            break;
        place(tab, icon, text);
    }
    m_tabWidget->setCurrentIndex(0);
    // The working copy is handed out after the loop, and only to tabs that were built. The backup
    // tab is not given it here and takes no part in applyChangedConfig().
    if (m_deviceTab)
        m_deviceTab->setConfig(m_config);
    if (m_userTab)
        m_userTab->setConfig(m_config);
    if (m_eventTab)
        m_eventTab->setConfig(m_config);
}

// A colour the skin lacks leaves the member as it was. Called from initTitleBar() after the skin
// has been tested, since m_skin is used here without a check.
void OvSetupDlg::loadSkinColors()
{
    if (QColor *color = m_skin->get_define_color(GUI_SKIN::kColorPanel))
        m_backgroundColor = *color;
    if (QColor *color = m_skin->get_define_color(GUI_SKIN::kColorDeep))
        m_activeColor = *color;
    if (QColor *color = m_skin->get_define_color(GUI_SKIN::kColorGround))
        m_inactiveColor = *color;
}

// Makes all the controls that initUI() then lays out. False means that the skin or its border line
// is missing or that a control could not be made; initUI() then stops before the layout and the
// tabs.
bool OvSetupDlg::initTitleBar()
{
    if (!m_skin)
        return false;
    loadSkinColors();
    GUI_SKIN::LINEINFO *line = m_skin->get_skin_line_info(GUI_SKIN::kLineBorder);
    if (!line)
        return false;
    m_borderPen.setWidth(line->width);
    m_borderPen.setColor(line->color);

    m_titleBar = new (std::nothrow) UI::Titlebar(this, m_container, UI::Titlebar::NoMinimize);
    if (!m_titleBar)
        return false;
    m_titleBar->setMaximizeState(0);
    connect(m_titleBar, SIGNAL(movePosition(QPoint)), this, SLOT(moveWindow(QPoint)));
    m_titleBar->setTitle(tr("Setup"));
    m_titleBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_titleBar->setFixedHeight(m_skin->get_coordinate_size(GUI_SKIN::kSizeSetupTitleBar));
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontSetupTitle))
        m_titleBar->setTitleFont(*font);
    m_titleBar->setContentsMargins(30, 0, 0, 0);
    m_titleBar->setBorderless(true);

    if (!initTabWidget())
        return false;

    // QT_TR_NOOP only marks the texts for translation; tr() looks them up when the button text is
    // set. Index 0 is Save and index 1 is Close, as the connections below expect.
    static const char *const texts[2] = {QT_TR_NOOP("Save"), QT_TR_NOOP("Close")};
    for (int i = 0; i < 2; ++i) {
        m_buttons[i] = createButton(1, 134, 34, QString(), GUI_SKIN::kButtonPopup, kImageButton, this);
        if (!m_buttons[i])
            return false;
        m_buttons[i]->setToolTip(QString::fromLatin1(texts[i]), 3000);
        m_buttons[i]->setText(tr(texts[i]));
    }
    connect(m_buttons[0], SIGNAL(clicked()), this, SLOT(slotSaveConfig()));
    connect(m_buttons[1], SIGNAL(clicked()), this, SLOT(closeWindow()));
    return true;
}

bool OvSetupDlg::initTabWidget()
{
    m_tabWidget = new (std::nothrow) QSetupTab(this, m_container);
    if (!m_tabWidget)
        return false;
    m_tabWidget->setDocumentMode(true);
    m_tabWidget->setAttribute(Qt::WA_NoSystemBackground, true);
    m_tabWidget->setWindowFlags(Qt::FramelessWindowHint);
    m_tabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Connected before initTabs() adds any tab, so the slot tests each tab pointer before using
    // it.
    connect(m_tabWidget, SIGNAL(currentChanged(int)), this, SLOT(slotCurrentTabChanged(int)));
    return true;
}

// Pages reach this through SetupContext::callback. It changes only the title bar's look, not the
// real window activation.
void OvSetupDlg::setWindowActive(bool active)
{
    if (m_titleBar)
        m_titleBar->setActiveState(active);
}

// May return null when memory runs out, so callers test the result. They also delete the box after
// exec(), or it would stay a child of this window until that is destroyed.
QColorMessageBox *OvSetupDlg::makeMessageBox(int kind, const QString &text, int buttonSet)
{
    return new (std::nothrow) QColorMessageBox(kind, QString(), text, buttonSet, this, m_skin);
}

// The result depends on the mode. When saving, 1 means nothing had changed and 0 means the changes
// were passed on. When closing, 1 means the user discarded them, and 0 covers both no changes and
// an update.
int OvSetupDlg::applyChangedConfig(bool saving)
{
    int flags = 0;
    // Each tab is asked in turn, whatever the earlier ones reported, because applyChanges() does
    // the work as well as reporting it. Changes in devices and events, for example, give
    // ChangedDevices together with ChangedEvents.
    if (m_deviceTab && m_deviceTab->applyChanges(m_config, 1) != 0)
        flags = ChangedDevices;
    if (m_userTab && m_userTab->applyChanges(m_config, 1) != 0)
        flags += ChangedUsers;
    if (m_eventTab && m_eventTab->applyChanges(m_config, 1) != 0)
        flags |= ChangedEvents;

    if (saving) {
        if (!flags)
            return 1;
        if (m_config)
            m_config->update(flags);
        return 0;
    }
    if (!flags)
        return 0;
    QColorMessageBox *box =
        makeMessageBox(4, tr("Do you want to save the changed configuration."), QColorMessageBox::YesNo);
    if (box) {
        box->exec();
        // The answer is read before the box is deleted. Only No discards; otherwise control falls
        // through to update(flags).
        const bool discard = box->clickedId() == QColorMessageBox::IdNo;
        delete box;
        if (discard) {
            if (m_config)
                m_config->update(0);
            close();
            return 1;
        }
    }
    if (m_config)
        m_config->update(flags);
    return 0;
}

void OvSetupDlg::slotSaveConfig()
{
    // A nonzero result means there was nothing to save, so no message appears.
    if (applyChangedConfig(true) != 0)
        return;
    if (QColorMessageBox *box = makeMessageBox(1, tr("Save Complete"), QColorMessageBox::Done)) {
        box->exec();
        delete box;
    }
}

void OvSetupDlg::closeWindow()
{
    // The result is not needed: signalClose() is emitted whether the changes were kept, discarded
    // or absent.
    applyChangedConfig(false);
    emit signalClose();
}

void OvSetupDlg::slotCurrentTabChanged(int index)
{
    // The numbers are the tab positions from initTabs(), 0 for devices and 1 for users. The other
    // two tabs are not told about the switch.
    if (m_deviceTab)
        m_deviceTab->setActive(index == 0);
    if (m_userTab)
        m_userTab->setActive(index == 1);
}

void OvSetupDlg::moveWindow(QPoint pt)
{
    // A window that is not maximized just follows the drag offset. Dragging a maximized one first
    // restores the set-up size, then places the window under the cursor.
    if (m_windowMode != ModeMaximized) {
        move(pos() + pt);
        return;
    }
    m_windowMode = ModeNormal;
    if (m_skin)
        resize(m_skin->get_coordinate_size(GUI_SKIN::kSizeSetupWidth),
               m_skin->get_coordinate_size(GUI_SKIN::kSizeSetupHeight));
    if (m_titleBar)
        m_titleBar->setMaximizeState(0);
    // The cursor keeps its relative place on the title bar.
    const QPoint cursor = QCursor::pos();
    // The press position is a percentage of the title bar, so it carries over to the narrower
    // window. With the cursor at x 1000, a press at 25 percent and a restored width of 800, the
    // left edge goes to 1000 - 200 = 800. The resize above must come first because width() is read
    // here.
    const double xPercent = m_titleBar ? m_titleBar->pressXPercent() : 0;
    const double yPercent = m_titleBar ? m_titleBar->pressYPercent() : 0;
    const int barHeight = m_titleBar ? m_titleBar->height() : 0;
    const int x = int(cursor.x() - xPercent / 100.0 * width());
    const int y = int(cursor.y() - barHeight * (yPercent / 100.0));
    move(x, y);
}

QRect OvSetupDlg::availableGeometry() const
{
    QScreen *s = screen();
    return s ? s->availableGeometry() : QRect();
}

void OvSetupDlg::setWindowMode(int flag)
{
    int mode = flag;
    switch (flag) {
    case ModeNormal:
        setWindowState(Qt::WindowActive);
        // A QRect that was never filled has its right edge left of its left edge, so this test
        // skips restoring until a normal geometry has been stored.
        if (m_normalGeometry.left() <= m_normalGeometry.right()
            && m_normalGeometry.top() <= m_normalGeometry.bottom()) {
            setGeometry(m_normalGeometry);
            const QRect available = availableGeometry();
            // The move replaces the stored position, so only the size is restored. A
            // 1000-pixel-wide window on a 1920-pixel-wide area starts 460 pixels from that area's
            // left edge.
            move(available.left() + (available.width() - width()) / 2,
                 available.top() + (available.height() - height()) / 2);
        }
        m_modeBeforeMinimize = ModeNormal;
        break;
    case ModeMinimized:
    case ModeFullScreen:
        // The geometry is stored only when coming from the normal mode; otherwise the maximized
        // rectangle would overwrite the size to return to.
        if (m_modeBeforeMinimize == ModeNormal)
            m_normalGeometry = geometry();
        setWindowState((flag == ModeMinimized ? Qt::WindowMinimized : Qt::WindowFullScreen) | Qt::WindowActive);
        break;
    case ModeMaximized:
        if (m_modeBeforeMinimize == ModeNormal)
            m_normalGeometry = geometry();
        m_modeBeforeMinimize = ModeMaximized;
        // Maximizing here means filling the available area by geometry. Qt's own maximized state
        // is not set, so m_windowMode has to remember it.
        m_maximizedGeometry = availableGeometry();
        setGeometry(m_maximizedGeometry);
        break;
    // Returns from the minimized or full-screen state to whichever mode came before. The variable
    // mode is rewritten to that mode, so the title bar and m_windowMode never receive the 4.
    case 4:
        setWindowState(Qt::WindowActive);
        if (m_modeBeforeMinimize == ModeMaximized) {
            setGeometry(m_maximizedGeometry);
            mode = ModeMaximized;
        } else {
            setGeometry(m_normalGeometry);
            mode = ModeNormal;
        }
        break;
    default:
        break;
    }
    if (m_titleBar)
        m_titleBar->setMaximizeState(mode);
    m_windowMode = quint8(mode);
}

void OvSetupDlg::setMaxMode(bool isReset)
{
    // True measures the screen's available area again; false goes back to the area measured last.
    if (isReset) {
        m_maximizedGeometry = availableGeometry();
        setGeometry(m_maximizedGeometry);
    } else {
        setGeometry(m_maximizedGeometry);
    }
}

void OvSetupDlg::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject the dialog on Escape, bypassing closeWindow() and its question about
    // changes, and on Enter it would click a default button. Both keys stop here; others go to the
    // base class.
    switch (event->key()) {
    case Qt::Key_Escape:
        event->ignore();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void OvSetupDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
    // The top 100 pixels are painted over the background in the active or inactive colour. The
    // border comes last so that neither fill covers it.
    painter.fillRect(QRect(0, 0, width(), 100), isActiveWindow() ? m_activeColor : m_inactiveColor);
    painter.setPen(m_borderPen);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void OvSetupDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
}
