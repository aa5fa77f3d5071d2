/*
 * Shows the start-up picture animation with three text lines laid over it. The constructor picks
 * the frames from the branding files or else from the skin, starts the animator, then builds
 * labels and layout. Each new frame arrives in slotAnimatePixmapChanged() and becomes the dialog's
 * background, while stage texts come in directly through setProgressText() or queued through
 * signalChangeProgressText.
 */
#include "splashdialog.h"

#include <config/globalconfig.h>
#include <dialogs/basedialog.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/animateimage.h>
#include <widgets/vklabel.h>

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSpacerItem>

namespace UI {

namespace {
// Exactly 79 characters.
const char kDefaultNotice[] =
    "Orvalite2 surveillance client - authorised users only; every session is logged.";
// sizeof also counts the terminating zero, so the array takes 80 bytes for 79 characters. A notice
// of another length stops the build.
static_assert(sizeof(kDefaultNotice) - 1 == 79, "the notice line holds 79 characters");

// Gives the three lines the same white text and 14 pixel height; with a null font the label keeps
// its default one.
QVkLabel *makeLabel(const QString &text, QWidget *parent, QFont *font)
{
    auto *label = new QVkLabel(text, parent);
    if (font)
        label->setFont(*font);
    label->setTextColors(QColor(255, 255, 255, 255));
    label->setFixedHeight(14);
    label->setContentsMargins(0, 0, 0, 0);
    return label;
}
} // namespace

QSplashDialog::QSplashDialog(QWidget *parent) : QSkinDialog(parent, QString())
{
    setAttribute(Qt::WA_TranslucentBackground, true);
    // Adds the hint to the flags already set, so the window stays a dialog; on Windows a
    // translucent background also needs a frameless window.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    QGlobalConfig *hub = QGlobalConfig::instance();
    m_skin = hub->getSkin();
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(Qt::transparent));
    setPalette(pal);

    const QStringList files = hub->getClientInfo()->splash_images;
    if (files.isEmpty()) {
        m_animator = new QAnimateImage(this);
        QList<QPixmap *> frames;
        // Covers ids 40 to 55. Pictures the skin lacks are left out, so the animation may get
        // fewer than 16 frames, or none without a skin.
        for (int id = kFirstSkinFrame; id < kFirstSkinFrame + kSkinFrameCount; ++id) {
            GUI_SKIN::PIXIMG *image = m_skin ? m_skin->get_pixmap_image(id) : nullptr;
            if (image && image->pixmap)
                frames << image->pixmap;
        }
        m_animator->setFrames(frames);
    } else {
        m_animator = new QAnimateImage(files, this);
    }
    // Connected before start(), so that the first frame is not missed.
    connect(m_animator, &QAnimateImage::frameChanged, this,
            &QSplashDialog::slotAnimatePixmapChanged);
    m_animator->start();

    QFont *font = m_skin ? m_skin->get_font(GUI_SKIN::kFontCell) : nullptr;
    m_versionLabel = makeLabel(QString::fromLatin1(kVersionText), this, font);
    m_progressLabel = makeLabel(tr("Initialization..."), this, font);
    m_noticeLabel = makeLabel(QString::fromLatin1(kDefaultNotice), this, font);
    m_versionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_progressLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_noticeLabel->setAlignment(Qt::AlignCenter);
    m_noticeLabel->setMinimumWidth(420);

    // Returns the layout it was given, which lets a row be created, stripped of its margins and
    // stored in one statement.
    auto row = [](QHBoxLayout *layout) {
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        return layout;
    };
    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setSpacing(0);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->addItem(new QSpacerItem(1, 26, QSizePolicy::Fixed, QSizePolicy::Fixed));
    m_versionRow = row(new QHBoxLayout);
    m_versionRow->addItem(new QSpacerItem(38, 1, QSizePolicy::Fixed, QSizePolicy::Fixed));
    m_versionRow->addWidget(m_versionLabel);
    m_versionRow->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_mainLayout->addLayout(m_versionRow);
    m_progressRow = row(new QHBoxLayout);
    m_progressRow->addItem(new QSpacerItem(38, 1, QSizePolicy::Fixed, QSizePolicy::Fixed));
    m_progressRow->addWidget(m_progressLabel);
    m_progressRow->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_mainLayout->addLayout(m_progressRow);
    // This stretch pushes the notice to the bottom. At the initial height of 414 it gets 313
    // pixels: 414 less the spacers of 26 and 33 and three lines of 14.
    m_mainLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_noticeRow = row(new QHBoxLayout);
    m_noticeRow->addWidget(m_noticeLabel);
    m_mainLayout->addLayout(m_noticeRow);
    m_mainLayout->addItem(new QSpacerItem(1, 33, QSizePolicy::Fixed, QSizePolicy::Fixed));

    resize(630, 414);
    // The queued connection sets the label from the event loop of the dialog's thread, so the
    // signal may be emitted from another thread. The text changes once that loop runs.
    connect(this, &QSplashDialog::signalChangeProgressText, this,
            &QSplashDialog::slotChangeProgressText, Qt::QueuedConnection);
}

QSplashDialog::~QSplashDialog()
{
    // The frame thread posts to this dialog; it ends before the dialog goes.
    m_animator->stop();
}

void QSplashDialog::setProgressText(const QString &text)
{
    if (m_progressLabel)
        m_progressLabel->setText(text);
}

void QSplashDialog::setNoticeText(const QString &text)
{
    if (m_noticeLabel)
        m_noticeLabel->setText(text);
}

void QSplashDialog::setTextColor(const QColor &color)
{
    for (QVkLabel *label : {m_versionLabel, m_progressLabel, m_noticeLabel}) {
        if (label)
            label->setTextColors(color);
    }
}

QString QSplashDialog::progressText() const
{
    return m_progressLabel ? m_progressLabel->text() : QString();
}

QString QSplashDialog::noticeText() const
{
    return m_noticeLabel ? m_noticeLabel->text() : QString();
}

void QSplashDialog::slotAnimatePixmapChanged(const QPixmap &pixmap)
{
    // Copied into a member because setStatePixmap() takes an address: the member's stays the same
    // from frame to frame, while the parameter may be gone after the call.
    m_currentFrame = pixmap;
    setStatePixmap(&m_currentFrame, 1);
}

void QSplashDialog::slotChangeProgressText(const QString &text)
{
    setProgressText(text);
}

bool QSplashDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Calls QDialog's filter directly, passing over the immediate base class QSkinDialog.
    return QDialog::eventFilter(watched, event);
}

void QSplashDialog::mousePressEvent(QMouseEvent *event)
{
    m_dragging = true;
    // Remembers the press position relative to the window, which is the offset mouseMoveEvent()
    // subtracts.
    m_pressX = event->pos().x();
    m_pressY = event->pos().y();
}

void QSplashDialog::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}

void QSplashDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        move(event->globalPos() - QPoint(m_pressX, m_pressY));
}

void QSplashDialog::keyPressEvent(QKeyEvent *event)
{
    // Keys the helper reports as handled stop here; the others reach QDialog, whose default
    // handling of Escape would close the dialog.
    if (!QBaseDialog::handleDialogKey(event, [this] { emit signalKeyPressEsc(); }))
        QDialog::keyPressEvent(event);
}

} // namespace UI
