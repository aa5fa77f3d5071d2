/*
 * Lays out a section header as an icon, labels and buttons in a row, and reports clicks in two
 * ways. A button's click passes through the signal mapper and leaves as clicked with the button's
 * object name, while a click on the header itself flips its selected state. Events echoed by the
 * header reach the icon and labels, not the buttons. The skin comes from the window container and
 * is fetched in build, before anything is measured or coloured with it.
 */
#include "vktoolboxheader.h"

#include "ovcontainer.h"
#include "vklabel.h"
#include "skinlook.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalMapper>

namespace UI {

namespace {
constexpr int kSeparatorSpacing = 7;
constexpr int kNoIconLabelMargin = 12;

QLabel *separatorLine(QWidget *parent, int height, const QColor *color)
{
    auto *line = new QLabel(parent);
    QPixmap pixmap(1, qMax(1, height));
    // The minimum height of 1 keeps the pixmap valid when the caller passes 0 or a negative
    // height.
    pixmap.fill(color ? *color : QColor(Qt::transparent));
    line->setPixmap(pixmap);
    line->setFixedSize(pixmap.size());
    return line;
}
} // namespace

QVkToolBoxHeader::QVkToolBoxHeader(QWidget *parent, OvContainer *container, bool noIconArea)
    : PartsEchoWidget(parent, QString()), m_windowContainer(container), m_noIconArea(noIconArea)
{
    // Runs first because it fetches the skin that the height below is read from. Equal minimum and
    // maximum then fix that height.
    build();
    const int height = skinSize(m_skinObject, GUI_SKIN::kSizeSectionHeader);
    setMinimumHeight(height);
    setMaximumHeight(height);
}

QVkToolBoxHeader::~QVkToolBoxHeader() = default;

void QVkToolBoxHeader::build()
{
    if (!m_skinObject && m_windowContainer)
        m_skinObject = m_windowContainer->skin();
    m_signalMapper = new QSignalMapper(this);

    QPixmap *highlight = nullptr;
    if (m_skinObject) {
        if (GUI_SKIN::_STATICIMG *image = m_skinObject->get_static_image(GUI_SKIN::kStaticListOpen))
            highlight = image->first;
    }
    // The highlight goes in the same two positions where setIcon puts its highlighted pixmap, so
    // background and icon change together.
    setStatePixmaps(nullptr, nullptr, highlight, nullptr, highlight, 1);

    QPalette pal = palette();
    pal.setBrush(QPalette::All, backgroundRole(), QBrush(Qt::transparent));
    setPalette(pal);

    m_mainLayout = new QHBoxLayout;
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);

    m_iconLayout = new QHBoxLayout;
    m_iconLayout->setSpacing(0);
    const int iconMargin = skinSize(m_skinObject, GUI_SKIN::kSizeSectionIconMargin);
    m_iconLayout->setContentsMargins(iconMargin, 0, iconMargin, 0);

    m_labelLayout = new QHBoxLayout;
    m_labelLayout->setSpacing(skinSize(m_skinObject, GUI_SKIN::kSizeSectionLabelSpacing));
    m_labelLayout->setContentsMargins(m_noIconArea ? kNoIconLabelMargin : 0, 0, 0, 0);
    // Items run from right to left, so the stretch added first sits at the far right and pushes
    // the labels left. Labels A and then B appear as B, A, stretch.
    m_labelLayout->setDirection(QBoxLayout::RightToLeft);
    m_labelLayout->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));

    m_buttonLayout = new QHBoxLayout;
    m_buttonLayout->setSpacing(0);
    m_buttonLayout->setContentsMargins(
        skinSize(m_skinObject, GUI_SKIN::kSizeSectionButtonLeft), 0,
        skinSize(m_skinObject, GUI_SKIN::kSizeSectionButtonRight), 0);

    m_iconArea = new QWidget(this);
    m_iconArea->setLayout(m_iconLayout);
    m_labelArea = new QWidget(this);
    m_labelArea->setLayout(m_labelLayout);
    m_labelArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_buttonArea = new QWidget(this);
    m_buttonArea->setLayout(m_buttonLayout);

    // The icon area exists even when unused, so setIcon still has a parent and a layout to work
    // with; its icon just stays unseen.
    if (m_noIconArea)
        m_iconArea->hide();
    else
        m_mainLayout->addWidget(m_iconArea);
    m_mainLayout->addWidget(m_labelArea);
    m_mainLayout->addWidget(m_buttonArea);
    setLayout(m_mainLayout);

    connect(m_signalMapper, &QSignalMapper::mappedString, this,
            qOverload<QString>(&QVkToolBoxHeader::clicked));
    // Both signals are overloaded, hence qOverload: the one without arguments is the header's own
    // click.
    connect(this, qOverload<>(&PixmapWidget::clicked), this, &QVkToolBoxHeader::slotClicked);
}

void QVkToolBoxHeader::setIcon(QPixmap *normal, QPixmap *highlighted)
{
    if (!m_iconWidget) {
        m_iconWidget = new PixmapWidget(m_iconArea, QString());
        m_iconLayout->addWidget(m_iconWidget);
        // Lets clicks on the icon fall through to the header, so they toggle it as well.
        m_iconWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_iconWidget->setStatePixmaps(normal, normal, highlighted, normal, highlighted, 0);
    // Has to follow setStatePixmaps, since the size is taken from the pixmaps just set.
    m_iconWidget->setFixedSize(m_iconWidget->pixmapSize());
    m_iconWidget->update();
    update();
}

void QVkToolBoxHeader::addLabel(QVkLabel *label)
{
    if (!label || m_labelList.contains(label))
        return;
    label->setParent(this);
    m_labelLayout->addWidget(label);
    m_labelList.append(label);
}

void QVkToolBoxHeader::addButton(QWidget *button)
{
    if (!button || m_buttonList.contains(button))
        return;
    button->setParent(this);
    // Every button but the first gets a separator before it: a dark and a light line, each 1 pixel
    // wide, with 7 pixels on either side, 16 in all.
    if (!m_buttonList.isEmpty()) {
        const int height = button->height() > 0 ? button->height() : button->sizeHint().height();
        m_buttonLayout->addSpacing(kSeparatorSpacing);
        const QColor dark = defineColor(m_skinObject, GUI_SKIN::kColorLine, Qt::transparent);
        const QColor light = defineColor(m_skinObject, GUI_SKIN::kColorGround, Qt::transparent);
        m_buttonLayout->addWidget(separatorLine(m_buttonArea, height, &dark));
        m_buttonLayout->addWidget(separatorLine(m_buttonArea, height, &light));
        m_buttonLayout->addSpacing(kSeparatorSpacing);
    }
    m_buttonLayout->addWidget(button);
    m_buttonList.append(button);
    // A button without a clicked() signal simply reports nothing.
    if (button->metaObject()->indexOfSignal("clicked()") >= 0) {
        connect(button, SIGNAL(clicked()), m_signalMapper, SLOT(map()));
        // The name is read now, so the button needs its object name before it is added. A later
        // rename changes what findItem matches but not what clicked reports.
        m_signalMapper->setMapping(button, button->objectName());
    }
}

QWidget *QVkToolBoxHeader::findItem(const QString &name) const
{
    // Searches in the order of adding, so the first of several buttons with the same name is
    // returned.
    for (QWidget *button : m_buttonList) {
        if (button->objectName() == name)
            return button;
    }
    return nullptr;
}

QVkLabel *QVkToolBoxHeader::findLabel(const QString &name) const
{
    for (QVkLabel *label : m_labelList) {
        if (label->labelName() == name)
            return label;
    }
    return nullptr;
}

void QVkToolBoxHeader::slotClicked()
{
    // Tracks clicks only: showing or hiding a section's contents from code does not change the
    // selected state.
    setSelected(!isSelected());
}

void QVkToolBoxHeader::echo(QEvent *event)
{
    QList<QWidget *> parts;
    if (m_iconWidget)
        parts.append(m_iconWidget);
    for (QVkLabel *label : m_labelList)
        parts.append(label);
    // The cast is needed because event is protected in QWidget but public in QObject; the call is
    // virtual and still reaches the part's own handler.
    for (QWidget *part : parts) {
        // Handed to the part's own handler, not through the application,
        // which would pass an ignored press back up to this header.
        deliverCopy(event, [part](QEvent *copy) { static_cast<QObject *>(part)->event(copy); });
    }
}

void QVkToolBoxHeader::mousePressEvent(QMouseEvent *event)
{
    // Reaches the icon too, although it is transparent to the mouse, because echo calls its
    // handler directly.
    echo(event);
    PartsEchoWidget::mousePressEvent(event);
}

} // namespace UI
