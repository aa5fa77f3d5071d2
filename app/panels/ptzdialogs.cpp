#include "ptzdialogs.h"

#include <skin/skinentry.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivoralabel.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QGridLayout>
#include <QSpacerItem>

namespace UI {

QSavePresetDialog::QSavePresetDialog(QWidget *parent) : QBaseDialog(parent)
{
    initTitle();
    initBody();
    initButtons();
    connect(m_closeButton, &QAbstractButton::clicked, this, &QSavePresetDialog::slotClickedBtnClose);
    connect(m_okButton, &QAbstractButton::clicked, this, &QSavePresetDialog::slotClickedBtnOk);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &QSavePresetDialog::slotClickedBtnCancel);
}

QSavePresetDialog::~QSavePresetDialog() = default;

void QSavePresetDialog::initTitle()
{
    buildStandardTitle(tr("Save Preset"));
}

void QSavePresetDialog::initBody()
{
    m_numberLabel = makeLabel(tr("No."), m_bodyWidget, 8, 37);
    m_numberLabel->setMinimumWidth(68);
    m_numberLabel->setFixedHeight(28);

    m_numberBox = createComboBox(0, 0, m_bodyWidget);
    m_numberBox->setMinimumWidth(208);
    m_numberBox->setFixedHeight(28);
    GUI_SKIN::BUTTONIMG *closed = m_skinObject ? m_skinObject->get_button_image(43) : nullptr;
    GUI_SKIN::BUTTONIMG *open = m_skinObject ? m_skinObject->get_button_image(44) : nullptr;
    m_numberBox->setArrowPixmaps(closed ? closed->normal : nullptr, open ? open->normal : nullptr);
    for (int n = 1; n <= kNumberCount; ++n)
        m_numberBox->addItem(QIvoraComboboxItem::Text, QStringLiteral("%1").arg(n), n, n);
    m_numberBox->setCurrentIndex(0);

    m_bodyLayout->addItem(new QSpacerItem(10, 1, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    m_bodyLayout->addWidget(m_numberLabel, 0, 1);
    m_bodyLayout->addWidget(m_numberBox, 0, 2);
    m_bodyLayout->addItem(new QSpacerItem(10, 1, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
}

void QSavePresetDialog::initButtons()
{
    auto textButton = [this](const QString &text) {
        QIvoraButton *button = makeButton(text, 68, -1, -1, m_buttonRow);
        button->setFixedWidth(68);
        button->setFixedHeight(34);
        return button;
    };
    m_okButton = textButton(tr("Save"));
    m_cancelButton = textButton(tr("Cancel"));
    m_buttonLayout->addWidget(m_okButton);
    m_buttonLayout->addSpacing(8);
    m_buttonLayout->addWidget(m_cancelButton);
}

void QSavePresetDialog::setTexts(const QString &title, const QString &confirm)
{
    setTitleText(title);
    m_okButton->setText(confirm);
}

void QSavePresetDialog::slotClickedBtnClose()
{
    close();
}

void QSavePresetDialog::slotClickedBtnCancel()
{
    close();
}

void QSavePresetDialog::slotClickedBtnOk()
{
    const QIvoraComboboxItem *item = m_numberBox->currentItemData();
    m_number = item ? item->text : QString();
    accept();
}

QGoPresetDialog::QGoPresetDialog(QWidget *parent) : QSavePresetDialog(parent)
{
    setTexts(tr("Go Preset"), tr("Go"));
}

QGoTourDialog::QGoTourDialog(QWidget *parent) : QSavePresetDialog(parent)
{
    setTexts(tr("Go Tour"), tr("Go"));
}

} // namespace UI
