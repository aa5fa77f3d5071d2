// The kit's skinned text field: a frameless, translucent line edit whose
// background colour or picture, text colour, font and one-pixel border
// lines follow five display states, with signals of its own for Escape,
// Shift+Return and double clicks. Mouse and focus events also go on to the
// parent widget unless forwarding is switched off.
//
// Display states: 0 normal, 1 empty (no text and no keyboard focus),
// 2 hovered, 3 focused, 4 disabled. The five-value setters take normal,
// hovered, empty, focused, disabled.
//
// Used on the GUI thread only, like every widget: no field is locked.
#pragma once

#include <QColor>
#include <QCommonStyle>
#include <QLineEdit>
#include <QPalette>

#include "kithover.h"


class QFont;
class QPixmap;

// A style that only fixes the width of the text cursor.
class QIvoraLineEditStyle : public QCommonStyle
{
    Q_OBJECT

public:
    QIvoraLineEditStyle();
    ~QIvoraLineEditStyle() override;

    void setCursorWidth(int width);
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

private:
    int m_cursorWidth = 1;
};

class QIvoraLineEdit : public UI::KitHover<QLineEdit>
{
    Q_OBJECT

public:
    enum eLineEditAttribute {
        eLEA_None = 0,
        eLEA_Normal = 1, // no effect of its own
        eLEA_DrawBGColor = 2,
        eLEA_DrawBGImage = 4,
        eLEA_DrawBGALL = 6,
        eLEA_DrawBorder_Left = 8,
        eLEA_DrawBorder_Top = 16,
        eLEA_DrawBorder_Right = 32,
        eLEA_DrawBorder_Bottom = 64,
        eLEA_DrawBorder = 120,
    };
    Q_DECLARE_FLAGS(eLineEditAttributes, eLineEditAttribute)
    Q_FLAG(eLineEditAttributes)

    enum State { Normal = 0, Empty = 1, Hovered = 2, Focused = 3, Disabled = 4, StateCount = 5 };

    QIvoraLineEdit(QWidget *parent, int attributes);
    ~QIvoraLineEdit() override;

    int attributes() const;
    // No repaint.
    void setAttributes(int attributes);

    void setBorderColors(const QColor &normal, const QColor &hovered, const QColor &empty,
                         const QColor &focused, const QColor &disabled);
    // Also the palette's Text role (the normal colour).
    void setTextColors(const QColor &normal, const QColor &hovered, const QColor &empty,
                       const QColor &focused, const QColor &disabled);
    // Also the palette's Base role (the normal colour).
    void setBackgroundColors(const QColor &normal, const QColor &hovered, const QColor &empty,
                             const QColor &focused, const QColor &disabled);
    // Borrowed pictures and fonts.
    void setBackgroundPixmaps(QPixmap *normal, QPixmap *hovered, QPixmap *empty, QPixmap *focused,
                              QPixmap *disabled);
    void setFonts(QFont *normal, QFont *hovered, QFont *empty, QFont *focused, QFont *disabled);
    void setTextColor(const QColor &color);
    void setTextFont(QFont *font);

    QColor borderColor(int state) const;
    QColor textColor(int state) const;
    QColor backgroundColor(int state) const;
    QPixmap *backgroundPixmap(int state) const;
    QFont *stateFont(int state) const;
    // Disabled, then focused, hovered, empty, normal.
    int currentState() const;

    // All colour groups, at once.
    void setHighlightColor(const QColor &color);
    void setHighlightedTextColor(const QColor &color);
    void setPaletteColor(QPalette::ColorRole role, const QColor &color);
    void setPaletteBrush(QPalette::ColorRole role, const QBrush &brush);

    // No repaint.
    void setBorderWidth(int width);
    void setOpacity(double opacity);
    void setCursorWidth(int width);
    // Stored only: the field keeps the alignment it was built with (callers
    // that want another call QLineEdit::setAlignment).
    void setTextAlignment(Qt::Alignment alignment);
    void setForwardEvents(bool forward);

signals:
    void sigEscPressed();
    void sigShiftReturnPressed();
    void sigDoubleClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool takesHover() const override { return !m_focused; }
    void paintEvent(QPaintEvent *event) override;

private:
    // Stores five values given in setter order under their states, then
    // repaints.
    template <typename T>
    void storeFive(T (&to)[StateCount], const T &normal, const T &hovered, const T &empty,
                   const T &focused, const T &disabled);
    void forward(QEvent *event);

    QIvoraLineEditStyle *m_style = nullptr;
    int m_cursorWidth = 1;
    eLineEditAttributes m_attributes;
    Qt::Alignment m_textAlignment = Qt::AlignVCenter;
    double m_opacity = 1.0;
    int m_borderWidth = 1;
    bool m_focused = false;
    QColor m_borderColors[StateCount];
    QColor m_textColors[StateCount];
    QColor m_backgroundColors[StateCount];
    QPixmap *m_backgroundPixmaps[StateCount] = {};
    QFont *m_fonts[StateCount] = {};
    bool m_forwardEvents = true;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QIvoraLineEdit::eLineEditAttributes)
