/*
 * Builds one toggling image button, with a label beside it when the flags ask for one, and keeps
 * the button's pictures in step with its selected flag. The checked state lives in the button
 * alone: a toggle there signals slotChangeBtnImage, which hands over the matching set of five
 * pictures, and then goes out as sigSelectChange. Both sets are plain pointers that are not freed
 * here, so the pictures must stay valid while a set can still be shown.
 */
#include "ivoracheckbox.h"

#include "ivorabutton.h"
#include "ivoralabel.h"
#include "kitstates.h"

#include <QHBoxLayout>
#include <QPixmap>

#include <algorithm>
#include <iterator>

using UI::StateDisabled;
using UI::StateHover;
using UI::StateNormal;
using UI::StatePressed;
using UI::StateSelected;

namespace {

// The inner button: an image item that toggles (0x1 travels along unused).
constexpr int kButtonFlags = QIvoraButton::ImageItem | QIvoraButton::Toggle | 0x1;
constexpr int kLabelFlags = 0x1;

} // namespace

// m_flags has to be set before buildLayout reads it. As buildLayout runs only from here, a box
// made without WithLabel never gets a label later.
QIvoraToggleBox::QIvoraToggleBox(QWidget *parent, int flags, Kind kind)
    : UI::PixmapWidget(parent, QString()), m_flags(flags)
{
    setObjectName(kind == CheckBox ? QStringLiteral("QIvoraCheckBox")
                                   : QStringLiteral("QIvoraRadioBox"));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint);
    buildLayout(kind);
}

QIvoraToggleBox::~QIvoraToggleBox() = default;

void QIvoraToggleBox::buildLayout(Kind kind)
{
    if (!m_layout) {
        m_layout = new QHBoxLayout;
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
    }
    if (!m_button) {
        m_button = new QIvoraButton(this, kButtonFlags);
        m_button->setImageDrawMode(1);
        m_button->setImageAlignment(Qt::AlignCenter);
        m_button->setMargins(QMargins(0, 0, 0, 0));
        // Qt runs connections in the order they were made, so the pictures are already swapped
        // when a listener of sigSelectChange is called.
        connect(m_button, SIGNAL(signalSelectChange(bool)), this, SLOT(slotChangeBtnImage(bool)));
        connect(m_button, SIGNAL(signalSelectChange(bool)), this, SIGNAL(sigSelectChange(bool)));
    }
    m_layout->addWidget(m_button);
    if (m_flags & WithLabel) {
        if (!m_label)
            m_label = new QIvoraLabel(this, kLabelFlags);
        if (kind == CheckBox) {
            m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        } else {
            m_label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        }
        m_label->setContentsMargins(0, 0, 0, 0);
        m_layout->addWidget(m_label);
    }
    // The layout was created without a parent; this call makes the box its owner.
    setLayout(m_layout);
}

bool QIvoraToggleBox::isChecked() const { return m_button && m_button->isSelected(); }

// The button signals only a change of its flag, so the set is handed over again here. That also
// restores the right set when storeAndShow has put the other one on the button.
void QIvoraToggleBox::setChecked(bool checked)
{
    if (!m_button)
        return;
    m_button->setSelected(checked);
    slotChangeBtnImage(checked);
}

// resetState leaves the button unselected, so isSelected() picks the unchecked set here, even if
// the box was unchecked before and nothing was signalled.
void QIvoraToggleBox::refresh()
{
    if (!m_button)
        return;
    m_button->resetState();
    slotChangeBtnImage(m_button->isSelected());
}

void QIvoraToggleBox::setCheckedPixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed,
                                        QPixmap *selected, QPixmap *disabled)
{
    storeAndShow(m_checkedPixmaps, normal, hover, pressed, selected, disabled);
}

void QIvoraToggleBox::setUncheckedPixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed,
                                          QPixmap *selected, QPixmap *disabled)
{
    storeAndShow(m_uncheckedPixmaps, normal, hover, pressed, selected, disabled);
}

// Setting both sets in turn leaves the later one on the button: a caller that ends with the
// checked set sees it on an unchecked box until a toggle, setChecked or refresh.
void QIvoraToggleBox::storeAndShow(QPixmap *(&set)[5], QPixmap *normal, QPixmap *hover,
                                   QPixmap *pressed, QPixmap *selected, QPixmap *disabled)
{
    UI::storeInSetterOrder(set, normal, hover, pressed, selected, disabled);
    // Resizing the button reaches this widget's handlers at once.
    if (m_button) {
        m_button->setStatePixmaps(normal, hover, pressed, selected, disabled);
        // Without a normal picture the button keeps its size.
        if (normal)
            m_button->setFixedSize(normal->size());
    }
    update();
}

void QIvoraToggleBox::slotChangeBtnImage(bool bSelect)
{
    QPixmap *set[5];
    // The sets are indexed by state code while setStatePixmaps takes setter order, so each picture
    // is fetched by its state's name. Hover, for instance, is the second argument but sits at
    // index 2, and pressed is the third but sits at index 1.
    const auto &from = bSelect ? m_checkedPixmaps : m_uncheckedPixmaps;
    std::copy(std::begin(from), std::end(from), std::begin(set));
    if (m_button)
        m_button->setStatePixmaps(set[StateNormal], set[StateHover], set[StatePressed],
                                  set[StateSelected], set[StateDisabled]);
}

void QIvoraToggleBox::setText(const QString &text)
{
    if (m_label)
        m_label->setText(text);
}

void QIvoraToggleBox::setTextFonts(QFont *normal, QFont *hover, QFont *pressed, QFont *selected,
                                   QFont *disabled)
{
    if (m_label)
        m_label->setTextFonts(normal, hover, pressed, selected, disabled);
}

void QIvoraToggleBox::setTextColors(const QColor &normal, const QColor &hover,
                                    const QColor &pressed, const QColor &selected,
                                    const QColor &disabled)
{
    if (m_label)
        m_label->setTextColors(normal, hover, pressed, selected, disabled);
}

void QIvoraToggleBox::setTextMargins(const QMargins &margins)
{
    if (m_label)
        m_label->setContentsMargins(margins);
}

QIvoraCheckBox::QIvoraCheckBox(QWidget *parent, int flags)
    : QIvoraToggleBox(parent, flags, CheckBox)
{
}

// The Minimum policy makes the size hint the least a layout may give the box, as buildLayout does
// for the radio box's label.
QIvoraRadioBox::QIvoraRadioBox(QWidget *parent, int flags)
    : QIvoraToggleBox(parent, flags, RadioBox)
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
}
