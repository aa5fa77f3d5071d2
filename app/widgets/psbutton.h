// The kit's older pixmap push button: state pictures that also fix its
// size, optional background and text colours, small icon pictures in one
// corner, a tool tip withdrawn while it is selected, and an animation frame
// (from a movie it owns, or any sender such as the frame animator) that
// replaces the state picture while it runs.
//
// Five-value setters take normal, hover, pressed, selected, disabled; the
// arrays are indexed by the state codes 0 normal, 1 pressed, 2 hover,
// 3 disabled, 4 selected.
#pragma once

#include <QBrush>
#include <QColor>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QString>

#include "kitpushbutton.h"

#include <memory>
#include <vector>

class QMovie;

namespace UI {

class PsButton : public UI::KitPushButton
{
    Q_OBJECT

public:
    enum Flag : quint16 {
        Selectable = 0x1,     // a press toggles the selected look, signalled
        IconPixmaps = 0x2,    // setIconPixmaps is allowed
        FillBackground = 0x4, // the state's background colour over the button
        DrawText = 0x8,       // the text into the text rectangle by its alignment
        NoNormalFill = 0x10,  // no background fill in the normal state
    };

    PsButton(QWidget *parent, quint16 flags, const QString &objectName);
    ~PsButton() override;

    // Frames must be 3 to 6; normal, hover, pressed and disabled must be real
    // pictures, selected may be missing. Stored in argument order up to the
    // first missing one. On success the button takes the normal picture's
    // size at the origin (0, 0). Pictures are borrowed.
    bool setStatePixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed, QPixmap *selected,
                         QPixmap *disabled, int frames);
    // The same checks and storing, keeping the size.
    bool replaceStatePixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed,
                             QPixmap *selected, QPixmap *disabled);
    // Loads the pictures from files (the button owns them); selected may be
    // empty. The flags become 4 (background fill) first.
    bool loadStatePixmaps(const QString &normal, const QString &hover, const QString &pressed,
                          const QString &selected, const QString &disabled, int frames);
    // Cuts one file into frames side by side: normal, pressed, hover,
    // disabled, selected. The flags become 4 first.
    bool loadStateStrip(const QString &file, int frames);
    // Needs flag 0x2 and a button size; the same rules as setStatePixmaps.
    bool setIconPixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed, QPixmap *selected,
                        QPixmap *disabled, int frames);

    void setButtonSize(int width, int height);
    QSize pixmapSize() const;
    // 0 top left, 1 bottom left, 2 top right, 3 bottom right, from the
    // current size; not recomputed on resize.
    void setIconCorner(int corner);
    void setTextRect(const QRect &rect, int alignment);
    void setBackgroundColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                             const QColor &selected, const QColor &disabled);
    // Both also put the normal colour into the palette's ButtonText role.
    virtual void setTextColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                               const QColor &selected, const QColor &disabled);
    void setTextColor(const QColor &color);
    void setPaletteColor(int role, const QColor &color);
    // The current state picture as the palette's Button texture.
    void applyStatePixmapToPalette();
    void setOpacity(double opacity);
    void setPaintOpacity(double opacity);

    // The first non-empty text is kept and shown from then on.
    void setToolTip(const QString &text, int durationMs);
    // Hides the tool tip; the kept text stays.
    void clearToolTip();
    // Clears hover and selected, without repaint or signal.
    void resetState();

    void setMovie(const QString &file);
    void stopMovie();

protected:
    void onPress() override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void slotAnimatePixmapChanged(const QPixmap &pixmap);
    void slotMoiveFrameChanged(int nIndex);

private:
    bool storePixmaps(QPixmap *(&to)[5], QPixmap *normal, QPixmap *hover, QPixmap *pressed,
                      QPixmap *selected, QPixmap *disabled);
    QPixmap *ownPixmap(QPixmap pixmap);
    void takeNormalSize();
    // Frees the loaded pictures no state refers to any more.
    void releaseUnusedPixmaps();
    // The state the button paints in: disabled (where disabledCounts), then
    // pressed, selected, hover, else normal.
    int paintState(bool disabledCounts) const;
    QPixmap *pick(QPixmap *const (&pixmaps)[5]) const;
    QColor currentBackgroundColor() const;
    QColor currentTextColor() const;
    bool showsSelected() const { return (m_flags & Selectable) && m_selected; }

    QPixmap *m_statePixmaps[5] = {};
    QPixmap *m_iconPixmaps[5] = {};
    QColor m_backgroundColors[5];
    QColor m_textColors[5];
    QBrush m_textureBrush;
    QRect m_iconRect;
    QPalette m_texturePalette;
    QRect m_textRect;
    int m_textAlignment = 0;
    QPixmap m_framePixmap;
    QMovie *m_movie = nullptr;
    quint16 m_flags;
    bool m_hasIcon = false;
    double m_opacity = 1.0;
    QString m_keptToolTip;
    int m_originX = 0;
    int m_originY = 0;
    int m_iconCorner = 3;
    int m_buttonWidth = 0;
    int m_buttonHeight = 0;
    int m_iconWidth = 0;
    int m_iconHeight = 0;
    bool m_selected = false;
    // The pictures the button loaded itself.
    std::vector<std::unique_ptr<QPixmap>> m_ownedPixmaps;
};

} // namespace UI
