// The compact date and time editor: a date field with a calendar button, a
// time field with up and down buttons, and a "DST" box shown only while the
// value lies in the hour a device repeats when daylight saving ends. The
// value is the shown wall-clock date and time, labelled UTC; every change
// passes through the fields and is announced with changeDateTime (once per
// field that changed). With the range flag, values are kept within the
// limits. The field formats follow the date and time preferences.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QWidget>

class ColorWidget;
class IHubPreferences;
class OvCalendar;
class QDateEdit;
class QIvoraCheckBox;
class QTimeEdit;
namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class PsButton;
}

class QVKTDateTimePickWidget : public QWidget
{
    Q_OBJECT

public:
    // rangeLimited off: any date and time the fields can show is accepted.
    // background: the frames' and fields' ground; invalid takes the skin's
    // colour 11.
    // preferences: the date and time formats; null: the first ones.
    QVKTDateTimePickWidget(GUI_SKIN::CSkinEntry *skin, bool rangeLimited, QWidget *parent,
                           IHubPreferences *preferences, const QColor &background = QColor());
    ~QVKTDateTimePickWidget() override;

    QDateTime dateTime() const { return m_value; }
    // Clamped into the limits with the range flag; then the fields take it.
    void setDateTime(const QDateTime &dateTime);
    // Sets the range flag; a lower limit not before upper becomes upper - 1 s.
    // The value is not clamped until it next changes.
    void setDateTimeRange(const QDateTime &lower, const QDateTime &upper);
    QDateTime lowerLimit() const { return m_lower; }
    QDateTime upperLimit() const { return m_upper; }
    bool isRangeLimited() const { return m_rangeLimit; }

    // The device's daylight-saving period.
    void setDSTRange(const QDateTime &start, const QDateTime &end);
    QDateTime dstStart() const { return m_dstStart; }
    QDateTime dstEnd() const { return m_dstEnd; }
    // Off hides the DST frame; the box keeps its checked state.
    void setDSTEnabled(bool on);
    bool isDSTEnabled() const { return m_dstEnabled; }
    // The box's state, counted only with the DST flag on.
    bool isDST() const;
    void setDSTFrameVisible(bool visible);
    // Off: what is typed counts once the edit is finished (Return, focus
    // out, commitTypedText), not at every key, so that a rule judging the
    // value never sees half a time; the step buttons and keys count at once.
    // A whole time typed over the selected field then lands section by
    // section, its separators included.
    void setKeyboardTracking(bool on);
    // Takes what stands typed in the fields now.
    void commitTypedText();

    QColor backgroundColor() const { return m_background; }
    QDateEdit *dateEdit() const { return m_dateEdit; }
    QTimeEdit *timeEdit() const { return m_timeEdit; }
    UI::PsButton *calendarButton() const { return m_calendarButton; }
    UI::PsButton *timeUpButton() const { return m_timeUpButton; }
    UI::PsButton *timeDownButton() const { return m_timeDownButton; }
    QIvoraCheckBox *dstCheckBox() const { return m_dstCheck; }
    ColorWidget *dstFrame() const { return m_dstFrame; }
    OvCalendar *calendar() const { return m_calendar; }

    // The field formats of the date_format and time_format preference indexes.
    static QString dateFormatFor(int dateFormatIndex);
    static QString timeFormatFor(int timeFormatIndex);

signals:
    void changeDateTime(const QDateTime &dateTime);

public slots:
    // The calendar's choice: the date only; the calendar hides.
    void setDate(const QDate &date);
    void showCalendar();
    void OnChangeDateTime();
    void slotPreferenceChange();
    void sltSelectChange(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QDateTime m_value;
    QDateTime m_lower;
    QDateTime m_upper;
    bool m_rangeLimit;
    GUI_SKIN::CSkinEntry *m_skin;
    IHubPreferences *m_preferences;
    QDateTime m_dstStart;
    QDateTime m_dstEnd;
    bool m_dstEnabled = false;

    QColor m_background;
    ColorWidget *m_dateFrame = nullptr;
    ColorWidget *m_timeFrame = nullptr;
    ColorWidget *m_dstFrame = nullptr;
    UI::PsButton *m_calendarButton = nullptr;
    QDateEdit *m_dateEdit = nullptr;
    QTimeEdit *m_timeEdit = nullptr;
    UI::PsButton *m_timeUpButton = nullptr;
    UI::PsButton *m_timeDownButton = nullptr;
    QIvoraCheckBox *m_dstCheck = nullptr;
    OvCalendar *m_calendar = nullptr;
};
