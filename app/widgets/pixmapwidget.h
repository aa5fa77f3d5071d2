// The kit's plain skinned surface: one of five state pictures on a state
// background colour, framed by a state border colour, with its own hover,
// focus, pressed and selected flags. Base of the check and radio boxes, the
// combo box parts, the title bar and many panels, which paint their own
// things on top.
#pragma once

#include "statesurface.h"

#include <QString>
#include <QWidget>

class QResizeEvent;

namespace UI {

class PixmapWidget : public CStateSurface<QWidget>
{
    Q_OBJECT

public:
    explicit PixmapWidget(QWidget *parent = nullptr, const QString &text = QString());
    ~PixmapWidget() override;

    // Added to the widget rectangle's edges to give the paint rectangle
    // (positive right and bottom values grow it); the frame stays on the
    // widget's edges.
    void setImageMargins(int left, int top, int right, int bottom);
    // Callers repaint.
    void setSelected(bool selected) { m_selected = selected; }
    bool isSelected() const { return m_selected; }

signals:
    void clicked();
    void signalResizeEvent(QResizeEvent *event);

protected:
    void notifyClicked() override;
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace UI
