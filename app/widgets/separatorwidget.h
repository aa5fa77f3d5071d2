// The two-colour horizontal rule between the lists of the event and log
// tabs: the upper half of its rows in one colour, the lower half in the
// other.
#pragma once

#include <QColor>
#include <QWidget>

class SeparatorWidget : public QWidget
{
    Q_OBJECT

public:
    SeparatorWidget(QWidget *parent, const QColor &upper, const QColor &lower);
    ~SeparatorWidget() override;

    QColor upperColor() const { return m_upper; }
    QColor lowerColor() const { return m_lower; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_upper;
    QColor m_lower;
};
