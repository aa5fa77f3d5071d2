// The small frameless "Quick View" popup of one device: a title bar with the
// device's name and address and a close button over the area the video
// panel fills. It can close itself after a number of seconds; it then only
// emits signalClosed() and its creator decides whether to delete it.
#pragma once

#include <devices/deviceinfo.h>

#include <QDateTime>
#include <QDialog>
#include <QPen>

#include <atomic>

class CPDIManageRegistry;
class OvContainer;
class QIvoraButton;
class QIvoraLabel;
class QTimer;
class QVBoxLayout;
class VkFramelessHelper;

namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class PixmapWidget;
}

class QuickViewDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kTickMs = 1000;

    // live: open live (true) or in instant playback at start (false).
    QuickViewDlg(TySpDeviceInfo device, OvContainer *container, bool live, QDateTime start,
                 CPDIManageRegistry *registry, QWidget *parent = nullptr,
                 Qt::WindowFlags flags = Qt::WindowFlags());
    ~QuickViewDlg() override;

    // Shows the dialog and counts down to signalClosed().
    void showWithTimeout(int seconds);
    // True while the panel's snapshot save dialog is open: the creator must
    // not delete the dialog then.
    bool isSaveDialogOpen() const;

    bool isLive() const { return m_live; }
    QDateTime startTime() const { return m_startTime; }
    qint64 closeCountdown() const { return m_closeCountdown.load(); }
    bool isCloseTimerActive() const;
    QIvoraLabel *titleLabel() const { return m_titleLabel; }
    QIvoraButton *closeButton() const { return m_closeButton; }

signals:
    void clicked(int);
    void signalClosed();

public slots:
    void closeWindow();
    void setDeviceInfo(TySpDeviceInfo device);
    TySpDeviceInfo getDeviceInfo() const { return m_device; }
    void sltTimeoutClose();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void build();
    void updateTitle();

    TySpDeviceInfo m_device;
    OvContainer *m_container;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    bool m_live;
    QDateTime m_startTime;
    CPDIManageRegistry *m_registry;
    std::atomic<qint64> m_closeCountdown{0};
    QTimer *m_closeTimer = nullptr;
    bool m_closing = false;
    bool m_built = false;
    UI::PixmapWidget *m_titleBar = nullptr;
    QIvoraLabel *m_titleLabel = nullptr;
    QIvoraButton *m_closeButton = nullptr;
    QWidget *m_videoArea = nullptr;
    QColor m_background;
    QPen m_outlinePen;
    QPen m_separatorPen;
    bool m_dragging = false;
    QPoint m_pressPosition;
    VkFramelessHelper *m_framelessHelper = nullptr;
};
