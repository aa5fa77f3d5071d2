// What the kit's pixmap push buttons share: the hover flag and its signal,
// a right click that never presses them, and mouse events that can reach
// the parent as well (the button then acts on copies).
#pragma once

#include "kithover.h"

#include <QPushButton>

namespace UI {

class KitPushButton : public KitHover<QPushButton>
{
    Q_OBJECT

public:
    explicit KitPushButton(QWidget *parent = nullptr);
    ~KitPushButton() override;

    // Mouse events reach the parent as well.
    void setPassMouseEvents(bool pass);

signals:
    void signalMouseOver(bool bOver);
    void signalSelectChange(bool bSelect);

protected:
    bool passMouseEvents() const { return m_passMouseEvents; }
    // A press other than a right click, before the button handles it.
    virtual void onPress() {}

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void hoverChanged(bool hovered) override;

private:
    bool m_passMouseEvents = false;
};

} // namespace UI
