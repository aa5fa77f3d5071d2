// The kit's check box and radio box: a toggling push button that shows a
// checked or an unchecked set of five state pictures, and optionally a label
// with the text to its right. Neither enforces exclusivity: a radio box
// unchecks itself when clicked again; owners manage groups.
//
// The picture setters take normal, hover, pressed, selected, disabled. While
// checked the button is in its selected state, so the checked set's
// selected picture is the usual checked look.
//
// Used on the GUI thread only, like every widget: no field is locked.
#pragma once

#include "pixmapwidget.h"

#include <QColor>
#include <QMargins>
#include <QString>

class QFont;
class QHBoxLayout;
class QIvoraButton;
class QIvoraLabel;
class QPixmap;

// What the check box and the radio box share.
class QIvoraToggleBox : public UI::PixmapWidget
{
    Q_OBJECT

public:
    enum Flag { WithLabel = 0x1 };

    ~QIvoraToggleBox() override;

    bool isChecked() const;
    void setChecked(bool checked);
    // Unchecks (a checked box signals it) and shows the unchecked set.
    void refresh();
    // Store a set and show it at once, until the next toggle, whatever the
    // checked state. The button takes the normal picture's size.
    void setCheckedPixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed, QPixmap *selected,
                           QPixmap *disabled);
    void setUncheckedPixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed,
                             QPixmap *selected, QPixmap *disabled);

    // The label's; nothing without a label.
    void setText(const QString &text);
    void setTextFonts(QFont *normal, QFont *hover, QFont *pressed, QFont *selected,
                      QFont *disabled);
    void setTextColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                       const QColor &selected, const QColor &disabled);
    void setTextMargins(const QMargins &margins);

    QIvoraButton *button() const { return m_button; }
    QIvoraLabel *label() const { return m_label; }

signals:
    void sigSelectChange(bool bSelect);

public slots:
    // Gives the button the checked set when bSelect, else the unchecked one.
    void slotChangeBtnImage(bool bSelect);

protected:
    enum Kind { CheckBox, RadioBox };
    QIvoraToggleBox(QWidget *parent, int flags, Kind kind);

private:
    void buildLayout(Kind kind);
    void storeAndShow(QPixmap *(&set)[5], QPixmap *normal, QPixmap *hover, QPixmap *pressed,
                      QPixmap *selected, QPixmap *disabled);

    // Guards the two picture sets.
    int m_flags;
    QHBoxLayout *m_layout = nullptr;
    QIvoraButton *m_button = nullptr;
    QIvoraLabel *m_label = nullptr;
    QPixmap *m_checkedPixmaps[5] = {};
    QPixmap *m_uncheckedPixmaps[5] = {};
};

class QIvoraCheckBox : public QIvoraToggleBox
{
    Q_OBJECT

public:
    QIvoraCheckBox(QWidget *parent, int flags);
};

class QIvoraRadioBox : public QIvoraToggleBox
{
    Q_OBJECT

public:
    QIvoraRadioBox(QWidget *parent, int flags);
};
