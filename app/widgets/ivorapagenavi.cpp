/*
 * Builds a fixed-size row of two arrow buttons around three text fields and turns their input into
 * page changes. An arrow's click is relayed as the navigator's own signal, which in turn runs the
 * slot that calls previousPage or nextPage, so emitting that signal also turns the page. A double
 * click on the current page calls startPageEntry, and Return calls finishPageEntry. The
 * constructor must build before it calls refreshPageFields, because the fields do not exist until
 * then.
 */
#include "ivorapagenavi.h"

#include "ivorabutton.h"
#include "ivoralineedit.h"
#include "skinlook.h"
#include "widgetfactory.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QHBoxLayout>

QIvoraPageNavi::QIvoraPageNavi(QWidget *parent) : UI::PixmapWidget(parent, QString())
{
    setObjectName(QStringLiteral("QIvoraPageNavi"));
    build();
    refreshPageFields();
}

QIvoraPageNavi::~QIvoraPageNavi() = default;

// Each colour and the font are the same for all five states, so hover and focus do not change the
// field's look. The font is borrowed from the skin and read at every paint, so it must outlive the
// field; without a skin it is null and the field keeps its own font.
QIvoraLineEdit *QIvoraPageNavi::makeField()
{
    GUI_SKIN::CSkinEntry *skin = UI::currentSkin();
    auto *field = new QIvoraLineEdit(this, QIvoraLineEdit::eLEA_Normal | QIvoraLineEdit::eLEA_DrawBGColor);
    field->setCursorWidth(1);
    QFont *font = skin ? skin->get_font(GUI_SKIN::kFontSetupCell) : nullptr;
    field->setFonts(font, font, font, font, font);
    field->setTextColor(UI::defineColor(skin, GUI_SKIN::kColorBright));
    field->setHighlightColor(UI::defineColor(skin, GUI_SKIN::kColorAccentVeil));
    field->setHighlightedTextColor(UI::defineColor(skin, GUI_SKIN::kColorBright));
    const QColor background = UI::defineColor(skin, GUI_SKIN::kColorDeep);
    field->setBackgroundColors(background, background, background, background, background);
    field->setWindowFlags(field->windowFlags() | Qt::FramelessWindowHint);
    field->setContentsMargins(0, 0, 0, 0);
    // The current page field also starts read-only; a double click leads to startPageEntry.
    field->setReadOnly(true);
    return field;
}

void QIvoraPageNavi::build()
{
    GUI_SKIN::CSkinEntry *skin = UI::currentSkin();
    if (!m_outerLayout) {
        m_outerLayout = new QHBoxLayout;
        m_outerLayout->setContentsMargins(0, 0, 0, 0);
        m_outerLayout->setSpacing(0);
    }
    // The navigator's own slot is connected first, so receivers connected
    // later see the page already moved.
    if (!m_prevButton) {
        m_prevButton = createButton(8, 28, 28, QString(), GUI_SKIN::kButtonPagePrevious, kImageButton, this, 0);
        connect(m_prevButton, SIGNAL(clicked()), this, SIGNAL(sigClickedPrevBtn()));
        connect(this, SIGNAL(sigClickedPrevBtn()), this, SLOT(slotClickedPrevBtn()));
    }
    if (!m_nextButton) {
        m_nextButton = createButton(8, 28, 28, QString(), GUI_SKIN::kButtonPageNext, kImageButton, this, 0);
        connect(m_nextButton, SIGNAL(clicked()), this, SIGNAL(sigClickedNextBtn()));
        connect(this, SIGNAL(sigClickedNextBtn()), this, SLOT(slotClickedNextBtn()));
    }
    if (!m_frame)
        m_frame = new UI::PixmapWidget(this, QString());
    if (!m_frameLayout) {
        m_frameLayout = new QHBoxLayout;
        m_frameLayout->setContentsMargins(8, 0, 8, 0);
        m_frameLayout->setSpacing(0);
    }
    // Must come before the connections and the layout below, which use the three field pointers at
    // once.
    makePageFields(this, m_currentField, m_separatorField, m_countField, [this] { return makeField(); });
    connect(m_currentField, SIGNAL(sigDoubleClicked()), this, SLOT(slotCurPageDoubleClicked()));
    connect(m_currentField, SIGNAL(returnPressed()), this, SLOT(slotCurPageReturnPressed()));
    m_frame->setBackgroundColor(UI::defineColor(skin, GUI_SKIN::kColorDeep));
    m_frame->setFixedSize(86, 28);
    // The frame's 86 and two arrows of 28 make 142, with no spacing or margins in the outer
    // layout.
    setFixedSize(142, 28);

    // 129 is Qt::AlignVCenter (128) plus Qt::AlignLeft (1); the page count's 130 has
    // Qt::AlignRight (2) instead, so the two numbers sit at opposite ends of the frame.
    m_frameLayout->addWidget(m_currentField, 0, Qt::Alignment(129));
    m_frameLayout->addWidget(m_separatorField);
    m_frameLayout->addWidget(m_countField, 0, Qt::Alignment(130));
    // Moves the fields, made as children of the navigator, under the frame.
    m_frame->setLayout(m_frameLayout);
    if (m_prevButton)
        m_outerLayout->addWidget(m_prevButton);
    m_outerLayout->addWidget(m_frame);
    if (m_nextButton)
        m_outerLayout->addWidget(m_nextButton);
    setLayout(m_outerLayout);
}

void QIvoraPageNavi::slotClickedPrevBtn() { previousPage(); }

void QIvoraPageNavi::slotClickedNextBtn() { nextPage(); }

void QIvoraPageNavi::slotCurPageDoubleClicked() { startPageEntry(); }

void QIvoraPageNavi::slotCurPageReturnPressed()
{
    // Comes before the signal, so that receivers see the page as the entry left it.
    finishPageEntry();
    emit sigCurPageUpdate();
}
