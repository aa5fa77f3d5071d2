// A label that reports a mouse release as a click, wherever the pointer is
// when the button comes up.
#pragma once

#include <QLabel>

class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClickableLabel(const QString &text, QWidget *parent = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags());
    explicit ClickableLabel(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ClickableLabel() override;

signals:
    void clicked();
    void clicked(ClickableLabel *label);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
