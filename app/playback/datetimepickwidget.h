// A date and a time edit side by side. The value is the shown wall-clock
// date and time, handed out in UTC; every change, the program's own
// included, is announced with changeDateTime.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QWidget>

class QDateEdit;
class QTimeEdit;
namespace GUI_SKIN {
class CSkinEntry;
}

class QVKTDateTimePickWidget : public QWidget
{
    Q_OBJECT

public:
    // rangeLimit off: any date and time the edits can show is accepted.
    QVKTDateTimePickWidget(GUI_SKIN::CSkinEntry *skin, bool rangeLimit, QWidget *parent,
                           const QColor &background);
    ~QVKTDateTimePickWidget() override;

    // Shows the date and time fields of dateTime as they are.
    void setDateTime(const QDateTime &dateTime);
    QDateTime dateTime() const { return m_value; }
    bool isRangeLimited() const { return m_rangeLimit; }
    QColor backgroundColor() const { return m_background; }
    QDateEdit *dateEdit() const { return m_dateEdit; }
    QTimeEdit *timeEdit() const { return m_timeEdit; }

signals:
    void changeDateTime(const QDateTime &dateTime);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void takeEdits();

    GUI_SKIN::CSkinEntry *m_skin;
    bool m_rangeLimit;
    QColor m_background;
    QDateEdit *m_dateEdit;
    QTimeEdit *m_timeEdit;
    QDateTime m_value;
    bool m_setting = false;
};
