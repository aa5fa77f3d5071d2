/*
 * Builds the dialog's label and picker row and hands the chosen time back through m_dateTime,
 * which changes only on Apply.
 */
#include "timejumpdialog.h"

#include "datetimepickwidget.h"

#include <skin/skinentry.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralabel.h>

#include <QBoxLayout>
#include <QDebug>
#include <QGridLayout>
#include <playback/playbacklog.h>

namespace UI {

QTimeJumpDialog::QTimeJumpDialog(QWidget *parent, QDateTime dateTime, IHubPreferences *preferences)
    : QStandardDialog(parent, tr("Move Time"), Dismissal::Reject), m_dateTime(std::move(dateTime)),
      m_preferences(preferences)
{
    // Must follow the member initialisers, as initBody reads m_dateTime and m_preferences, and
    // precede the connect, as m_picker is null until initBody has created it.
    assemble();
    connect(m_picker, &QVKTDateTimePickWidget::changeDateTime, this,
            &QTimeJumpDialog::slotChangeDateTime);
}

void QTimeJumpDialog::initBody()
{
    m_dayTimeLabel = makeLabel(tr("Day / Time"), m_bodyWidget, 8, 37);
    m_dayTimeLabel->setMinimumWidth(68);
    m_dayTimeLabel->setFixedHeight(28);
    m_picker = new QVKTDateTimePickWidget(m_skinObject, false, nullptr, m_preferences, QColor(8, 23, 35));
    m_picker->setFixedSize(235, 28);
    m_picker->setDateTime(m_dateTime);
    m_bodyLayout->addWidget(m_dayTimeLabel, 0, 1);
    m_bodyLayout->addWidget(m_picker, 0, 2);
}

void QTimeJumpDialog::initButtons()
{
    buildButtonRow(tr("Apply"), tr("Cancel"));
}

void QTimeJumpDialog::slotClickedBtnOk()
{
    // Copied before the dialog closes, because getDateTime returns the member and does not ask the
    // picker.
    m_dateTime = m_picker->dateTime();
    accept();
}

// Edits are only logged; the value counts once Apply is clicked.
void QTimeJumpDialog::slotChangeDateTime(const QDateTime &)
{
    qCDebug(lcPlayback) << "slotChangeDateTime";
}

} // namespace UI
