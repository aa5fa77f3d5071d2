// "Move Time": the date and time a live view's instant playback jumps to.
// "Apply" takes the picker's value; close and Cancel keep the initial one.
#pragma once

#include <dialogs/basedialog.h>

#include <QDateTime>

class QVKTDateTimePickWidget;

class IHubPreferences;

namespace UI {

class QTimeJumpDialog : public QStandardDialog
{
    Q_OBJECT

public:
    QTimeJumpDialog(QWidget *parent, QDateTime dateTime, IHubPreferences *preferences);

    QDateTime getDateTime() const { return m_dateTime; }
    QVKTDateTimePickWidget *picker() const { return m_picker; }

protected:
    void initBody() override;
    void initButtons() override;

private slots:
    void slotClickedBtnOk() override;
    void slotChangeDateTime(const QDateTime &dtDateTime);

private:
    QDateTime m_dateTime;
    IHubPreferences *m_preferences;
    QIvoraLabel *m_dayTimeLabel = nullptr;
    QVKTDateTimePickWidget *m_picker = nullptr;
};

} // namespace UI
