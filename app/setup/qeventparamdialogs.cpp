/*
 * Builds the small parameter dialogs from one shared frame. A concrete class's constructor calls
 * build, which makes title, body and buttons in turn and then connects the three button slots. The
 * radio dialogs differ only in title and texts; their boxes act as one exclusive group, kept so by
 * slotRadioButtonSelected, and the choice is read as an index.
 */
#include "qeventparamdialogs.h"

#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QGridLayout>
#include <QSignalBlocker>
#include <QSpacerItem>

namespace UI {

QEventParamDialog::QEventParamDialog(QWidget *parent, const QString &title)
    : QBaseDialog(parent), m_title(title)
{
    // The body takes a layout of each dialog's own.
    delete m_bodyLayout;
    // A widget holds only one layout, so the old one has to be gone before initBody installs its
    // own; the pointer is cleared so that it does not dangle.
    m_bodyLayout = nullptr;
}

QEventParamDialog::~QEventParamDialog() = default;

void QEventParamDialog::build()
{
    initTitle();
    initBody();
    initButtons();
    // The connections come last because they need the buttons to exist.
    connect(m_closeButton, SIGNAL(clicked()), this, SLOT(slotClickedBtnClose()));
    connect(m_okButton, SIGNAL(clicked()), this, SLOT(slotClickedBtnOk()));
    connect(m_cancelButton, SIGNAL(clicked()), this, SLOT(slotClickedBtnCancel()));
}

void QEventParamDialog::initTitle()
{
    buildStandardTitle(m_title);
}

void QEventParamDialog::initButtons()
{
    buildStandardButtons();
}

void QEventParamDialog::slotClickedBtnClose()
{
    close();
}

void QEventParamDialog::slotClickedBtnOk()
{
    // The result equals QDialog::Accepted; the other two buttons go through close() instead, so a
    // caller can tell OK apart.
    done(1);
}

void QEventParamDialog::slotClickedBtnCancel()
{
    close();
}

QEventRadioDialog::QEventRadioDialog(QWidget *parent, const QString &title, const QStringList &texts)
    : QEventParamDialog(parent, title), m_texts(texts)
{
    // Must run here and not in the base constructor, where the virtual call would not reach this
    // class's initBody. m_texts is already filled by then.
    build();
    for (QIvoraRadioBox *box : qAsConst(m_boxes))
        connect(box, SIGNAL(sigSelectChange(bool)), this, SLOT(slotRadioButtonSelected(bool)));
}

QEventRadioDialog::~QEventRadioDialog() = default;

void QEventRadioDialog::initBody()
{
    auto *layout = new QHBoxLayout(m_bodyWidget);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(0);
    for (const QString &text : qAsConst(m_texts)) {
        QIvoraRadioBox *box = createRadioBox(1, text, m_bodyWidget);
        if (!box)
            continue;
        // The position in this list is the index the dialog reports, so the boxes are added in the
        // order of the texts.
        m_boxes << box;
        layout->addWidget(box);
        layout->addItem(new QSpacerItem(20, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
    }
}

int QEventRadioDialog::getSelectedIndex() const
{
    for (int i = 0; i < m_boxes.size(); ++i)
        if (m_boxes[i]->isChecked())
            return i;
    return -1;
}

void QEventRadioDialog::setSelectedIndex(int index)
{
    for (QIvoraRadioBox *box : qAsConst(m_boxes)) {
        const QSignalBlocker quiet(box);
        box->setChecked(false);
    }
    // Signals are on again for this box; should it report the tick, the slot finds the others
    // already clear.
    if (index >= 0 && index < m_boxes.size())
        m_boxes[index]->setChecked(true);
}

void QEventRadioDialog::slotRadioButtonSelected(bool state)
{
    // Null when the slot is called directly rather than by a signal; every box is then cleared and
    // none is ticked.
    auto *sender = qobject_cast<QIvoraRadioBox *>(this->sender());
    // The others are cleared quietly: their own signal would clear the sender.
    for (QIvoraRadioBox *box : qAsConst(m_boxes)) {
        if (box == sender)
            continue;
        const QSignalBlocker quiet(box);
        box->setChecked(false);
    }
    if (sender) {
        const QSignalBlocker quiet(sender);
        // A false state clears the sender as well, which leaves nothing ticked and
        // getSelectedIndex at -1.
        sender->setChecked(state);
    }
}

// The texts count from 1 but the index from 0: choosing "3" gives 2.
QEventTriggerDialog::QEventTriggerDialog(QWidget *parent)
    : QEventRadioDialog(parent, tr("Trigger"), {tr("1"), tr("2"), tr("3"), tr("4")})
{
}

QEventVALineDialog::QEventVALineDialog(QWidget *parent)
    : QEventRadioDialog(parent, tr("VA Line"), {tr("Any"), tr("Clockwise"), tr("CounterClockwise")})
{
}

QEventVAFieldDialog::QEventVAFieldDialog(QWidget *parent)
    : QEventRadioDialog(parent, tr("VA Field"), {tr("Any"), tr("Enter"), tr("Exit"), tr("Appear"), tr("Disappear")})
{
}

// Indexes 0 to 3 mean the same as in the VA Field dialog; only its last choice, Disappear, is
// absent.
QEventVAIntrusionDialog::QEventVAIntrusionDialog(QWidget *parent)
    : QEventRadioDialog(parent, tr("VA Intrusion"), {tr("Any"), tr("Enter"), tr("Exit"), tr("Appear")})
{
}

} // namespace UI
