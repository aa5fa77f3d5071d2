// The kit's view label: a label whose text and background colours follow
// hover, focus and pressed, with an optional one-pixel frame, a click on
// release and a name of its own for look-ups (never shown).
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

#include "kithover.h"

namespace UI {

class QVkLabel : public UI::KitHover<QLabel>
{
    Q_OBJECT

public:
    QVkLabel(const QString &text, QWidget *parent = nullptr,
             Qt::WindowFlags flags = Qt::WindowFlags());
    explicit QVkLabel(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~QVkLabel() override;

    // The normal text colour, into the palette at once when valid.
    void setTextColor(const QColor &color);
    // Normal, hover and selected all become color.
    void setTextColors(const QColor &color);
    void setHoverTextColor(const QColor &color);
    void setSelectedTextColor(const QColor &color);
    // All four background colours, then a repaint.
    void setBackgroundColor(const QColor &color);
    void setFillBackground(bool fill);
    void setFrame(bool shown, const QColor &color);
    void setLabelName(const QString &name);
    QString labelName() const;

    // Normal, hover, selected, disabled.
    virtual void setBackgroundColors(const QColor &normal, const QColor &hover,
                                     const QColor &selected, const QColor &disabled);

signals:
    void clicked();

public slots:
    // Shows the selected look (focus and pressed) until focus is lost.
    void setSelect(bool bSel);
    // The selected look as a lasting mark (a page list's current entry).
    void setHighlight(bool on) { setSelect(on); m_highlighted = on; }

public:
    bool isHighlighted() const { return m_highlighted; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // A focused label keeps its selected look.
    bool takesHover() const override { return !m_focus; }
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_textNormal;
    QColor m_textHover;
    QColor m_textSelected;
    bool m_focus = false;
    bool m_pressed = false;
    bool m_frameShown = false;
    QColor m_frameColor;
    bool m_fillBackground = false;
    QColor m_backgroundNormal;
    QColor m_backgroundHover;
    QColor m_backgroundSelected;
    QColor m_backgroundDisabled;
    QString m_labelName;
    bool m_highlighted = false;
};

} // namespace UI
