// The kit's flat text button: a face colour, a text colour and an optional
// state picture chosen by its state, an optional frame and an optional
// underline under a selected button. The message boxes and the setup
// dialogs use it; it never reads the skin.
//
// Its arrays are indexed by the state codes 0 normal, 1 pressed, 2 hover,
// 3 disabled, 4 selected. The colour setters are crossed, and callers rely
// on it: setTextColors sets the face, setBackgroundColors the frame and
// setFrameColors the text colours, each taking normal, hover, pressed,
// selected, disabled.
#pragma once

#include <QColor>
#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <QString>

#include "kitbox.h"
#include "kitleftclick.h"

#include <memory>

class QPainter;
class QPen;
class QPixmap;

namespace UI {

class QTextColorButton : public UI::KitLeftClick<QPushButton>
{
    Q_OBJECT

public:
    enum Mode : quint16 {
        Selectable = 0x01,    // a left click flips selected and signals it
        Frame = 0x08,         // a one-pixel frame
        Underline = 0x10,     // a line under a selected button
        PixmapAndText = 0x20, // the picture left of the text, the pair centred
    };
    // Exactly this mode: the picture at the right, the text left and elided.
    static constexpr quint16 kPixmapRight = 0x41;

    QTextColorButton(QWidget *parent, quint16 mode, const QString &name);
    ~QTextColorButton() override;

    // The face colours.
    void setTextColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                       const QColor &selected, const QColor &disabled);
    // The frame colours.
    void setBackgroundColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                             const QColor &selected, const QColor &disabled);
    // The text colours.
    void setFrameColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                        const QColor &selected, const QColor &disabled);
    // Normal, hover, pressed, a fourth that is never drawn, selected;
    // borrowed. Adds mode 0x20 unless the mode is 0x41.
    void setStatePixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed, QPixmap *fourth,
                         QPixmap *selected);
    // Adds mode 0x08.
    void setFramePen(int width, const QColor &color);
    // Frame and underline are drawn with pen from now on; the caller keeps it
    // alive. Adds mode 0x10.
    void setUnderlinePen(QPen *pen);
    void setButtonSize(int width, int height) { m_box.resize(this, width, height); }
    QSize buttonSize() const { return m_box.size(); }
    // Select or unselect, with a repaint and no signal.
    void select();
    void unselect();
    // The first non-empty text is kept and shown from then on.
    void setToolTipText(const QString &text, int durationMs);
    // Hides the tool tip; the kept text stays.
    void clearToolTip();
    // Into the ButtonText role of the button palette, which is then applied.
    void setButtonTextColor(const QColor &color);
    QColor buttonTextColor() const;
    void setOpacity(double opacity) { m_box.setOpacity(this, opacity, false); }
    // Also the window opacity.
    void applyOpacity(double opacity) { m_box.setOpacity(this, opacity, true); }
    // The whole look of the button; nothing for a null painter.
    void drawButton(QPainter *painter);

    quint16 mode() const { return m_mode; }
    bool isSelected() const { return m_selected; }

signals:
    void signalSelectChange(bool bSelect);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // A selected or held-down button keeps its look.
    bool takesHover() const override { return !m_selected && !isDown(); }

private:
    // Down, then selected, then hover, else normal.
    int lookState() const;

    QString m_name;
    QColor m_faceColors[5];
    QColor m_textColors[5];
    QColor m_frameColors[5];
    QPixmap *m_statePixmaps[5] = {};
    QPalette m_buttonPalette;
    QColor m_buttonTextColor = Qt::red;
    std::unique_ptr<QPen> m_ownPen;
    QPen *m_pen = nullptr;
    quint16 m_mode;
    QRect m_contentRect;
    QString m_toolTip;
    KitBox m_box;
    bool m_selected = false;
};

} // namespace UI
