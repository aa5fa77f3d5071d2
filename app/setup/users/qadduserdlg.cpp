/*
 * Builds the frameless editor window for a user or a user group and passes its data to and from
 * the pages. The base constructor makes the title bar and the buttons, a derived constructor adds
 * its pages, and finishLayout then puts the button row below them. After that the owner calls
 * setUserInfo or setUserGroupInfo once to hand every page the working lists. A change of group or
 * permission level comes back through a slot, is kept in m_group and is passed on to all pages.
 * "OK" asks the pages in strip order to save, and isAccepted() tells the outcome once the window
 * is closed.
 */
#include "qadduserdlg.h"

#include "quserallowdlgs.h"
#include "quserauthoritydlg.h"
#include "qusernamedlg.h"

#include <setup/framework/setupcontext.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivorabutton.h>
#include <widgets/ovcontainer.h>
#include <widgets/topcolumn.h>
#include <widgets/titlebar.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QPainter>

QUserEditorDlg::QUserEditorDlg(QWidget *parent, Qt::WindowFlags flags, const QString &title, bool borderless)
    : QTabDialog(parent, flags)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setWindowFlags(windowFlags() | Qt::Dialog | Qt::WindowTitleHint);
    // With a translucent window Qt paints no ground of its own, so paintEvent has to fill the
    // whole rectangle.
    setAttribute(Qt::WA_TranslucentBackground, true);
    // Each early return here leaves m_ok null and m_built false. The derived constructors test
    // m_ok and then add no pages.
    if (!m_skin)
        return;
    if (const QColor *c = m_skin->get_define_color(GUI_SKIN::kColorPanel))
        m_backgroundColor = *c;
    const GUI_SKIN::LINEINFO *border = m_skin->get_skin_line_info(GUI_SKIN::kLineBorder);
    if (!border)
        return;
    m_borderPen = QPen(border->color, border->width);

    m_titleBar = new UI::Titlebar(this, m_context->owner, UI::Titlebar::CloseOnly | UI::Titlebar::TitleLabel);
    connect(m_titleBar, &UI::Titlebar::movePosition, this, &QUserEditorDlg::moveWindow);
    m_titleBar->setTitle(title);
    m_titleBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_titleBar->setFixedHeight(m_skin->get_coordinate_size(GUI_SKIN::kSizeDialogTitleBar));
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontDialogTitle))
        m_titleBar->setTitleFont(*font);
    m_titleBar->setContentsMargins(10, 0, 5, 0);
    if (borderless)
        m_titleBar->setBorderless(true);

    if (m_skin->get_text_button_info(GUI_SKIN::kTextButtonPlain)) {
        auto make = [&](const QString &text) {
            QIvoraButton *b =
                createButton(1, 134, 34, QString(), GUI_SKIN::kButtonPopup, kImageButton, this, 0);
            if (!b)
                return b;
            b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            if (QFont *font = m_skin->get_font(GUI_SKIN::kFontSmall))
                b->setFont(*font);
            b->setToolTip(text, 3000);
            b->setText(text);
            b->setContentsMargins(0, 0, 0, 0);
            return b;
        };
        m_ok = make(tr("OK"));
        m_cancel = make(tr("Cancel"));
        if (m_ok)
            connect(m_ok, SIGNAL(clicked()), this, SLOT(slotSaveConfig()));
        if (m_cancel)
            connect(m_cancel, SIGNAL(clicked()), this, SLOT(closeWindow()));
    }

    const int w = m_borderPen.width();
    QVBoxLayout *box = UI::topColumn(this, w, w, w, w);
    box->addWidget(m_titleBar);
    box->addSpacing(10);
    // finishLayout does nothing unless both buttons were made.
    m_built = m_ok && m_cancel;
}

void QUserEditorDlg::finishLayout()
{
    if (!m_built || !m_strip)
        return;
    m_buttonRow = new QWidget(this);
    m_buttonRow->setFixedHeight(50);
    m_buttonRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_buttonRow->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(20, 8, 20, 8);
    row->setSpacing(0);
    row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The expanding spacer takes the free width and so pushes the buttons to the right, although
    // the row itself is aligned left.
    row->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding));
    for (QIvoraButton *b : {m_ok, m_cancel}) {
        row->addSpacing(8);
        row->addWidget(b);
    }
    if (auto *box = qobject_cast<QBoxLayout *>(layout()))
        box->addWidget(m_buttonRow);
    setFixedSize(m_skin->get_coordinate_size(GUI_SKIN::kSizeAddUserWidth),
                 m_skin->get_coordinate_size(GUI_SKIN::kSizeAddUserHeight));
    const GUI_SKIN::LINEINFO *separator = m_skin->get_skin_line_info(GUI_SKIN::kLineSeparator);
    if (!separator)
        return;
    m_separatorPen = QPen(separator->color, separator->width);
    // Strip buttons go by id, counted from 1, while strip positions and pages count from 0. All
    // three calls therefore mean the first page.
    m_strip->slotClickedMenuButton(1);
    m_strip->setCurrentIndex(0);
    setCurrentPage(0);
}

int QUserEditorDlg::pageCount() const
{
    // The cap keeps loops over m_pages within kMaxPages, and the 0 without a strip makes them run
    // no rounds.
    return m_strip ? std::min(m_strip->count(), int(kMaxPages)) : 0;
}

bool QUserEditorDlg::changeGroupOfPages(const TySpUserGroupInfo &group)
{
    return fillPages([&](QMenuDialog *page) { page->changeGroup(group); });
}

// Stops at the first empty slot; pages ahead of it have been filled by then and stay so.
bool QUserEditorDlg::fillPages(const std::function<void(QMenuDialog *)> &fill)
{
    if (!m_strip)
        return false;
    for (int i = 0; i < pageCount(); ++i) {
        if (!m_pages[i])
            return false;
        fill(m_pages[i]);
    }
    return true;
}

// The lists are kept as pointers and read again when the group changes, so the caller must keep
// them alive as long as the editor is in use.
void QUserEditorDlg::keepLists(int mode, QList<TySpDeviceInfo> *devices, QList<TySpDeviceGroupInfo> *deviceGroups,
                               QList<TySpFavoriteInfo> *favorites, QList<TySpUserGroupInfo> *userGroups,
                               const TySpUserGroupInfo &group)
{
    m_mode = mode;
    m_devices = devices;
    m_deviceGroups = deviceGroups;
    m_favorites = favorites;
    m_userGroups = userGroups;
    m_group = group;
}

void QUserEditorDlg::moveWindow(QPoint offset)
{
    move(pos() + offset);
}

void QUserEditorDlg::closeWindow()
{
    m_accepted = false;
    close();
}

// A page answers 0 when it has stored its part. Any other value ends the save with the window
// still open, and the pages after it are not asked.
void QUserEditorDlg::slotSaveConfig()
{
    if (!m_strip)
        return;
    for (int i = 0; i < pageCount(); ++i) {
        QMenuDialog *p = m_pages[i];
        if (!p)
            return;
        if (p->saveData() == 0)
            continue;
        const QString message = p->text();
        if (!message.isEmpty()) {
            // The refusing page is brought to the front before the box opens, so the message
            // appears over the fields it is about.
            m_strip->slotClickedMenuButton(m_strip->buttonId(i));
            QColorMessageBox box(2, QString(), message, QColorMessageBox::Done, this, m_skin);
            box.exec();
        }
        return;
    }
    // Saving and cancelling both end in close(); this flag is what tells them apart.
    m_accepted = true;
    close();
}

void QUserEditorDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
    painter.setPen(m_borderPen);
    // Qt draws a rectangle's right and bottom lines one pixel beyond its size. For a window 600
    // wide the line would fall on x = 600, outside the last column 599, hence the -1.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_buttonRow && m_separatorPen.width() > 0) {
        const int w = m_borderPen.width();
        const int y = m_buttonRow->geometry().top();
        painter.setPen(m_separatorPen);
        // Starts and ends one border width inside the window, so the separator does not cross the
        // frame.
        painter.drawLine(w, y, width() - w, y);
    }
}

QAddUserDlg::QAddUserDlg(QWidget *parent, Qt::WindowFlags flags, void *)
    : QUserEditorDlg(parent, flags, tr("Add User"), true)
{
    m_mode = 2;
    if (!m_ok)
        return;
    // The order fixes the button ids: Name is 1 and Authority is 5. setUserInfo hides ids 2 to 5
    // for one user and relies on this order.
    addPage<QUserNameDlg>(tr("Name"));
    addPage<QUserDeviceDlg>(tr("Device"));
    addPage<QUserDeviceGroupDlg>(tr("Device Group"));
    addPage<QUserFavoriteDlg>(tr("Favorite"));
    addPage<QUserAuthorityDlg>(tr("Authority"));
    finishLayout();
}

int QAddUserDlg::setUserInfo(int mode, QList<TySpDeviceInfo> *devices, QList<TySpDeviceGroupInfo> *deviceGroups,
                             QList<TySpFavoriteInfo> *favorites, QList<TySpUserGroupInfo> *userGroups,
                             QList<TySpUserInfo> *users, TySpUserGroupInfo group, TySpUserInfo user)
{
    keepLists(mode, devices, deviceGroups, favorites, userGroups, group);
    m_users = users;
    m_user = user;
    if (!m_strip)
        return -2;
    // Before any page is filled: the Name page reports its group while it
    // is filled, and the rights page must then act in this mode.
    for (int i = 0; i < pageCount(); ++i)
        if (m_pages[i])
            m_pages[i]->setEditMode(mode);
    if (mode == 3) {
        if (m_titleBar)
            m_titleBar->setTitle(tr("Modify User"));
        // The built-in user: its name and password only.
        if (user && user->user_index == 1)
            for (int id = 2; id <= 5; ++id)
                m_strip->hideButton(id);
    }
    // Passes m_group instead of the parameter. slotChangeGroup can replace m_group while an
    // earlier page is being filled, and the pages after it must then get the new group.
    const bool filled = fillPages([&](QMenuDialog *page) {
        page->setUserInfo(mode, devices, deviceGroups, favorites, userGroups, users, m_group, user);
    });
    return filled ? 0 : -2;
}

// Looks the key up in the kept list; a key that matches no group leaves m_group and the pages as
// they were.
void QAddUserDlg::slotChangeGroup(QString key)
{
    if (!m_userGroups)
        return;
    for (const TySpUserGroupInfo &g : qAsConst(*m_userGroups))
        if (g && g->user_group_key == key) {
            m_group = g;
            changeGroupOfPages(m_group);
            return;
        }
}

QAddUserGroupDlg::QAddUserGroupDlg(QWidget *parent, Qt::WindowFlags flags, void *)
    : QUserEditorDlg(parent, flags, tr("Add User Group"), false)
{
    m_mode = 0;
    if (!m_ok)
        return;
    addPage<QUserGroupNameDlg>(tr("Name"));
    addPage<QUserDeviceDlg>(tr("Device"));
    addPage<QUserAuthorityDlg>(tr("Authority"));
    finishLayout();
}

int QAddUserGroupDlg::setUserGroupInfo(int mode, QList<TySpDeviceInfo> *devices,
                                       QList<TySpDeviceGroupInfo> *deviceGroups, QList<TySpFavoriteInfo> *favorites,
                                       QList<TySpUserGroupInfo> *userGroups, TySpUserGroupInfo group)
{
    keepLists(mode, devices, deviceGroups, favorites, userGroups, group);
    if (!m_strip)
        return -2;
    if (mode == 1 && m_titleBar)
        m_titleBar->setTitle(tr("Modify User Group"));
    const bool filled = fillPages([&](QMenuDialog *page) {
        page->setUserGroupInfo(mode, devices, deviceGroups, favorites, userGroups, group);
    });
    return filled ? 0 : -2;
}

// Writes the level into the group object itself before the pages are told, so they read the new
// value. The test for an equal level ends the round if a page reports the same level back.
void QAddUserGroupDlg::slotChangePermissionLevel(int level)
{
    if (!m_group || level == m_group->permission_level)
        return;
    m_group->permission_level = level;
    changeGroupOfPages(m_group);
}
