// The tabs of the setup window: a skinned tab bar of fixed height whose
// tabs show an icon beside a centred text and change their fill for the
// current tab, the tab under the mouse and an inactive window, and a corner
// button that the tab widget makes hidden.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

class OvContainer;
class QPixmap;

namespace GUI_SKIN {
class CSkinEntry;
}

class QSetupTabBar : public QTabBar
{
    Q_OBJECT

public:
    QSetupTabBar(QWidget *parent, OvContainer *container, int margin = 20);

    void setFontAndTextColors(const QFont &font, const QColor &first, const QColor &second,
                              const QColor &third);
    void setTabColors(const QColor &normal, const QColor &hover, const QColor &current,
                      const QColor &inactive);
    void setIconSize(int width, int height);
    void setOpacity(double opacity);
    void setTabHeight(int height) { m_barHeight = height; }

    QColor tabColor(int which) const { return m_tabColors[which]; }
    QColor textColor(int which) const { return m_textColors[which]; }
    int iconWidth() const { return m_iconWidth; }
    int iconHeight() const { return m_iconHeight; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    QSize tabSizeHint(int index) const override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    QFont m_font;
    // [0] normal, [1] under the mouse, [2] current, [3] others while inactive.
    QColor m_tabColors[4];
    // [0] ordinary, [1] second, [2] current and under the mouse, [3] = [0].
    QColor m_textColors[4];
    OvContainer *m_container;
    int m_iconWidth = 0;
    int m_iconHeight = 0;
    int m_tabMargin = 20;
    int m_barHeight = 40;
    double m_opacity = 1.0;
    int m_lastIndex = -1;
};

class QSetupCorner : public QPushButton
{
    Q_OBJECT

public:
    QSetupCorner(QWidget *parent, int size = 20, int mode = 1);

    void setOpacity(double opacity);
    void setSizeValues(int first, int second)
    {
        m_sizeA = first;
        m_sizeB = second;
    }
    QSize sizeHint() const override { return QSize(20, 40); }

signals:
    void innerButtonClicked();

public slots:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
    QPixmap *m_normal = nullptr;
    QPixmap *m_hover = nullptr;
    int m_sizeA = 0;
    int m_sizeB = 0;
    double m_opacity = 1.0;
    int m_mode;
};

class QSetupTab : public QTabWidget
{
    Q_OBJECT

public:
    QSetupTab(QWidget *parent, OvContainer *container);

    // False as soon as a skin piece is missing.
    bool initTabBar();
    int addTab(QWidget *page, const QIcon &icon, int iconWidth, int iconHeight, const QString &text);
    void setOpacity(double opacity);
    void loadSkinColors();

    QSetupTabBar *setupTabBar() const { return m_bar; }
    QSetupCorner *corner() const { return m_corner; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OvContainer *m_container;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QColor m_activeColor;
    QColor m_inactiveColor;
    double m_opacity = 1.0;
    QSetupTabBar *m_bar = nullptr;
    QSetupCorner *m_corner = nullptr;
};
