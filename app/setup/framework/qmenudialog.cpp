/*
 * Gives setup pages a common base: skin values are read at construction, and the operations an
 * owner calls have defaults that do nothing and return a fixed value, so a page overrides just
 * those it handles. Registered widgets sit in one ordered list, which fills the button bar and is
 * emptied by the destructor. They must be registered before ownedWidgetBar runs, because the bar
 * takes the list as it stands.
 */
#include "qmenudialog.h"

#include "setupcontext.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/topcolumn.h>

#include <QBoxLayout>
#include <QSpacerItem>

QMenuDialog::QMenuDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_context(SetupContext::instance())
{
    // A page lives inside its tab dialog, not in a window of its own.
    if (parent && !(flags & Qt::WindowType_Mask))
        setWindowFlags(windowFlags() & ~Qt::WindowType_Mask);
    m_skin = m_context->skin;
    if (m_skin)
        applySkin();
}

QMenuDialog::~QMenuDialog()
{
    // The widgets go before the base destructor runs: a deleted child leaves its parent's list, so
    // Qt does not delete it again. Registering a widget twice would delete it twice.
    for (OwnedWidget *owned : m_ownedWidgets) {
        delete owned->widget;
        delete owned;
    }
    m_ownedWidgets.clear();
}

void QMenuDialog::applySkin()
{
    if (!m_skin)
        return;
    if (QColor *color = m_skin->get_define_color(GUI_SKIN::kColorPanel))
        m_backgroundColor = *color;
    if (GUI_SKIN::LINEINFO *line = m_skin->get_skin_line_info(GUI_SKIN::kLineSeparator)) {
        m_borderPen.setWidth(line->width);
        m_borderPen.setColor(line->color);
    }
    // The font is borrowed from the skin and may be null, while the colours and the line above are
    // copied and keep their old values if the skin has none.
    m_pageFont = m_skin->get_font(GUI_SKIN::kFontSmall);
}

bool QMenuDialog::setPageVisible(bool visible)
{
    // Compares the kept flag, not isVisible(), which is also false for a shown page whose parent
    // is hidden.
    if (visible == m_pageShown)
        return m_pageShown;
    if (visible)
        show();
    else
        hide();
    m_pageShown = visible;
    return true;
}

void QMenuDialog::checkClicked(int, bool) {}
void QMenuDialog::setActive(bool) {}
bool QMenuDialog::reservedCheckA() { return false; }
bool QMenuDialog::reservedCheckB() { return true; }
int QMenuDialog::reservedCount() { return 0; }
int QMenuDialog::applyChanges(QGlobalConfig *, int) { return 0; }
int QMenuDialog::saveData() { return 0; }

int QMenuDialog::setUserGroupInfo(int, QList<TySpDeviceInfo> *, QList<TySpDeviceGroupInfo> *,
                                  QList<TySpFavoriteInfo> *, QList<TySpUserGroupInfo> *,
                                  TySpUserGroupInfo group)
{
    // The group came by value, so this drops the parameter's own hold and leaves the caller's
    // handle as it was.
    group.reset();
    return 0;
}

int QMenuDialog::setUserInfo(int, QList<TySpDeviceInfo> *, QList<TySpDeviceGroupInfo> *,
                             QList<TySpFavoriteInfo> *, QList<TySpUserGroupInfo> *,
                             QList<TySpUserInfo> *, TySpUserGroupInfo group, TySpUserInfo user)
{
    group.reset();
    user.reset();
    return 0;
}

int QMenuDialog::setConfig(QGlobalConfig *) { return 0; }

int QMenuDialog::changeGroup(TySpUserGroupInfo group)
{
    group.reset();
    return 0;
}

void QMenuDialog::reservedNotify(int) {}
void QMenuDialog::reservedHookA() {}
void QMenuDialog::reservedHookB() {}

void QMenuDialog::slotCheckClicked(int selectRow, bool bCheck)
{
    checkClicked(selectRow, bCheck);
}

// QDialog sends close requests through here as well, so with an empty body it takes hide() to
// remove the page.
void QMenuDialog::reject() {}

QWidget *QMenuDialog::ownedWidgetBar(int lastId, int searchAfterId, QWidget *search)
{
    auto *bar = new QWidget(this);
    bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->setSpacing(0);
    for (const OwnedWidget *owned : m_ownedWidgets) {
        row->addWidget(owned->widget);
        if (owned->id != lastId)
            row->addSpacing(8);
        // This gap adds to the 8 pixels above, 194 in all, or 186 when the widget is also that of
        // lastId. If no id matches, the search box is not placed.
        if (owned->id == searchAfterId) {
            row->addSpacing(186);
            row->addWidget(search);
            row->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
        }
    }
    return bar;
}

void QMenuDialog::layOutRegisterPage(QWidget *bar, QWidget *groups, QWidget *list, int bottomMargin, int stretch)
{
    QVBoxLayout *column = UI::topColumn(this, 0, 10, 0, 0);
    column->addWidget(bar);
    column->addSpacing(8);
    auto *lists = new QHBoxLayout;
    lists->setContentsMargins(0, 0, 0, bottomMargin);
    lists->setSpacing(0);
    lists->addWidget(groups);
    lists->addSpacing(8);
    lists->addWidget(list);
    // Of the items added here this one has the stretch, so with a positive value spare height goes
    // to the lists and not to the bar.
    column->addLayout(lists, stretch);
}
