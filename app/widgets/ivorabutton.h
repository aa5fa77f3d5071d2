// The kit's general push button. It paints itself entirely from per-state
// resources its creator hands in (colours, pictures, fonts): side by side an
// image, its text and the frames of a movie, with optional background fill
// and picture, overlay picture, sub-text and border lines. The flags word
// picks the parts; the button never reads the skin.
//
// Five-value setters take normal, hover, pressed, selected, disabled and
// store them under the state codes 0 normal, 1 pressed, 2 hover,
// 3 disabled, 4 selected, by which every getter is indexed.
//
// Used on the GUI thread only, like every widget: no field is locked.
// Repaints are requested with update().
#pragma once

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPair>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include "kitpushbutton.h"

class QFont;
class QMovie;

// One item of the button's horizontal layout.
struct LayoutItem
{
    enum Kind { Image = 16, Text = 32, Movie = 64, Spacer = 8388608 };
    int kind = 0;
    QRect rect;
};

class QIvoraButton : public UI::KitPushButton
{
    Q_OBJECT

public:
    enum Flag {
        Toggle = 0x2,             // every press but a right one flips selected; state 4 exists
        FillBackground = 0x4,     // the state's background colour over the whole button
        BackgroundPixmap = 0x8,   // the state's background picture stretched over it
        ImageItem = 0x10,         // the state picture takes part in the layout
        TextItem = 0x20,          // the text takes part in the layout
        MovieItem = 0x40,         // the movie's frame takes part in the layout
        LeftBorder = 0x80,
        TopBorder = 0x100,
        RightBorder = 0x200,
        BottomBorder = 0x400,
        OverlayPixmap = 0x800,    // the state's overlay picture into the overlay rectangle
        SubText = 0x1000,         // the sub-text into the sub-text rectangle
    };
    // Codes of the item order.
    enum ItemCode { ItemImage = 1, ItemText = 2, ItemMovie = 4 };

    QIvoraButton(QWidget *parent, int flags);
    ~QIvoraButton() override;

    void setBackgroundColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                             const QColor &selected, const QColor &disabled);
    void setBackgroundPixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed,
                              QPixmap *selected, QPixmap *disabled);
    void setBorderColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                         const QColor &selected, const QColor &disabled);
    void setStatePixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed, QPixmap *selected,
                         QPixmap *disabled);
    // As setStatePixmaps; the button keeps every set handed in alive until
    // it is destroyed.
    void setSharedStatePixmaps(const QSharedPointer<QPixmap> &normal,
                               const QSharedPointer<QPixmap> &hover,
                               const QSharedPointer<QPixmap> &pressed,
                               const QSharedPointer<QPixmap> &selected,
                               const QSharedPointer<QPixmap> &disabled);
    void setOverlayPixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed, QPixmap *selected,
                           QPixmap *disabled);
    void setTextFonts(QFont *normal, QFont *hover, QFont *pressed, QFont *selected,
                      QFont *disabled);
    void setSubTextFonts(QFont *normal, QFont *hover, QFont *pressed, QFont *selected,
                         QFont *disabled);
    // Also puts the normal colour into the palette's ButtonText role.
    void setTextColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                       const QColor &selected, const QColor &disabled);
    void setSubTextColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                          const QColor &selected, const QColor &disabled);
    void setTextFont(QFont *font);
    void setSubTextFont(QFont *font);
    void setTextColor(const QColor &color);

    void setFlags(int flags);
    // Item codes left to right: 1 image, 2 text, 4 movie.
    void setItemOrder(const QList<int> &order);
    // 1: image and movie at their own size by their alignment; else stretched.
    void setImageDrawMode(int mode);
    // 2: the text item as wide as its text; else the width the others leave.
    void setTextWidthMode(int mode);
    // 2: width left over is split into side margins by the spare ratios.
    void setSpareWidthMode(int mode);
    void setSpareWidthRatio(double left, double right);
    void setImageAlignment(int alignment);
    void setMovieAlignment(int alignment);
    void setTextAlignment(int alignment);
    void setSpacing(int spacing);
    void setBorderWidth(int width);
    void setSubText(const QString &text);
    void setSubTextRect(const QRect &rect, int alignment);
    void setOverlayRect(const QRect &rect, int alignment);
    void setMargins(const QMargins &margins);
    void setOpacity(double opacity);
    void setToolTip(const QString &text, int durationMs);
    // Both use the palette copy of the widget for all colour groups.
    void setPaletteBrush(int role, const QBrush &brush);
    void setPaletteColor(int role, const QColor &color);

    // Emits clicked(false) and signalSelectChange when the flag changes.
    void setSelected(bool selected);
    // Clears hover and selected; a selected button signals its unselect.
    void resetState();
    bool isSelected() const;

    int flags() const;
    int spacing() const;
    // Disabled, then pressed, then selected (toggle buttons), hover, normal.
    int currentState() const;
    QPixmap *statePixmap(int state) const;
    QPixmap *overlayPixmap(int state) const;
    QPixmap *backgroundPixmap(int state) const;
    QColor backgroundColor(int state) const;
    QColor textColor(int state) const;
    QColor borderColor(int state) const;
    QColor subTextColor(int state) const;
    QFont *textFont(int state) const;
    QFont *subTextFont(int state) const;
    QPair<double, double> spareWidthRatio() const;
    // The horizontal layout of the items for state, left to right.
    QList<LayoutItem> layoutItems(int state) const;

    // Plays the file's frames as the movie item; nothing while one runs.
    void setMovie(const QString &fileName);
    void stopMovie();

protected:
    void onPress() override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void slotMoiveFrameChanged(int nIndex);

private:
    // Stores five values given in setter order, then repaints.
    template <typename T>
    void storeAndUpdate(T (&to)[5], const T &normal, const T &hover, const T &pressed,
                        const T &selected, const T &disabled);

    int m_flags;
    QList<int> m_itemOrder{ItemImage, ItemText, ItemMovie};
    int m_imageDrawMode = 1;
    int m_textWidthMode = 1;
    int m_spareWidthMode = 1;
    double m_spareRatioLeft = 1.0;
    double m_spareRatioRight = 1.0;
    QVector<QSharedPointer<QPixmap>> m_sharedPixmaps;
    QPixmap *m_statePixmaps[5] = {};
    QPixmap *m_overlayPixmaps[5] = {};
    QPixmap *m_backgroundPixmaps[5] = {};
    QColor m_backgroundColors[5];
    QColor m_textColors[5];
    QColor m_borderColors[5];
    QFont *m_textFonts[5] = {};
    QFont *m_subTextFonts[5] = {};
    QColor m_subTextColors[5];
    QMovie *m_movie = nullptr;
    QPixmap m_movieFrame;
    bool m_selected = false;
    QString m_toolTip;
    QString m_subText;
    int m_textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    int m_imageAlignment = Qt::AlignCenter;
    int m_movieAlignment = Qt::AlignCenter;
    QRect m_subTextRect;
    int m_subTextAlignment = Qt::AlignLeft | Qt::AlignTop;
    QRect m_overlayRect;
    int m_overlayAlignment = Qt::AlignLeft | Qt::AlignTop;
    double m_opacity = 1.0;
    int m_borderWidth = 1;
    int m_spacing = 0;
};
