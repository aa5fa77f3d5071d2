/*
 * Fills the base dialog with a title bar and a stack of four search pages, and switches the stack
 * by the kind a page sends. The constructor runs the three init steps. A kind chosen in a page's
 * combo travels through that page's changeWidget signal to changeSearchType, which finds the stack
 * index in kKindPages. All four pages are created with the dialog and stay alive while hidden, so
 * switching does not rebuild them.
 */
#include "eventsearchpopupdlg.h"

#include "bookmarksearchwidget.h"
#include "eventsearchwidget.h"
#include "poseventsearchwidget.h"
#include "vaeventsearchwidget.h"

#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralabel.h>
#include <widgets/pixmapwidget.h>
#include <widgets/skinlook.h>
#include <widgets/widgetfactory.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QStackedWidget>

namespace {

// Ties a search kind to a position in the stack. The index must match the order in which initBody
// adds the pages, so a change to one needs the same change to the other.
struct KindPage {
    int kind;
    int index;
};
const KindPage kKindPages[] = {
    {EventSearchPage::KindEvent, 0},
    {EventSearchPage::KindVAEvent, 1},
    {EventSearchPage::KindBookmark, 2},
    {EventSearchPage::KindPosEvent, 3},
};
} // namespace

EventSearchPopupDlg::EventSearchPopupDlg(VKTPlayBackCtrlManager *manager, QWidget *parent)
    : UI::QBaseDialog(parent), m_manager(manager)
{
    setFixedSize(kWidth, kHeight);
    // Inside a constructor these virtual calls reach this class's versions; an override in a
    // further derived class would not run.
    initTitle();
    initBody();
    initButtons();
}

EventSearchPopupDlg::~EventSearchPopupDlg() = default;

void EventSearchPopupDlg::initTitle()
{
    m_titleLabel = new QIvoraLabel(tr("EventSearch"), m_titleBar, 1);
    m_titleLabel->setTextColor(UI::defineColor(m_skinObject, GUI_SKIN::kColorBright, Qt::white));
    m_titleLabel->setTextFont(UI::skinFont(m_skinObject, GUI_SKIN::kFontConnectionCaption));
    m_titleLabel->setContentsMargins(15, 0, 0, 0);
    m_titleLabel->setMinimumWidth(255);
    m_closeButton = createButton(8, 42, 42, QString(), GUI_SKIN::kButtonExit, kImageButton, m_titleBar);
    m_titleLayout->addWidget(m_titleLabel);
    m_titleLayout->addStretch();
    m_titleLayout->addWidget(m_closeButton);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);
}

void EventSearchPopupDlg::initBody()
{
    m_bodyLayout->setContentsMargins(20, 16, 16, 8);
    m_bodyLayout->setSpacing(0);
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_stack = new QStackedWidget(m_bodyWidget);
    m_stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(m_stack);
    m_bodyLayout->addLayout(layout, 0, 0);

    m_eventPage = new EventSearchWidget(m_manager, this);
    m_vaPage = new VAEventSearchWidget(m_manager, this);
    m_bookmarkPage = new BookMarkSearchWidget(m_manager, this);
    m_posPage = new PosEventSearchWidget(m_manager, this);
    // The order of this list sets the stack indexes 0 to 3 that kKindPages names. Adding a page to
    // the stack also makes the stack its parent.
    const QList<QWidget *> pages{m_eventPage, m_vaPage, m_bookmarkPage, m_posPage};
    for (QWidget *page : pages) {
        page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_stack->addWidget(page);
    }
    // The int overload is the signal; the pages also have a slot of the same name without
    // arguments, so the plain name would be ambiguous.
    connect(m_eventPage, qOverload<int>(&EventSearchPage::changeWidget), this, &EventSearchPopupDlg::changeSearchType);
    connect(m_vaPage, qOverload<int>(&EventSearchPage::changeWidget), this, &EventSearchPopupDlg::changeSearchType);
    connect(m_bookmarkPage, qOverload<int>(&BookMarkSearchWidget::changeWidget), this,
            &EventSearchPopupDlg::changeSearchType);
    connect(m_posPage, qOverload<int>(&EventSearchPage::changeWidget), this, &EventSearchPopupDlg::changeSearchType);
    m_stack->setCurrentIndex(0);
}

void EventSearchPopupDlg::initButtons()
{
    // The pages carry their own buttons: the dialog has no button row.
    delete m_buttonRow;
    // The pointers are cleared along with the row, so that a later null test does not find a
    // deleted object.
    m_buttonRow = nullptr;
    m_buttonLayout = nullptr;
    m_buttonSpacer = nullptr;
    delete m_separatorLine;
    m_separatorLine = nullptr;
}

void EventSearchPopupDlg::changeSearchType(int type)
{
    // Kind 4, for example, leads to index 3. The signal arrives as a direct call within one
    // thread, so the stack has switched by the time the sending page resets its combo.
    for (const KindPage &k : kKindPages) {
        if (k.kind == type) {
            m_stack->setCurrentIndex(k.index);
            return;
        }
    }
}
