/*
 * Builds a skinned modal box and turns a button press into an answer. createControls() takes
 * colours, pens and the picture from the skin and makes the widgets, which initialize() then lays
 * out. A press travels through the signal mapper to clicked(id) and on to slotClickedMenuButton(),
 * which stores the id before closing; exec() and ask() read it once the event loop has ended. The
 * event variant follows the same path and overrides the hooks for the message colour, the extra
 * row and the result.
 */
#include "colormessagebox.h"

#include "ivorabutton.h"
#include "ivoracheckbox.h"
#include "kitstates.h"
#include "textcolorbutton.h"
#include "widgetfactory.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSignalMapper>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

constexpr int kMinTextWidth = 200;
constexpr int kSideMargin = 20;
constexpr int kRowSpacing = 8;
constexpr int kSeparatorFromBottom = 50;

} // namespace

QColorMessageBox::QColorMessageBox(int kind, const QString &title, const QString &message,
                                   int buttonSet, QWidget *parent, GUI_SKIN::CSkinEntry *skin,
                                   bool buildNow)
    : QDialog(parent), m_skin(skin), m_buttonSet(buttonSet), m_message(message), m_kind(kind)
{
    Q_UNUSED(title)
    if (buildNow)
        initialize();
}

QColorMessageBox::~QColorMessageBox() = default;

int QColorMessageBox::ask(int kind, const QString &message, int buttonSet, QWidget *parent,
                          GUI_SKIN::CSkinEntry *skin, bool onTop)
{
    auto *box = new QColorMessageBox(kind, QString(), message, buttonSet, parent, skin);
    if (onTop)
        box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
    // The box has to outlive exec(), because clickedId() is read from it before the delete. Closed
    // without a button, it answers IdNone (-1).
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->exec();
    const int answer = box->clickedId();
    delete box;
    return answer;
}

QAbstractButton *QColorMessageBox::button(int index) const
{
    return index >= 0 && index < 2 ? m_buttons[index] : nullptr;
}

void QColorMessageBox::initialize()
{
    if (!m_skin)
        return;
    // The mapper must exist before createControls(), which connects the buttons to it.
    m_mapper = new QSignalMapper(this);
    connect(m_mapper, SIGNAL(mapped(int)), this, SIGNAL(clicked(int)));
    connect(this, SIGNAL(clicked(int)), this, SLOT(slotClickedMenuButton(int)));

    // A frameless dialog: it stays a modal box over its parent.
    setWindowFlags(windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
    // With this attribute Qt paints no window background, so paintEvent() has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_TranslucentBackground);

    createControls();

    auto *outer = new QVBoxLayout;
    // Read after createControls(), which sets the pen from the skin. The margin keeps the child
    // widgets off the frame line: a 2 pixel frame insets them by 2.
    const int frame = m_framePen.width();
    outer->setContentsMargins(frame, frame, frame, frame);
    outer->setAlignment(Qt::AlignTop);
    outer->setSpacing(0);
    outer->addSpacing(40);

    auto *content = new QWidget(this);
    content->setContentsMargins(0, 0, 0, 20);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    row->setSpacing(kRowSpacing);
    row->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    if (m_picture)
        row->addWidget(m_picture);
    if (m_messageLabel)
        row->addWidget(m_messageLabel);
    row->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    column->addLayout(row);
    addContentRows(column);

    auto *buttons = new QWidget(this);
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(kSideMargin, 8, kSideMargin, 8);
    buttonRow->setSpacing(0);
    buttonRow->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Fixed));
    // The leading stretch alone pushes the single Done button to the right; the two-button sets
    // get a second stretch at the end and so stand centred.
    if (m_buttonSet == Done) {
        if (m_buttons[0])
            buttonRow->addWidget(m_buttons[0]);
    } else {
        if (m_buttons[0])
            buttonRow->addWidget(m_buttons[0]);
        buttonRow->addSpacing(8);
        if (m_buttons[1])
            buttonRow->addWidget(m_buttons[1]);
        buttonRow->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Fixed));
    }
    buttons->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    outer->addWidget(content);
    outer->addWidget(buttons);
    setLayout(outer);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QColorMessageBox::addContentRows(QVBoxLayout *) {}

QColor QColorMessageBox::messageColor() const
{
    const QColor *c = m_skin->get_skin_text_color(GUI_SKIN::kTextMessage);
    return c ? *c : QColor();
}

// Subtracts two side margins, the three gaps between the row's four items, the picture and both
// frame edges. A 1920 pixel screen, a 48 pixel picture and a 1 pixel frame give 40 + 24 + 48 + 2 =
// 114, which leaves 1806. Picture and frame pen must be set first.
int QColorMessageBox::maximumTextWidth() const
{
    QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return INT_MAX;
    const int pictureWidth = m_picture ? m_picture->width() : 0;
    const int chrome = 2 * kSideMargin + 3 * kRowSpacing + pictureWidth + 2 * m_framePen.width();
    return qMax(kMinTextWidth, screen->availableGeometry().width() - chrome);
}

// Stops at the first missing skin entry or button and leaves the later members null, which is why
// initialize() tests the pointers before placing them.
bool QColorMessageBox::createControls()
{
    if (const QColor *c = m_skin->get_define_color(GUI_SKIN::kColorPanel))
        m_backgroundColor = *c;

    const GUI_SKIN::LINEINFO *frame = m_skin->get_skin_line_info(GUI_SKIN::kLineBorder);
    if (!frame)
        return false;
    m_framePen = QPen(frame->color, frame->width);
    const GUI_SKIN::LINEINFO *separator = m_skin->get_skin_line_info(GUI_SKIN::kLineSeparator);
    if (!separator)
        return false;
    m_separatorPen = QPen(separator->color, separator->width);

    for (int i = 0; i < 2; ++i) {
        QString label;
        int id = IdNone;
        // The ids follow ButtonId: i for OK and Cancel (0, 1), i + 2 for Yes and No (2, 3). Done
        // gives the first button 4; the second gets 5 but is hidden below. An unknown set keeps
        // IdNone, so its buttons get no mapping and their clicks send nothing.
        switch (m_buttonSet) {
        case OkCancel:
            label = i == 0 ? tr("OK") : tr("Cancel");
            id = i;
            break;
        case YesNo:
            label = i == 0 ? tr("Yes") : tr("No");
            id = i + 2;
            break;
        case Done:
            label = tr("Done");
            id = i + 4;
            break;
        default:
            break;
        }
        QIvoraButton *button = createButton(1, 140, 34, label, GUI_SKIN::kButtonPopup, kImageButton, this, 0);
        if (!button)
            return false;
        m_buttons[i] = button;
        connect(button, SIGNAL(clicked()), m_mapper, SLOT(map()));
        if (id != IdNone)
            m_mapper->setMapping(button, id);
    }

    const quint32 pictureId = (m_kind == KindQuestion || m_kind == KindQuestionAlt) ? 38
                              : m_kind == KindWarning                              ? 39
                                                                                    : 22;
    const GUI_SKIN::PIXIMG *record = m_skin->get_pixmap_image(pictureId);
    if (!record || !record->pixmap)
        return false;
    QPixmap *pixmap = record->pixmap;
    m_picture = new UI::QTextColorButton(this, 4, QString());
    QColor pictureText;
    if (const QColor *c = m_skin->get_define_color(GUI_SKIN::kColorPanel))
        pictureText = *c;
    m_picture->setTextColors(pictureText, pictureText, pictureText, pictureText, pictureText);
    m_picture->setStatePixmaps(pixmap, pixmap, pixmap, pixmap, pixmap);
    QFont *font = m_skin->get_font(GUI_SKIN::kFontSmall);
    if (font)
        m_picture->setFont(*font);
    m_picture->setFixedSize(pixmap->size());
    m_picture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_messageLabel = new QLabel(this);
    UI::setRoleBrush(m_messageLabel, QPalette::WindowText, QBrush(messageColor()));
    if (font)
        m_messageLabel->setFont(*font);
    // Messages carry device names; no caller uses markup.
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setText(m_message);
    m_messageLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_messageLabel->setWordWrap(true);
    if (!m_message.isEmpty()) {
        // Measured with the label's font, so the font must be set first. With a limit of 1806, a
        // 90 pixel message gets 200, a 600 pixel one 600, and a 2500 pixel one 1806 and wraps. An
        // empty message leaves m_textWidth at 0.
        const int oneLine = QFontMetrics(m_messageLabel->font()).horizontalAdvance(m_message);
        // One line as wide as the screen allows; longer messages wrap.
        m_textWidth = qMin(qMax(oneLine, kMinTextWidth), maximumTextWidth());
        m_messageLabel->setMinimumWidth(m_textWidth);
    }

    // The second button is a child of the box but in no layout; unless hidden, it would appear
    // together with the box.
    if (m_buttonSet == Done)
        m_buttons[1]->hide();
    return true;
}

void QColorMessageBox::slotClickedMenuButton(int id)
{
    m_clickedId = id;
    close();
}

int QColorMessageBox::exec()
{
    // QDialog's own result is ignored: close() rejects the dialog whichever button was pressed, so
    // the answer comes from the stored id.
    QDialog::exec();
    return (m_clickedId == IdOk || m_clickedId == IdYes) ? 1 : 0;
}

void QColorMessageBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, m_backgroundColor);
    painter.setPen(m_separatorPen);
    const int y = r.bottom() - kSeparatorFromBottom;
    painter.drawLine(r.left(), y, r.right(), y);
    painter.setPen(m_framePen);
    // A 1 pixel pen draws one pixel past the rectangle's width and height, so the shrinking keeps
    // the right and bottom edges visible.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
}

QColorEventNotiMessageBox::QColorEventNotiMessageBox(int kind, const QString &title,
                                                     const QString &message,
                                                     int notificationKind, int buttonSet,
                                                     QWidget *parent, GUI_SKIN::CSkinEntry *skin)
    : QColorMessageBox(kind, title, message, buttonSet, parent, skin, false),
      m_notificationKind(notificationKind)
{
    // The base constructor is told not to build, because virtual calls made there would reach the
    // base versions and miss the check box, its row and the message colour.
    initialize();
}

bool QColorEventNotiMessageBox::createControls()
{
    if (!QColorMessageBox::createControls())
        return false;
    if (hasCheckBox())
        m_checkBox = createCheckBox(1, tr("Do not pop up for 10 minutes"), GUI_SKIN::kColorText, this);
    return true;
}

void QColorEventNotiMessageBox::addContentRows(QVBoxLayout *column)
{
    if (!hasCheckBox() || !m_checkBox)
        return;
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(20);
    row->addWidget(m_checkBox);
    column->addLayout(row);
}

QColor QColorEventNotiMessageBox::messageColor() const
{
    const QColor *c = m_skin->get_define_color(GUI_SKIN::kColorText);
    return c ? *c : QColor();
}

void QColorEventNotiMessageBox::slotClickedMenuButton(int id)
{
    m_clickedId = id;
    // Set before close(), since the owner reads the result afterwards. Kind 3 with the box ticked
    // gives true; kind 6 gives the integer 0.
    if (hasCheckBox())
        m_resultValue = m_checkBox ? m_checkBox->isChecked() : false;
    else
        m_resultValue = 0;
    close();
}
