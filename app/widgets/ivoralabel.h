// The kit's text label: a label whose font and text colour follow its state
// (normal, hover, pressed, selected, disabled), with per-state background
// and border lines, an optional selectable mode and a click signal. The
// label's own content is painted by QLabel.
//
// Its state codes, by which its arrays and getters are indexed, are
// 0 normal, 1 hover, 2 pressed, 3 selected, 4 disabled; the five-value
// setters take them in that order.
//
// Used on the GUI thread only, like every widget: no field is locked.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

#include "kithover.h"


class QFont;

class QIvoraLabel : public UI::KitHover<QLabel>
{
    Q_OBJECT

public:
    enum Flag {
        Selectable = 0x2,        // every release flips the selected flag
        BackgroundColors = 0x4,  // the state's background colour under the label
        LeftBorder = 0x8,
        TopBorder = 0x10,
        RightBorder = 0x20,
        BottomBorder = 0x40,
    };
    enum State { Normal = 0, Hover = 1, Pressed = 2, Selected = 3, Disabled = 4, StateCount = 5 };

    QIvoraLabel(const QString &text, QWidget *parent, int flags,
                Qt::WindowFlags windowFlags = Qt::WindowFlags());
    QIvoraLabel(QWidget *parent, int flags, Qt::WindowFlags windowFlags = Qt::WindowFlags());
    ~QIvoraLabel() override;

    void setTextFonts(QFont *normal, QFont *hover, QFont *pressed, QFont *selected,
                      QFont *disabled);
    void setTextFont(QFont *font);
    // Both also put a valid normal colour into the palette's WindowText role.
    void setTextColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                       const QColor &selected, const QColor &disabled);
    void setTextColor(const QColor &color);
    void setBackgroundColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                             const QColor &selected, const QColor &disabled);
    void setBorderColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                         const QColor &selected, const QColor &disabled);
    void setBorderWidth(int width);
    void setFlags(int flags);
    // No repaint and no signal.
    void setSelected(bool selected);
    void clearSelected();
    // The text keeps the normal colour, or the selected one while selected,
    // whatever the pointer does; selectable labels only.
    void setTextColorBySelection(bool bySelection);
    // A string kept for the owner.
    void setTag(const QString &tag);
    void setPaletteColor(int role, const QColor &color);

    int flags() const;
    bool isSelected() const;
    // Disabled, then pressed, then selected (selectable labels), hover, normal.
    int currentState() const;
    QColor backgroundColor(int state) const;
    QColor textColor(int state) const;
    QColor borderColor(int state) const;
    QFont *textFont(int state) const;
    QString tag() const;

signals:
    void sigClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Stores five values in state order, then repaints.
    template <typename T>
    void storeAndUpdate(T (&to)[StateCount], const T &normal, const T &hover, const T &pressed,
                        const T &selected, const T &disabled);

    bool m_selected = false;
    bool m_pressed = false;
    int m_flags;
    QString m_tag;
    QColor m_backgroundColors[StateCount];
    QColor m_textColors[StateCount];
    QColor m_borderColors[StateCount];
    QFont *m_fonts[StateCount] = {};
    int m_borderWidth = 1;
    bool m_textColorBySelection = false;
};
