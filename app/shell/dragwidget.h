// The floating picture that follows the mouse while a display tab is
// dragged: the free picture beside the cursor, or, over a place where the
// tab can be dropped, the other picture centred on the cursor with a border.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

class DragWidget : public QWidget
{
    Q_OBJECT

public:
    enum Mode : quint8 { Free = 0, OverDropArea = 1 };
    // Offset of the free picture's top-left corner from the cursor.
    static constexpr int kFreeOffset = 10;

    explicit DragWidget(QWidget *parent = nullptr);
    ~DragWidget() override;

    // Borrowed pictures; the size follows the free one.
    void setPixmaps(QPixmap *freePixmap, QPixmap *overPixmap);
    void setMode(quint8 mode);
    quint8 mode() const { return m_mode; }
    void moveTo(const QPoint &globalPos);
    void setBorderColor(const QColor &color) { m_borderColor = color; }
    QColor borderColor() const { return m_borderColor; }
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    void setBorderInset(int inset) { m_borderInset = inset; }
    int borderInset() const { return m_borderInset; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fixSizeTo(const QPixmap *pixmap);

    QPixmap *m_freePixmap = nullptr;
    QPixmap *m_overPixmap = nullptr;
    QColor m_borderColor;
    QRect m_borderRect;
    double m_opacity = 1.0;
    quint8 m_mode = Free;
    int m_borderInset = 1;
};
