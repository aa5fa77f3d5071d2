// The drawn title bar of the frameless windows: skinned window buttons, an
// optional system-menu and flip button and a title, filled in the skin's
// active or inactive title colour. It neither moves nor resizes its window:
// drags go out as movePosition() deltas, the window buttons reach the
// owner's closeWindow() and setWindowMode(int) by name, and the owner's
// frameless helper does the resizing.
#pragma once

#include "pixmapwidget.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

#include <atomic>

namespace GUI_SKIN {
class CSkinEntry;
}
class QFont;
class QHBoxLayout;
class QIvoraButton;
class QLabel;
class QSignalMapper;
class QSpacerItem;

namespace UI {

class CSkinHolder;

class Titlebar : public PixmapWidget
{
    Q_OBJECT

public:
    // Mode bits: which controls exist.
    enum Mode {
        SystemMenu = 0x01,
        TitleLabel = 0x04,
        FlipButton = 0x08,
        CloseOnly = 0x20,     // no minimise, maximise or restore; no window-mode mapping
        NoMinimize = 0x40,    // also a title label
    };
    // Window modes as setWindowMode(int) takes them.
    enum WindowMode { Normal = 0, Minimized = 1, Maximized = 2 };

    // parent is the owner: it receives closeWindow() and setWindowMode(int).
    // Without a holder or skin the bar stays empty.
    Titlebar(QWidget *parent, CSkinHolder *skinHolder, int mode);
    ~Titlebar() override;

    void setTitle(const QString &text);
    QString title() const { return m_title; }
    void setTitleFont(const QFont &font);
    // 0 shows maximise, 2 shows restore; ignored in close-only mode.
    void setMaximizeState(int mode);
    int maximizeState() const { return m_windowMode; }
    // Disables the window and flip buttons; the system menu stays usable.
    void setLock(bool locked);
    bool isLocked() const { return m_locked.load(); }
    void setBorderless(bool borderless);
    bool isBorderless() const { return m_borderless; }
    // Stored for owners; the bar's painting does not read it.
    void setActiveState(bool active) { m_activeState = active; }
    bool activeState() const { return m_activeState; }
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    void focusSystemMenuButton();
    // Puts the bar under the holder's helper with the standard settings
    // (moving off, resizing on, rubber band only while resizing).
    void attachFramelessHelper();

    int mode() const { return m_mode; }
    QColor activeColor() const { return m_activeColor; }
    QColor inactiveColor() const { return m_inactiveColor; }
    QPoint lastGlobalPosition() const { return m_lastGlobalPos; }
    double pressXPercent() const { return m_pressXPercent; }
    double pressYPercent() const { return m_pressYPercent; }
    // Where a window of this width that leaves its maximised state goes so
    // that the press point keeps its relative place on the bar under the
    // cursor; without a bar the cursor is at the middle of the top edge.
    static QPoint restoredTopLeft(const Titlebar *bar, int windowWidth);
    bool isDragging() const { return m_dragging; }
    QIvoraButton *minimizeButton() const { return m_minimizeButton; }
    QIvoraButton *maximizeButton() const { return m_maximizeButton; }
    QIvoraButton *closeButton() const { return m_closeButton; }
    QIvoraButton *restoreButton() const { return m_restoreButton; }
    QIvoraButton *systemMenuButton() const { return m_systemMenuButton; }
    QIvoraButton *flipButton() const { return m_flipButton; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QHBoxLayout *titleLayout() const { return m_layout; }

signals:
    void movePosition(QPoint pt);
    void clicked(int flag);
    void filpMenu();
    void clickedSysMenuButton();

public slots:
    void slotFlipMenu();

protected:
    bool initialize();
    bool buildButtons();
    void buildLayout();
    void deleteButtons();
    QIvoraButton *makeButton(quint32 imageId, int width, const char *toolTip);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    QPoint m_lastGlobalPos;
    double m_pressXPercent = 0;
    double m_pressYPercent = 0;
    bool m_dragging = false;
    bool m_activeState = true;
    CSkinHolder *m_skinHolder;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QWidget *m_owner;
    int m_mode;
    QRect m_paintRect;
    quint8 m_windowMode = Normal;
    QIvoraButton *m_minimizeButton = nullptr;
    QIvoraButton *m_maximizeButton = nullptr;
    QIvoraButton *m_closeButton = nullptr;
    QIvoraButton *m_restoreButton = nullptr;
    QIvoraButton *m_systemMenuButton = nullptr;
    QIvoraButton *m_flipButton = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QSpacerItem *m_spacer = nullptr;
    QSignalMapper *m_signalMapper = nullptr;
    QLabel *m_titleLabel = nullptr;
    QString m_title;
    std::atomic<bool> m_locked{false};
    bool m_borderless = false;
    double m_opacity = 1.0;
    QColor m_inactiveColor;
    QColor m_activeColor;
};

} // namespace UI
