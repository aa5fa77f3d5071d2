/*
 * Asks for a device name in a dialog with one field and hands it back in m_name. The init methods
 * fill the title, body and button areas, and the constructor then ties the Enter key to OK.
 * setName puts text in the field, and slotClickedBtnOk takes it out again and closes the dialog
 * only when it is not empty.
 */
#include "renamedialog.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralabel.h>
#include <widgets/ivoralineedit.h>
#include <widgets/panelseams.h>
#include <widgets/pixmapwidget.h>
#include <widgets/vklabel.h>
#include <widgets/widgetfactory.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSpacerItem>

namespace UI {

namespace {
constexpr int kImageKindButton = 2;
}

QRenameDialog::QRenameDialog(QWidget *parent, const QString &name) : QBaseDialog(parent), m_name(name)
{
    // The caller reads the name after exec() and deletes the dialog itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Must come before the connect below, which needs the field made in initBody and the button
    // made in initButtons.
    assemble();
    // Enter in the field is OK.
    connect(m_loginIdEdit, SIGNAL(returnPressed()), m_okButton, SIGNAL(clicked()));
    resize(416, 169);
}

QRenameDialog::~QRenameDialog() = default;

void QRenameDialog::setName(const QString &text)
{
    // Without a field the text is dropped; m_name is not changed here in either case.
    if (m_loginIdEdit)
        m_loginIdEdit->setText(text);
}

void QRenameDialog::initTitle()
{
    if (!m_titleLabel) {
        m_titleLabel = new QIvoraLabel(QString(), m_titleBar, 1);
        // Without a skin, or when the skin lacks the colour, the label keeps its default one.
        if (QColor *c = m_skinObject ? m_skinObject->get_define_color(GUI_SKIN::kColorBright) : nullptr)
            m_titleLabel->setTextColor(*c);
    }
    if (!m_closeButton)
        m_closeButton = createButton(8, 42, 42, QString(), 2, kImageKindButton, m_titleBar);
    m_titleLayout->addWidget(m_titleLabel);
    m_titleLayout->addItem(new QSpacerItem(20, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_titleLayout->addWidget(m_closeButton);
    m_titleBar->setFixedHeight(40);
    m_titleLayout->setContentsMargins(20, 0, 15, 0);
}

void QRenameDialog::initBody()
{
    auto *label = new QVkLabel(tr("Name"), m_bodyWidget);
    if (QFont *f = m_skinObject ? m_skinObject->get_font(GUI_SKIN::kFontSmall) : nullptr)
        label->setFont(*f);
    label->setTextColors(QColor(89, 106, 119));
    label->setFixedHeight(34);
    if (!m_loginIdEdit)
        m_loginIdEdit = createLineEdit(4, QString(), m_bodyWidget);
    m_loginIdEdit->setFixedHeight(28);
    m_loginIdEdit->setMinimumWidth(208);
    m_bodyLayout->addWidget(label, 0, 0);
    m_bodyLayout->addItem(new QSpacerItem(16, 1, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 1);
    m_bodyLayout->addWidget(m_loginIdEdit, 0, 2);
    m_bodyLayout->setContentsMargins(20, 8, 20, 8);
    m_bodyLayout->setSpacing(8);
}

void QRenameDialog::initButtons()
{
    // Takes up the spare width, which pushes both buttons to the right edge.
    m_buttonLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (!m_okButton)
        m_okButton = createButton(1, -1, -1, tr("OK"), 68, kImageKindButton, m_buttonRow);
    if (!m_cancelButton)
        m_cancelButton = createButton(1, -1, -1, tr("Cancel"), 68, kImageKindButton, m_buttonRow);
    m_buttonLayout->addWidget(m_okButton);
    m_buttonLayout->addWidget(m_cancelButton);
    m_buttonLayout->setContentsMargins(20, 8, 20, 8);
    m_buttonLayout->setSpacing(8);
}

void QRenameDialog::slotClickedBtnOk()
{
    // Stored before the check, so after an OK on an empty field m_name is empty as well.
    m_name = m_loginIdEdit ? m_loginIdEdit->text() : QString();
    if (!m_name.isEmpty()) {
        // exec then returns 1, the value of QDialog::Accepted. Only an empty text is refused: a
        // single space counts as a name.
        done(1);
        return;
    }
    ORVALITEV2::seams::messageBox(this, 1, QStringLiteral("insert device name"),
                                  QStringLiteral("insert device name"), 2);
}

} // namespace UI
