/*
 * Lays out a line edit and a button handed in by the caller, relays their signals as its own and
 * picks the button's pictures by whether there is text. Either widget may be null; its layout and
 * connections are then skipped.
 */
#include "ivorasearch.h"

#include "ivorabutton.h"
#include "skinlook.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>

QIvoraSearch::QIvoraSearch(QLineEdit *lineEdit, QAbstractButton *button, QWidget *parent)
    : UI::PixmapWidget(parent, QString()), m_lineEdit(lineEdit), m_button(button)
{
    setObjectName(QStringLiteral("QIvoraSearch"));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint);
    build();
}

QIvoraSearch::~QIvoraSearch() = default;

// Runs once, from the constructor: a second call would connect the same widgets again and relay
// each signal twice.
void QIvoraSearch::build()
{
    if (m_lineEdit)
        m_lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (!m_layout) {
        m_layout = new QHBoxLayout;
        m_layout->setContentsMargins(16, 0, 16, 0);
        m_layout->setSpacing(16);
        if (m_lineEdit)
            m_layout->addWidget(m_lineEdit);
        if (m_button)
            m_layout->addWidget(m_button);
        setLayout(m_layout);
    }
    if (m_lineEdit)
        connect(m_lineEdit, SIGNAL(textChanged(const QString &)), this,
                SIGNAL(sigTextChanged(const QString &)));
    if (m_button)
        connect(m_button, SIGNAL(clicked()), this, SIGNAL(sigBtnClicked()));
    if (m_lineEdit) {
        connect(m_lineEdit, SIGNAL(textChanged(const QString &)), this,
                SLOT(slotTextChanged(const QString &)));
        // Sets the first picture for text already in the field, without emitting sigTextChanged.
        slotTextChanged(m_lineEdit->text());
    }
}

// Only a QIvoraButton can take the pictures; another kind of button, or a missing skin image,
// leaves the look alone.
void QIvoraSearch::slotTextChanged(QString text)
{
    auto *button = qobject_cast<QIvoraButton *>(m_button);
    GUI_SKIN::CSkinEntry *skin = UI::currentSkin();
    const GUI_SKIN::BUTTONIMG *image = skin ? skin->get_button_image(GUI_SKIN::kButtonSideSearch) : nullptr;
    if (!button || !image)
        return;
    // The idle look while there is nothing to search for.
    QPixmap *normal = text.isEmpty() && !hasFocus() ? image->pressed : image->normal;
    // The fifth picture fills two of the five states.
    button->setStatePixmaps(normal, image->hover, image->fifth, image->fifth, image->disabled);
    button->repaint();
}
