// Frameless line edits whose border, background and text follow four-state
// colour sets given by the owning window (normal, hover, focus, disabled):
// the general field QColorLineEdit, with an optional edit button, and the
// IPv4 address field QColorIpEdit. Both pass their mouse and focus events
// on to the parent widget, so the dialog around them sees clicks and focus
// changes. Neither reads the skin.
#pragma once

#include <QColor>
#include <QCursor>
#include <QLineEdit>
#include <QPalette>

#include "kithover.h"

class QPixmap;

namespace UI {
class PsButton;
}

// What both fields share: the colour sets and the state that picks from
// them, the border, the opacity, and the mouse, focus and paint handling.
class QColorEditBase : public UI::KitHover<QLineEdit>
{
    Q_OBJECT

public:
    enum State { Normal = 0, Hover = 1, Focus = 2, Disabled = 3, StateCount = 4 };

    ~QColorEditBase() override;

    // Four colours: normal, hover, focus, disabled. The text and background
    // setters also put the normal colour into the palette's Text or Base role.
    virtual void setTextColors(const QColor &normal, const QColor &hover, const QColor &focus,
                               const QColor &disabled);
    virtual void setBackgroundColors(const QColor &normal, const QColor &hover,
                                     const QColor &focus, const QColor &disabled);
    virtual void setBorderColors(const QColor &normal, const QColor &hover, const QColor &focus,
                                 const QColor &disabled);
    void setTextColor(const QColor &color);
    void setBackgroundColor(const QColor &color);
    void setHighlightColor(const QColor &color);
    void setHighlightedTextColor(const QColor &color);
    void setPaletteColor(QPalette::ColorRole role, const QColor &color);
    // Takes effect at the next paint.
    void setBorder(bool visible, int width);
    void applyOpacity(double opacity);

    // The colour of each set for the current state.
    QColor borderColor() const;
    QColor backgroundColor() const;
    QColor textColor() const;
    // Disabled, then focus (or pressed), hover, normal.
    int currentState() const;

protected:
    explicit QColorEditBase(QWidget *parent);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool takesHover() const override { return !m_focus; }
    void paintEvent(QPaintEvent *event) override;

    QColor m_borderColors[StateCount];

private:
    double m_opacity = 1.0;
    bool m_focus = false;
    bool m_pressed = false;
    bool m_borderVisible = false;
    int m_borderWidth = 2;
    QColor m_backgroundColors[StateCount];
    QColor m_textColors[StateCount];
};

class QColorLineEdit : public QColorEditBase
{
    Q_OBJECT

public:
    explicit QColorLineEdit(QWidget *parent = nullptr);
    ~QColorLineEdit() override;

    // One colour for all four border states.
    virtual void setBorderColor(const QColor &color);
    // A button at the right end (pictures in the order normal, hover,
    // pressed, selected, disabled, borrowed) whose click is
    // signalSearchStart().
    void createEditButton(QPixmap *normal, QPixmap *hover, QPixmap *pressed, QPixmap *selected,
                          QPixmap *disabled);
    UI::PsButton *editButton() const { return m_editButton; }
    // Shows and enables the edit button (when there is one) and keeps the
    // text clear of it; false hides it. On until told otherwise.
    void setEditButtonEnabled(bool enabled);
    bool isEditButtonEnabled() const { return m_editButtonEnabled; }

signals:
    void escPressed();
    void shiftReturnPressed();
    // Declared for callers; this field leaves double clicks to QLineEdit.
    void doubleClicked();
    void signalSearchStart();

public slots:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // The arrow cursor while the pointer is over the edit button.
    void slotButtonMouseOver(bool bOver);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeEditButton();

    UI::PsButton *m_editButton = nullptr;
    bool m_editButtonEnabled = true;
    QCursor m_savedCursor;
};

// The address is typed into the mask " 000 . 000 . 000 . 000" and the text
// keeps that form (text() drops the blanks), for example " 192 . 168 . 1 . 10".
class QColorIpEdit : public QColorEditBase
{
    Q_OBJECT

public:
    explicit QColorIpEdit(QWidget *parent = nullptr);
    ~QColorIpEdit() override;

signals:
    void escPressed();
    void shiftReturnPressed();
    void doubleClicked();

public slots:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
