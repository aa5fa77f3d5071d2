/*
 * Builds, lays out and paints a window's title bar, and turns mouse input on it into signals.
 * Construction takes the skin from the holder, makes the controls the mode bits ask for and lays
 * them out only if all of them could be made. Window-button clicks pass through a signal mapper
 * into clicked(int), which a double click emits as well, and the owner reports its new state back
 * through setMaximizeState(). Press, move and release share the drag flag and the last pointer
 * position.
 */
#include "titlebar.h"

#include "framelesshelper.h"
#include "ivorabutton.h"
#include "kitstates.h"
#include "skinholder.h"
#include "widgetfactory.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalMapper>
#include <QSpacerItem>

namespace UI {

namespace {

constexpr int kButtonType = 7;
constexpr int kButtonHeight = 42;
constexpr int kToolTipMs = 3000;

} // namespace

// With the press at 25% across and 50% down the bar, the cursor at (500, 20), a bar 40 high and a
// window 800 wide, the result is (500 - 200, 20 - 20) = (300, 0).
QPoint Titlebar::restoredTopLeft(const Titlebar *bar, int windowWidth)
{
    const QPoint cursor = QCursor::pos();
    const double xPercent = bar ? bar->pressXPercent() : 50.0;
    const double yPercent = bar ? bar->pressYPercent() : 0.0;
    const int barHeight = bar ? bar->height() : 0;
    return QPoint(int(cursor.x() - xPercent / 100.0 * windowWidth),
                  int(cursor.y() - yPercent / 100.0 * barHeight));
}

Titlebar::Titlebar(QWidget *parent, CSkinHolder *skinHolder, int mode)
    : PixmapWidget(parent, QStringLiteral("title")), m_skinHolder(skinHolder), m_owner(parent),
      m_mode(mode)
{
    // Failure is not reported here; it leaves null button pointers, which is why later methods
    // test them.
    initialize();
}

Titlebar::~Titlebar() { deleteButtons(); }

void Titlebar::deleteButtons()
{
    // A QObject leaves its parent's child list as it is deleted, so QWidget's destructor does not
    // delete these again.
    delete m_signalMapper;
    m_signalMapper = nullptr;
    QIvoraButton **const buttons[] = {&m_minimizeButton, &m_maximizeButton, &m_closeButton,
                                      &m_restoreButton,  &m_systemMenuButton, &m_flipButton};
    for (QIvoraButton **button : buttons) {
        delete *button;
        *button = nullptr;
    }
}

bool Titlebar::initialize()
{
    if (!m_skinHolder || !m_skinHolder->skin())
        return false;
    m_skin = m_skinHolder->skin();
    // The lines below and buildLayout() use the close, maximise and restore buttons without a
    // test, so they may run only after buildButtons() has succeeded.
    if (!buildButtons())
        return false;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_closeButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buildLayout();
    return true;
}

QIvoraButton *Titlebar::makeButton(quint32 imageId, int width, const char *toolTip)
{
    QIvoraButton *button =
        createButton(kButtonType, width, kButtonHeight, QString(), imageId, kImageButton, this, 0);
    if (button)
        button->setToolTip(tr(toolTip), kToolTipMs);
    return button;
}

// Stops at the first control that cannot be made; those already built stay until the destructor.
bool Titlebar::buildButtons()
{
    if (const QColor *c = m_skin->get_define_color(GUI_SKIN::kColorDeep))
        m_activeColor = *c;
    if (const QColor *c = m_skin->get_define_color(GUI_SKIN::kColorGround))
        m_inactiveColor = *c;
    setFixedHeight(m_skin->get_coordinate_size(GUI_SKIN::kSizeTitleBarHeight));

    m_closeButton = makeButton(GUI_SKIN::kButtonExit, 44, QT_TR_NOOP("Close System"));
    if (!m_closeButton)
        return false;
    m_closeButton->setPassMouseEvents(true);
    // The slot is matched by name at run time, so renaming it in the owner still compiles and only
    // warns. The call is queued, so closing runs from the event loop after the button has finished
    // its click, when the owner may destroy the bar.
    if (m_owner)
        connect(m_closeButton, SIGNAL(clicked()), m_owner, SLOT(closeWindow()),
                Qt::QueuedConnection);

    if (!(m_mode & CloseOnly)) {
        // The mapper gives each parameterless click its WindowMode number: minimise becomes
        // clicked(1), then the owner's setWindowMode(1).
        m_signalMapper = new QSignalMapper(this);
        if (!(m_mode & NoMinimize)) {
            m_minimizeButton = makeButton(GUI_SKIN::kButtonMinimize, 36, QT_TR_NOOP("minimal System"));
            if (!m_minimizeButton)
                return false;
            connect(m_minimizeButton, SIGNAL(clicked()), m_signalMapper, SLOT(map()));
            m_signalMapper->setMapping(m_minimizeButton, Minimized);
        }
        m_maximizeButton = makeButton(GUI_SKIN::kButtonMaximize, 36, QT_TR_NOOP("Max System"));
        if (!m_maximizeButton)
            return false;
        connect(m_maximizeButton, SIGNAL(clicked()), m_signalMapper, SLOT(map()));
        m_signalMapper->setMapping(m_maximizeButton, Maximized);
        m_restoreButton = makeButton(GUI_SKIN::kButtonRestore, 36, QT_TR_NOOP("Normal Size System"));
        if (!m_restoreButton)
            return false;
        connect(m_restoreButton, SIGNAL(clicked()), m_signalMapper, SLOT(map()));
        m_signalMapper->setMapping(m_restoreButton, Normal);
        connect(m_signalMapper, SIGNAL(mapped(int)), this, SIGNAL(clicked(int)));
        if (m_owner)
            connect(this, SIGNAL(clicked(int)), m_owner, SLOT(setWindowMode(int)));
    }

    if (m_mode & SystemMenu) {
        // The button takes its size from its normal picture, so without that picture the whole
        // build fails.
        const GUI_SKIN::BUTTONIMG *image = m_skin->get_button_image(GUI_SKIN::kButtonSystemMenu);
        if (!image || !image->normal)
            return false;
        m_systemMenuButton = makeButton(7, image->normal->width(), QT_TR_NOOP("System Menu"));
        if (!m_systemMenuButton)
            return false;
        m_systemMenuButton->setFixedSize(image->normal->size());
        connect(m_systemMenuButton, SIGNAL(clicked()), this, SIGNAL(clickedSysMenuButton()));
    }

    if (m_mode & FlipButton) {
        m_flipButton = makeButton(GUI_SKIN::kButtonFlip, 44, QT_TR_NOOP("Flip"));
        if (!m_flipButton)
            return false;
        m_flipButton->setPassMouseEvents(true);
        connect(m_flipButton, SIGNAL(clicked()), this, SLOT(slotFlipMenu()));
    }

    if (m_mode & (TitleLabel | NoMinimize)) {
        m_titleLabel = new QLabel(this);
        if (const QColor *c = m_skin->get_skin_text_color(GUI_SKIN::kTextFieldCaption))
            setRoleBrush(m_titleLabel, QPalette::WindowText, QBrush(*c));
        if (QFont *f = m_skin->get_font(GUI_SKIN::kFontDialogTitle))
            m_titleLabel->setFont(*f);
        m_titleLabel->setText(m_title);
    }
    return true;
}

void Titlebar::buildLayout()
{
    m_layout = new QHBoxLayout;
    m_layout->setObjectName(QStringLiteral("title_layout"));
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (m_flipButton)
        m_layout->addWidget(m_flipButton);
    if (m_systemMenuButton) {
        m_layout->addSpacing(0);
        m_layout->addWidget(m_systemMenuButton);
    }
    if (m_titleLabel) {
        m_layout->addSpacing(10);
        m_layout->addWidget(m_titleLabel);
    }
    // Takes the spare width and pushes the window buttons to the right edge. A hidden widget takes
    // no room in the layout, so maximise and restore share one place.
    m_spacer = new QSpacerItem(200, 10, QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_layout->addItem(m_spacer);
    if (!(m_mode & CloseOnly)) {
        if (m_minimizeButton) {
            m_layout->addWidget(m_minimizeButton);
            m_layout->addSpacing(0);
        }
        m_layout->addWidget(m_maximizeButton);
        m_layout->addWidget(m_restoreButton);
        m_layout->addSpacing(0);
    }
    m_layout->addWidget(m_closeButton);
    m_layout->addSpacing(0);
    m_layout->setAlignment(Qt::AlignRight | Qt::AlignTop);
    setLayout(m_layout);
}

void Titlebar::setTitle(const QString &text)
{
    if (m_titleLabel)
        m_titleLabel->setText(text);
    m_title = text;
    // A frameless dialog is named to the desktop as its bar names it; the
    // main window keeps the product's name.
    if (QWidget *dialog = window(); dialog != this && qobject_cast<QDialog *>(dialog))
        dialog->setWindowTitle(text);
}

void Titlebar::setTitleFont(const QFont &font)
{
    if (m_titleLabel)
        m_titleLabel->setFont(font);
}

// A minimised state is stored without changing the buttons. In close-only mode nothing is stored,
// so maximizeState() stays 0.
void Titlebar::setMaximizeState(int mode)
{
    if (m_mode & CloseOnly)
        return;
    m_windowMode = quint8(mode);
    if (!m_maximizeButton || !m_restoreButton)
        return;
    if (mode == Normal) {
        m_maximizeButton->show();
        m_restoreButton->hide();
        m_restoreButton->resetState();
    } else if (mode == Maximized) {
        m_restoreButton->show();
        m_maximizeButton->hide();
        m_maximizeButton->resetState();
    }
}

void Titlebar::setLock(bool locked)
{
    // Atomic, so isLocked() may be read from another thread; the widget calls below belong to the
    // GUI thread.
    m_locked.store(locked);
    for (QIvoraButton *button : {m_minimizeButton, m_maximizeButton, m_closeButton,
                                 m_restoreButton, m_flipButton}) {
        if (button)
            button->setEnabled(!locked);
    }
}

void Titlebar::setBorderless(bool borderless) { m_borderless = borderless; }

void Titlebar::setOpacity(double opacity)
{
    m_opacity = opacity;
    // The buttons are widgets that paint themselves, so the opacity of the bar's painter does not
    // reach them.
    for (QIvoraButton *button : {m_minimizeButton, m_maximizeButton, m_closeButton,
                                 m_restoreButton, m_systemMenuButton, m_flipButton}) {
        if (button)
            button->setOpacity(opacity);
    }
    repaint();
}

void Titlebar::focusSystemMenuButton()
{
    if (!m_systemMenuButton)
        return;
    // Keyboard focus only lands in the active window, so the window is activated first.
    m_systemMenuButton->activateWindow();
    m_systemMenuButton->setFocus(Qt::PopupFocusReason);
}

void Titlebar::attachFramelessHelper()
{
    VkFramelessHelper *helper = m_skinHolder ? m_skinHolder->framelessHelper() : nullptr;
    if (!helper)
        return;
    helper->manageForResize(this);
}

void Titlebar::slotFlipMenu() { emit filpMenu(); }

void Titlebar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_lastGlobalPos = event->globalPos();
    if (rect().contains(event->pos())) {
        // Every press that starts a drag (right-button ones too) starts it
        // from here, so the first move reports only the pointer's travel.
        m_lastGlobalPos = event->globalPos();
        m_dragging = true;
        // Kept as a share of the bar, since its width changes when the window is restored: x = 300
        // on a bar 1200 wide gives 25.0. The size tests avoid a division by zero.
        m_pressXPercent = width() > 0 ? double(event->pos().x()) / width() * 100.0 : 0.0;
        m_pressYPercent = height() > 0 ? double(event->pos().y()) / height() * 100.0 : 0.0;
    }
    // Calls QWidget directly, passing over PixmapWidget's press handling; QWidget ignores the
    // event, so it goes on to the parent.
    QWidget::mousePressEvent(event);
}

void Titlebar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        // Each delta counts from the previous move: a press at x = 500 and moves to 510 and 525
        // report 10 and 15. Global coordinates stay steady while the window follows the pointer.
        emit movePosition(event->globalPos() - m_lastGlobalPos);
        m_lastGlobalPos = event->globalPos();
    }
    QWidget::mouseMoveEvent(event);
}

void Titlebar::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing any button ends the drag.
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void Titlebar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Any stored mode but maximised asks for maximised. QWidget's handler then passes the event to
    // mousePressEvent(), so a drag starts from here as well.
    emit clicked(m_windowMode == Maximized ? Normal : Maximized);
    QWidget::mouseDoubleClickEvent(event);
}

void Titlebar::paintEvent(QPaintEvent *event)
{
    PixmapWidget::paintEvent(event);
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    m_paintRect = rect();
    painter.fillRect(m_paintRect, window()->isActiveWindow() ? m_activeColor : m_inactiveColor);
    if (m_borderless)
        return;
    painter.setPen(QPen(m_look.borders[StateNormal], m_look.borderWidth));
    // Three sides only: the bottom edge gets no line.
    const QRect r = m_paintRect;
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.drawLine(r.topRight(), r.bottomRight());
}

} // namespace UI
