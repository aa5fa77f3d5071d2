/*
 * Builds the title strip of a dock: a 28-pixel-high label at the left over a filled background,
 * with font and colours taken from the skin. The constructor does all the work; afterwards the
 * size hints just read the label. With a null skin the strip keeps Qt's default font and palette.
 */
#include "o2dwtitlebar.h"

#include "kitstates.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QHBoxLayout>
#include <QLabel>

O2DWTitleBar::O2DWTitleBar(const QString &title, GUI_SKIN::CSkinEntry *skin, QWidget *parent)
    : QWidget(parent), m_skin(skin)
{
    m_titleLabel = new QLabel(title);
    m_titleLabel->setFixedHeight(28);
    m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (m_skin) {
        if (QFont *font = m_skin->get_font(GUI_SKIN::kFontSetupCell))
            m_titleLabel->setFont(*font);
        if (const QColor *c = m_skin->get_define_color(GUI_SKIN::kColorBright))
            UI::setRoleBrush(m_titleLabel, QPalette::WindowText, QBrush(*c));
    }

    auto *outer = new QHBoxLayout;
    outer->setAlignment(Qt::AlignLeft);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *left = new QHBoxLayout;
    left->setAlignment(Qt::AlignLeft);
    left->setContentsMargins(8, 0, 0, 0);
    left->addWidget(m_titleLabel);
    auto *right = new QHBoxLayout;
    right->setAlignment(Qt::AlignRight);
    right->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(left);
    outer->addLayout(right);
    setLayout(outer);

    QPalette pal;
    if (m_skin) {
        if (const QColor *c = m_skin->get_define_color(GUI_SKIN::kColorDeep))
            pal.setBrush(QPalette::All, QPalette::Window, QBrush(*c));
    }
    setPalette(pal);
    // A child widget does not paint its own Window colour unless auto-fill is on, so the palette
    // alone would leave the parent showing through.
    setAutoFillBackground(true);
}

QSize O2DWTitleBar::minimumSizeHint() const { return m_titleLabel->size(); }

QSize O2DWTitleBar::sizeHint() const { return minimumSizeHint(); }
