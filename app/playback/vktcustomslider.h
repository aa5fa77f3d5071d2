// A slider drawn from the skin: a filled groove, a one-pixel track through
// its middle and a handle picture for each state. The playback zoom control
// and the playback speed slider use it.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QSlider>
#include <QTimer>

class VKTCustomSlider : public QSlider
{
    Q_OBJECT

public:
    static constexpr int kTrackThickness = 1;

    // The pictures are copied; a null one draws no handle in that state.
    VKTCustomSlider(const QPixmap *normal, const QPixmap *pressed, const QPixmap *hover, const QPixmap *disabled,
                    const QColor &groove, const QColor &track, QWidget *parent = nullptr);

    bool isHandlePressed() const { return m_handlePressed; }

signals:
    // Any mouse release on the slider, after the slider's own handling.
    void SliderThumbMouseRelease();

public slots:
    void OnTimeout() {}

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect handleRect() const;

    QColor m_groove;
    QColor m_track;
    QPixmap m_normal;
    QPixmap m_pressed;
    QPixmap m_hover;
    QPixmap m_disabled;
    bool m_handlePressed = false;
    QTimer m_timer;
};

// The timeline's zoom slider: 0 (one hour) to 3 (one day).
class VKTTimelineRnageSlider : public VKTCustomSlider
{
    Q_OBJECT

public:
    using VKTCustomSlider::VKTCustomSlider;

public slots:
    void zoomIn() { setValue(value() - 1); }
    void zoomOut() { setValue(value() + 1); }
};
