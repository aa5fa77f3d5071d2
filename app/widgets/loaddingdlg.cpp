#include "loaddingdlg.h"

#include "kitstates.h"
#include "psbutton.h"
#include "skinholder.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace {

constexpr quint16 kCloseButtonFlags = 20;
constexpr int kCloseButtonFrames = 5;
constexpr int kCloseButtonSize = 22;

} // namespace

QLoadingWorker::QLoadingWorker(QObject *parent, QLoaderCallback *callback, int tickMs)
    : QThread(parent), m_callback(callback), m_tickMs(tickMs)
{
}

QLoadingWorker::~QLoadingWorker()
{
    // Normally joined by its dialog already; a worker deleted on its own
    // must not leave its thread running.
    stopAndJoin();
}

void QLoadingWorker::stopAndJoin()
{
    setStopRequested(true);
    wait();
    // The worker's last step holds this lock; taking it once more orders
    // everything the worker did before whatever comes after the join.
    std::lock_guard<std::mutex> lock(m_sleepLock);
}

void QLoadingWorker::setStopRequested(bool stop)
{
    {
        std::lock_guard<std::mutex> lock(m_sleepLock);
        m_stopRequested.store(stop);
    }
    m_wake.notify_all();
}

void QLoadingWorker::run()
{
    // The flag is tested after each sleep, so at least one tick happens.
    std::unique_lock<std::mutex> lock(m_sleepLock);
    for (;;) {
        lock.unlock();
        if (m_callback)
            m_callback->onLoaderTick();
        lock.lock();
        m_wake.wait_for(lock, std::chrono::milliseconds(m_tickMs),
                        [this] { return m_stopRequested.load(); });
        if (m_stopRequested.load())
            return;
    }
}

QLoaddingDlg::QLoaddingDlg(const QString &text, QWidget *parent, GUI_SKIN::CSkinEntry *skin)
    : QDialog(parent), m_skin(skin), m_text(text)
{
    initialize();
    construct();
}

QLoaddingDlg::QLoaddingDlg(const QString &text, QWidget *parent, UI::CSkinHolder *skinHolder)
    : QDialog(parent), m_skinHolder(skinHolder), m_skin(skinHolder ? skinHolder->skin() : nullptr),
      m_text(text)
{
    initialize();
    if (m_closeButton)
        m_closeButton->hide();
    construct();
}

void QLoaddingDlg::construct()
{
    m_worker = new QLoadingWorker(this, this);
    m_worker->start(QThread::InheritPriority);
}

QLoaddingDlg::~QLoaddingDlg()
{
    // The worker calls back into this object: it must be gone before any
    // part of the dialog is.
    stopWorker();
    delete m_textLabel;
    m_textLabel = nullptr;
    delete m_closeButton;
    m_closeButton = nullptr;
}

void QLoaddingDlg::stopWorker()
{
    if (!m_worker)
        return;
    // The stop wakes the worker's sleep and a tick only posts an event, so
    // this returns within one tick.
    m_worker->stopAndJoin();
}

void QLoaddingDlg::initialize()
{
    if (!m_skin)
        return;
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);

    // Whatever it could not make is simply missing from the layout.
    buildControls();

    auto *mainLayout = new QVBoxLayout(this);
    const int border = m_borderPen.width();
    mainLayout->setContentsMargins(border, border, border, border);
    mainLayout->setAlignment(Qt::AlignTop);
    mainLayout->setSpacing(0);
    mainLayout->addSpacing(9);

    auto *topRow = new QWidget(this);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setFixedHeight(22);
    topRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *topLayout = new QHBoxLayout(topRow);
    topLayout->setContentsMargins(15, 0, 15, 0);
    topLayout->setSpacing(0);
    topLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Expanding));
    if (m_closeButton)
        topLayout->addWidget(m_closeButton);

    m_middleRow = new QWidget(this);
    m_middleRow->setContentsMargins(20, 0, 20, 0);
    m_middleRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_middleRow->setFixedHeight(30);
    auto *middleLayout = new QHBoxLayout(m_middleRow);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    middleLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    if (m_animationLabel)
        middleLayout->addWidget(m_animationLabel);
    middleLayout->addSpacing(10);
    if (m_textLabel)
        middleLayout->addWidget(m_textLabel);
    middleLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));

    mainLayout->addWidget(topRow);
    mainLayout->addWidget(m_middleRow);
    mainLayout->addSpacing(31);
    setFixedSize(kWidth, kHeight);
}

bool QLoaddingDlg::buildControls()
{
    if (QColor *color = m_skin->get_define_color(GUI_SKIN::kColorPanel))
        m_backgroundColor = *color;

    const GUI_SKIN::LINEINFO *line = m_skin->get_skin_line_info(GUI_SKIN::kLineBorder);
    if (!line)
        return false;
    m_borderPen.setWidth(line->width);
    m_borderPen.setColor(line->color);

    GUI_SKIN::BUTTONIMG *closeImage = m_skin->get_button_image(GUI_SKIN::kButtonExit);
    if (!closeImage)
        return false;

    for (int i = 0; i < kFrameCount; ++i) {
        const GUI_SKIN::PIXIMG *picture =
            m_skin->get_pixmap_image(GUI_SKIN::kPixmapWaitFirst + quint32(i));
        if (!picture || !picture->pixmap)
            return false;
        m_frames[i] = picture->pixmap;
    }

    m_animationLabel = new QLabel(this);
    m_animationLabel->setContentsMargins(0, 0, 0, 0);
    m_animationLabel->setFixedSize(m_frames[0]->size());
    m_animationLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animationLabel->setPixmap(*m_frames[0]);

    m_closeButton = new UI::PsButton(this, kCloseButtonFlags, QStringLiteral("Main Close Button"));
    if ((closeImage->flags & GUI_SKIN::SKIN_FLAG_COLOR_SET) && closeImage->colors) {
        const GUI_SKIN::BUTTONCOLOR &c = *closeImage->colors;
        m_closeButton->setBackgroundColors(c.normal, c.hover, c.pressed, c.fifth, c.disabled);
    }
    m_closeButton->setStatePixmaps(closeImage->normal, closeImage->hover, closeImage->pressed,
                                   closeImage->fifth, closeImage->disabled, kCloseButtonFrames);
    m_closeButton->setButtonSize(kCloseButtonSize, kCloseButtonSize);
    connect(m_closeButton, SIGNAL(clicked()), this, SLOT(slotCloseButton()));

    m_textLabel = new QLabel(this);
    if (QColor *color = m_skin->get_skin_text_color(GUI_SKIN::kTextWait))
        UI::setRoleBrush(m_textLabel, QPalette::WindowText, QBrush(*color));
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontBody))
        m_textLabel->setFont(*font);
    // Messages may carry device names; no caller uses markup.
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setText(m_text);
    m_textLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_textLabel->setWordWrap(true);
    if (!m_text.isEmpty()) {
        m_textWidth = textWidthOf(m_text);
        m_textLabel->setMinimumWidth(m_textWidth);
    }
    return true;
}

int QLoaddingDlg::textWidthOf(const QString &text) const
{
    // Rounded up: a word-wrapped label given exactly the rounded advance
    // breaks its last word onto a second line.
    return int(std::ceil(QFontMetricsF(m_textLabel->font()).horizontalAdvance(text))) + 1;
}

void QLoaddingDlg::setText(const QString &text)
{
    if (!m_textLabel) {
        m_text = text;
        QCoreApplication::processEvents();
        return;
    }
    m_text = text;
    m_textLabel->setText(text);
    // The events run may close the dialog and delete it.
    const QPointer<QLoaddingDlg> self(this);
    QCoreApplication::processEvents();
    if (self && !text.isEmpty()) {
        m_textWidth = textWidthOf(text);
        m_textLabel->setMinimumWidth(m_textWidth);
    }
}

void QLoaddingDlg::setCloseButtonHidden(bool hidden)
{
    if (m_closeButton)
        m_closeButton->setHidden(hidden);
}

void QLoaddingDlg::showCurrentFrame()
{
    if (!m_animationLabel)
        return;
    const int index = frameIndex();
    if (m_frames[index])
        m_animationLabel->setPixmap(*m_frames[index]);
    m_animationLabel->repaint();
}

int QLoaddingDlg::frameIndex() const { return m_frameIndex; }

QPixmap *QLoaddingDlg::frame(int index) const
{
    return index >= 0 && index < kFrameCount ? m_frames[index] : nullptr;
}

void QLoaddingDlg::onLoaderTick()
{
    // Worker thread: the labels belong to the GUI thread.
    QMetaObject::invokeMethod(this, "slotWaitTimeout", Qt::QueuedConnection);
}

void QLoaddingDlg::slotClickedButton()
{
    // Delete-on-close: Qt deletes the dialog once control returns to the
    // event loop, and the destructor stops the worker.
    close();
}

void QLoaddingDlg::slotCloseButton() { emit signalExitLoading(); }

void QLoaddingDlg::slotWaitTimeout()
{
    m_frameIndex = m_frameIndex + 1 > kFrameCount - 1 ? 0 : m_frameIndex + 1;
    const int index = m_frameIndex;
    if (m_animationLabel && m_frames[index]) {
        m_animationLabel->setPixmap(*m_frames[index]);
        m_animationLabel->repaint();
    }
}

void QLoaddingDlg::paintEvent(QPaintEvent *event)
{
    // Without a skin it stays a plain dialog.
    if (!m_skin) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
    painter.setPen(m_borderPen);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void QLoaddingDlg::showEvent(QShowEvent *event)
{
    m_shown = true;
    QDialog::showEvent(event);
}
