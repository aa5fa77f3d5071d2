// The kit's flat proxy style for item views, check boxes and combo boxes:
// skin pictures for check indicators and arrows, flat combo-box fills, cells
// on the window colour separated by dark lines (a selected row differs only
// by its text colour). Every other element is the base style's.
#pragma once

#include <QMap>
#include <QProxyStyle>

class QPixmap;

class QFlatStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // A new style of current's kind to build a proxy on: a proxy owns its
    // base, and the widget's current style is usually the application's.
    static QStyle *baseFor(const QStyle *current);

    // Takes the arrow pictures (button image 43) and the check pictures
    // (button images 79 and 80, only both) from the kit's current skin, if any.
    explicit QFlatStyle(QStyle *style = nullptr);
    ~QFlatStyle() override;

    // Borrowed.
    void setArrowPixmaps(QPixmap *normal, QPixmap *hover, QPixmap *disabled);
    void setIndicatorPixmaps(QPixmap *offNormal, QPixmap *offHover, QPixmap *onNormal,
                             QPixmap *onHover);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option,
                         const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                         SubControl sub, const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

    // Draws the map entry for the widget's "_pixmapstyle_combobox_pressed"
    // property in the arrow area; the maps start empty.
    void drawComboArrowByProperty(const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const;

private:
    void drawPushButtonLabel(const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const;
    void drawButtonLabel(const QStyleOption *option, QPainter *painter,
                         const QWidget *widget) const;
    void drawComboBoxLabel(const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const;
    void drawItemViewItem(const QStyleOption *option, QPainter *painter,
                          const QWidget *widget) const;

    QPixmap *m_arrowNormal = nullptr;
    QPixmap *m_arrowHover = nullptr;
    QPixmap *m_arrowDisabled = nullptr;
    QPixmap *m_checkOffNormal = nullptr;
    QPixmap *m_checkOffHover = nullptr;
    QPixmap *m_checkOnNormal = nullptr;
    QPixmap *m_checkOnHover = nullptr;
    QMap<int, QPixmap *> m_comboArrows;
    QMap<int, QPixmap *> m_comboPressedArrows;
};
