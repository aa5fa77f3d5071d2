// A small popup list of device event types with check boxes, in the dark
// style of the calendars: "All Event" and 29 types, each with its filter
// value. It forwards the list's change notices and hands out the filter
// values of the checked types. Seventeen types share the value 1024 and are
// not told apart.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QEventTypeTblView;
namespace GUI_SKIN {
class CSkinEntry;
}

class EventTypeSelectorWidget : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kRowKind = 5;

    explicit EventTypeSelectorWidget(GUI_SKIN::CSkinEntry *skin);
    ~EventTypeSelectorWidget() override;

    // Appends the filter value of every checked type, in row order, without
    // the "All Event" row.
    void getSelectedEventTypes(QList<int> &out) const;
    QEventTypeTblView *table() const { return m_table; }

signals:
    void signalEventSelectChange(QString text);

public slots:
    void slotEventSelectChange(QString text);

private:
    QEventTypeTblView *m_table = nullptr;
};
