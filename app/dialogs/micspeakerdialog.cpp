/*
 * Paints a vertical slider and turns mouse input on it into value and mute signals. The
 * constructor runs the three hooks itself instead of assemble(), so the base class's close, OK and
 * Cancel connections are not made. m_handleTop and m_value describe the same position in pixels
 * and in units; a drag sets the first and derives the second with valueFor(). The mouse events
 * also set m_handleState, from which paintEvent() picks the handle picture.
 */
#include "micspeakerdialog.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/pixmapwidget.h>

#include <QBoxLayout>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

namespace UI {

namespace {
constexpr int kHandleLeft = 8;
constexpr int kHandleSize = 20;
// QRect's two-point form includes both corners: x 17 to 22 and y 38 to 157 make a track 6 pixels
// wide and 120 high, the same length as kTrackSpan.
const QRect kTrack(QPoint(17, 38), QPoint(22, 157));
const QRect kValueRect(QPoint(0, 0), QPoint(39, 29));

QPixmap handleImage(const char *path)
{
    const QPixmap picture(QString::fromLatin1(path));
    // A picture that failed to load is returned as it is; paintEvent() skips a null one.
    return picture.isNull() ? picture
                            : picture.scaled(kHandleSize, kHandleSize, Qt::IgnoreAspectRatio,
                                             Qt::SmoothTransformation);
}
} // namespace

QMicSpeakerDialog::QMicSpeakerDialog(QWidget *parent, int type, int minimum, int maximum,
                                     int value, bool muted)
    : QBaseDialog(parent), m_type(type), m_minimum(minimum), m_maximum(maximum), m_value(value),
      m_muted(muted), m_handleTop(handleTopFor(minimum, maximum, value))
{
    m_handleNormal = handleImage(":/OrvaliteV2/images/rotation_handle_nor.png");
    m_handleHover = handleImage(":/OrvaliteV2/images/rotation_handle_over.png");
    m_handlePressed = handleImage(":/OrvaliteV2/images/rotation_handle_press.png");
    initTitle();
    initBody();
    initButtons();
    m_separatorLine->hide();
    setMinimumSize(0, 0);
    setFixedSize(40, 200);
    m_valueFont = m_skinObject ? m_skinObject->get_font(GUI_SKIN::kFontSmall) : nullptr;
    // Without tracking, Qt sends move events only while a button is held, and the hover picture
    // would not react. The three areas cover the dialog, so they need it too for their unhandled
    // moves to reach it.
    setMouseTracking(true);
    for (QWidget *area : {static_cast<QWidget *>(m_titleBar), m_bodyWidget, m_buttonRow})
        area->setMouseTracking(true);
}

QMicSpeakerDialog::~QMicSpeakerDialog() = default;

// Larger values sit higher: in 0 to 100 the value 75 gives 25 * 120 / 100 + 26 = 56. An empty
// range puts the handle at the top instead of dividing by zero.
int QMicSpeakerDialog::handleTopFor(int minimum, int maximum, int value)
{
    const int span = maximum - minimum;
    return span != 0 ? (maximum - value) * kTrackSpan / span + kTrackTop : kTrackTop;
}

// The inverse of handleTopFor(): a top of 56 in 0 to 100 gives 100 - 100 * 30 / 120 = 75. Both
// divisions drop the remainder, so a round trip need not be exact.
int QMicSpeakerDialog::valueFor(int minimum, int maximum, int handleTop)
{
    return maximum - (maximum - minimum) * (handleTop - kTrackTop) / kTrackSpan;
}

void QMicSpeakerDialog::initTitle()
{
    m_titleBar->setBackgroundColor(Qt::transparent);
}

void QMicSpeakerDialog::initBody() {}

void QMicSpeakerDialog::initButtons()
{
    m_muteButton = makeButton(QString(), m_type == 0 ? 9 : 11, 34, 34, m_buttonRow);
    applyMutePictures();
    m_muteButton->setFixedSize(28, 28);
    m_buttonLayout->addWidget(m_muteButton);
    m_buttonLayout->setContentsMargins(3, 10, 6, 5);
    connect(m_muteButton, &QAbstractButton::clicked, this, &QMicSpeakerDialog::slotClickedMute);
}

void QMicSpeakerDialog::applyMutePictures()
{
    // Without a skin, or with either picture set missing, the button keeps the pictures it has.
    if (!m_muteButton || !m_skinObject)
        return;
    GUI_SKIN::BUTTONIMG *on = m_skinObject->get_button_image(m_type == 0 ? GUI_SKIN::kButtonMic : GUI_SKIN::kButtonSpeaker);
    GUI_SKIN::BUTTONIMG *off = m_skinObject->get_button_image(m_type == 0 ? GUI_SKIN::kButtonMicMuted : GUI_SKIN::kButtonSpeakerMuted);
    if (!on || !off)
        return;
    GUI_SKIN::BUTTONIMG *shown = m_muted ? off : on;
    GUI_SKIN::BUTTONIMG *other = m_muted ? on : off;
    m_muteButton->setStatePixmaps(shown->normal, shown->hover, shown->pressed, other->normal,
                                  shown->disabled);
}

void QMicSpeakerDialog::slotClickedMute()
{
    // Flipped before the pictures are chosen and the signal is sent, so a directly connected slot
    // already reads the new state from isMuted(); the signal itself carries none.
    m_muted = !m_muted;
    const QRect keep = m_muteButton->geometry();
    applyMutePictures();
    m_muteButton->setGeometry(keep);
    if (m_type == 0)
        emit signalMicClickedMute();
    else
        emit signalSpeakerClickedMute();
}

bool QMicSpeakerDialog::onHandle(const QPoint &pos) const
{
    // The hit area is the round handle, so the corners of its 20-pixel square do not count.
    const QRegion ellipse(QRect(kHandleLeft, m_handleTop, kHandleSize, kHandleSize),
                          QRegion::Ellipse);
    return ellipse.contains(pos);
}

void QMicSpeakerDialog::paintEvent(QPaintEvent *event)
{
    // The frame paints the background and the border; the slider goes on top.
    QBaseDialog::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(kTrack, QColor(40, 55, 76));
    // The filled part runs from 12 pixels below the handle's top to the track's end. At the top
    // position, 26, it starts at 38 and fills the track; at the bottom, 146, it would start at
    // 158, is invalid and is not drawn.
    const QRect level(QPoint(17, m_handleTop + 12), QPoint(22, 157));
    if (level.isValid())
        painter.fillRect(level, QColor(10, 133, 235));
    const QPixmap *handle = m_handleState == HandleNormal    ? &m_handleNormal
                            : m_handleState == HandleHover   ? &m_handleHover
                            : m_handleState == HandlePressed ? &m_handlePressed
                                                             : nullptr;
    if (handle && !handle->isNull())
        painter.drawPixmap(kHandleLeft, m_handleTop, *handle);
    if (m_valueFont)
        painter.setFont(*m_valueFont);
    painter.setPen(Qt::white);
    painter.drawText(kValueRect, Qt::AlignCenter, QStringLiteral("%1").arg(m_value));
}

void QMicSpeakerDialog::mousePressEvent(QMouseEvent *event)
{
    if (onHandle(event->pos())) {
        m_handleDragging = true;
        m_handleState = HandlePressed;
        // Remembers where the handle was gripped so it does not jump to the pointer: gripped at y
        // 60 with its top at 56, the offset is 4, and a move to y 70 puts the top at 66.
        m_grabOffset = event->pos().y() - m_handleTop;
    }
    update();
}

void QMicSpeakerDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (m_handleDragging) {
        // Held within 26 to 146, so the derived value stays between minimum and maximum however
        // far the pointer goes.
        m_handleTop = qBound(kTrackTop, event->pos().y() - m_grabOffset, kTrackTop + kTrackSpan);
        m_value = valueFor(m_minimum, m_maximum, m_handleTop);
        if (m_type == 0)
            emit signalChangeMicValue(m_value);
        else
            emit signalChangeSpeakerValue(m_value);
    } else {
        m_handleState = onHandle(event->pos()) ? HandleHover : HandleNormal;
    }
    update();
}

void QMicSpeakerDialog::mouseReleaseEvent(QMouseEvent *event)
{
    m_handleDragging = false;
    m_handleState = onHandle(event->pos()) ? HandlePressed : HandleNormal;
    update();
}

void QMicSpeakerDialog::leaveEvent(QEvent *event)
{
    m_handleState = HandleNormal;
    QBaseDialog::leaveEvent(event);
}

void QMicSpeakerDialog::focusOutEvent(QFocusEvent *event)
{
    // A click elsewhere in the program keeps it open; leaving the window or
    // tabbing away closes it.
    if (event->reason() == Qt::MouseFocusReason)
        setFocus(Qt::OtherFocusReason);
    else
        hide();
    QBaseDialog::focusOutEvent(event);
}

} // namespace UI
