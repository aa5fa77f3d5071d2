/*
 * Turns a drag on the bar into window positions in two steps: a left press stores the grip point
 * inside the bar, and each move emits the global mouse position less that point. The bar never
 * moves a window; the owner connects mouseMove and pushClose and acts on them.
 */
#include "framelesstitle.h"

#include "playbacklayout.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/skinlook.h>
#include <widgets/widgetfactory.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace {
} // namespace

FrameLessTitle::FrameLessTitle(GUI_SKIN::CSkinEntry *skin, QWidget *parent)
    : QWidget(parent), m_skin(skin)
{
    QPalette palette = this->palette();
    const QColor ground = UI::defineColor(skin, GUI_SKIN::kColorDeep);
    const QColor text = UI::defineColor(skin, GUI_SKIN::kColorBright);
    // An invalid colour leaves the inherited palette entry in place.
    if (ground.isValid())
        palette.setColor(QPalette::Window, ground);
    if (text.isValid())
        palette.setColor(QPalette::WindowText, text);
    setPalette(palette);
    // A child widget does not fill its background by default, so the ground colour would not show
    // without this.
    setAutoFillBackground(true);

    m_titleLabel = new QLabel(QStringLiteral("FrameLessTitle"), this);
    dressLabel(m_titleLabel, UI::skinFont(skin, GUI_SKIN::kFontConnectionCaption),
               UI::textColor(skin, GUI_SKIN::kTextWait));
    m_closeButton = createButton(8, 42, 42, QString(), GUI_SKIN::kButtonExit, kImageButton, this);

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(1, 1, 1, 0);
    layout->addSpacing(19);
    layout->addWidget(m_titleLabel);
    layout->addSpacing(1);
    if (m_closeButton) {
        layout->addWidget(m_closeButton);
        connect(m_closeButton, &QPushButton::clicked, this, &FrameLessTitle::pushClose);
    }
    // The 42 pixel button plus the top margin of 1.
    setFixedHeight(43);
}

void FrameLessTitle::setTitle(const QString &text)
{
    m_titleLabel->setText(text);
    // The desktop names the frameless dialog as this bar does.
    if (QWidget *dialog = window(); dialog != this)
        dialog->setWindowTitle(text);
}

QString FrameLessTitle::title() const
{
    return m_titleLabel->text();
}

void FrameLessTitle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressX = event->pos().x();
        m_pressY = event->pos().y();
    }
    QWidget::mousePressEvent(event);
}

void FrameLessTitle::mouseMoveEvent(QMouseEvent *event)
{
    // A press at (30, 10) dragged to global (530, 210) reports (500, 200). Mouse tracking is not
    // turned on, so moves arrive only while a button is held.
    emit mouseMove(event->globalPos() - QPoint(m_pressX, m_pressY));
    QWidget::mouseMoveEvent(event);
}
