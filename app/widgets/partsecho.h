// A pixmap surface made of parts that show its focus and hover with it: its
// focus, enter and leave events reach the parts, as copies, before it
// handles them itself. The tool box sections and their headers.
#pragma once

#include "pixmapwidget.h"

#include <functional>

namespace UI {

class PartsEchoWidget : public PixmapWidget
{
    Q_OBJECT

public:
    explicit PartsEchoWidget(QWidget *parent = nullptr, const QString &text = QString());
    ~PartsEchoWidget() override;

protected:
    // Hands event on to the parts (deliverCopy makes each part's copy).
    virtual void echo(QEvent *event) = 0;
    // A copy of a mouse press, a focus change or a plain event, so that a
    // part accepting or ignoring it leaves the original alone.
    static void deliverCopy(QEvent *event, const std::function<void(QEvent *)> &deliver);

    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

} // namespace UI
