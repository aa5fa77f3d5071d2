/*
 * Builds a small fixed-size dialog that asks for a bookmark's name and draws its own frame, since
 * the window has no native one. The title bar's signals stand in for that frame: one moves the
 * window, the other cancels. Save and Cancel both set the kept name before they end the dialog, so
 * it is settled by the time exec() returns to the owner.
 */
#include "bookmarkregisterwidget.h"

#include "colorwidget.h"
#include "framelesstitle.h"
#include "playbacklayout.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralineedit.h>
#include <widgets/skinlook.h>
#include <widgets/widgetfactory.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kToolTipMs = 3000;
const QColor kEdge(59, 83, 106);
const QColor kDividerText(170, 190, 206);
} // namespace

BookMarkRegisterWidget::BookMarkRegisterWidget(GUI_SKIN::CSkinEntry *skin, QWidget *parent)
    : QDialog(parent), m_skin(skin)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    QPalette palette = this->palette();
    // An invalid colour is not applied, so the palette keeps its own window brush.
    const QColor ground = UI::defineColor(skin, GUI_SKIN::kColorPanel);
    if (ground.isValid())
        palette.setBrush(QPalette::Window, ground);
    setPalette(palette);
    setAutoFillBackground(true);
    setFixedSize(516, 151);

    m_title = new FrameLessTitle(skin, this);
    m_title->setTitle(tr("Add Bookmark"));

    auto *label = new QLabel(tr("Name"), this);
    dressLabel(label, UI::skinFont(skin, GUI_SKIN::kFontSmall), UI::defineColor(skin, GUI_SKIN::kColorText));
    label->setFixedWidth(44);
    m_nameEdit = createLineEdit(4, tr("Bookmark 1"), this);
    m_nameEdit->setFixedHeight(34);
    QHBoxLayout *nameRow = tightRow();
    nameRow->addSpacing(30);
    nameRow->addWidget(label);
    nameRow->addSpacing(16);
    nameRow->addWidget(m_nameEdit);
    nameRow->addSpacing(30);

    auto *divider = new ColorWidget(this, UI::defineColor(skin, GUI_SKIN::kColorRaised, kEdge), kDividerText);
    divider->setFixedHeight(1);

    m_saveButton = createButton(1, 140, 34, tr("Save"), GUI_SKIN::kButtonPopup, kImageButton, this);
    m_cancelButton = createButton(1, 140, 34, tr("Cancel"), GUI_SKIN::kButtonPopup, kImageButton, this);
    m_saveButton->setToolTip(tr("Save"), kToolTipMs);
    m_cancelButton->setToolTip(tr("Cancel"), kToolTipMs);
    QHBoxLayout *buttonRow = tightRow();
    buttonRow->setAlignment(Qt::AlignRight);
    buttonRow->addStretch();
    buttonRow->addWidget(m_saveButton);
    buttonRow->addSpacing(8);
    buttonRow->addWidget(m_cancelButton);
    buttonRow->addSpacing(30);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // One pixel stays free on each side for the frame that paintEvent() draws; child widgets would
    // otherwise cover it.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_title);
    layout->addSpacing(12);
    layout->addLayout(nameRow);
    layout->addSpacing(12);
    layout->addWidget(divider);
    layout->addSpacing(8);
    layout->addLayout(buttonRow);
    layout->addStretch();

    connect(m_title, &FrameLessTitle::mouseMove, this, &BookMarkRegisterWidget::moveWindow);
    connect(m_title, &FrameLessTitle::pushClose, this, &BookMarkRegisterWidget::closeWidget);
    connect(m_cancelButton, &QPushButton::clicked, this, &BookMarkRegisterWidget::closeWidget);
    connect(m_saveButton, &QPushButton::clicked, this, &BookMarkRegisterWidget::save);
}

BookMarkRegisterWidget::~BookMarkRegisterWidget() = default;

// Fills the field only: name() keeps its earlier value until save() or closeWidget() runs.
void BookMarkRegisterWidget::setName(const QString &text)
{
    m_nameEdit->setText(text);
}

void BookMarkRegisterWidget::moveWindow(QPoint pt)
{
    move(pt);
}

void BookMarkRegisterWidget::closeWidget()
{
    // Emptied before reject(), so a name kept by an earlier Save does not outlive this slot.
    m_name.clear();
    reject();
}

// The text is kept as typed, neither trimmed nor checked, so an empty field is accepted as an
// empty name.
void BookMarkRegisterWidget::save()
{
    m_name = m_nameEdit->text();
    accept();
}

void BookMarkRegisterWidget::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(m_skin ? UI::defineColor(m_skin, GUI_SKIN::kColorRaised, kEdge) : kEdge);
    // A one-pixel outline reaches one pixel past the rectangle's width and height. Cut to 515 x
    // 150, it ends on column 515 and row 150, the last ones of the 516 x 151 window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
