// The small frameless "Quick View" popup of one device: a title bar with the
// device's name and address and a close button, the one-view quick view
// panel, and a "High Stream"/"Low Stream" switch. It can close itself after a
// number of seconds (it then only emits signalClosed() and its creator
// decides whether to delete it) or hide itself after a number of
// milliseconds (a popup kept for reuse); a click into it keeps it open.
#pragma once

#include <devices/deviceinfo.h>

#include <QDateTime>
#include <QDialog>
#include <QPen>
#include <QPointer>

#include <atomic>

class CPDIManageRegistry;
class OvContainer;
class QHBoxLayout;
class QIvoraButton;
class QIvoraCombobox;
class QIvoraLabel;
class VkFramelessHelper;

namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class PixmapWidget;
}
namespace ORVALITEV2 {
class PanelTimer;
class QuickViewDisplyaWidget;
}

class QuickViewDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kTickMs = 1000;
    // Data of the stream switch's items.
    enum StreamChoice { kHighStream = 0, kLowStream = 1 };

    // live: open live (true) or in instant playback at start (false).
    QuickViewDlg(TySpDeviceInfo device, OvContainer *container, bool live, QDateTime start,
                 CPDIManageRegistry *registry, QWidget *parent = nullptr,
                 Qt::WindowFlags flags = Qt::WindowFlags());
    ~QuickViewDlg() override;

    // Shows the dialog and counts down to signalClosed(), unless a click
    // has kept it.
    void showWithTimeout(int seconds);
    // Shows the dialog and counts down to hiding it (and letting its
    // device go) unless it has focus then.
    void showWithHideTimeout(qint64 milliseconds);
    // A click into the dialog (or its activation) keeps it open for good.
    void setKeepOpenOnFocus(bool on) { m_keepOpenOnFocus = on; }
    void setItemKey(const QString &key) { m_itemKey = key; }
    QString itemKey() const { return m_itemKey; }
    // True while the panel's snapshot save dialog is open: the creator must
    // not delete the dialog then.
    bool isSaveDialogOpen() const;

    bool isLive() const { return m_live; }
    QDateTime startTime() const { return m_startTime; }
    qint64 closeCountdown() const { return m_closeCountdown.load(); }
    qint64 hideCountdown() const { return m_hideCountdown.load(); }
    bool isCloseTimerActive() const;
    bool isHideTimerActive() const;
    bool isKept() const { return m_kept; }
    QIvoraLabel *titleLabel() const { return m_titleLabel; }
    QIvoraButton *closeButton() const { return m_closeButton; }
    QIvoraCombobox *streamSwitch() const { return m_streamSwitch; }
    ORVALITEV2::QuickViewDisplyaWidget *panel() const;

signals:
    void clicked(int);
    void signalClosed();

public slots:
    void closeWindow();
    void slotStreamChanged();
    void slotStop() {}
    void clearDeviceInfo();
    void setDeviceInfo(TySpDeviceInfo device);
    void setDeviceInfo(TySpDeviceInfo device, QDateTime start);
    TySpDeviceInfo getDeviceInfo() const { return m_device; }
    void connectDevice();
    void sltTimeoutHide();
    void sltTimeoutClose();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void build();
    void updateTitle();
    // The dialog or one of its widgets has the keyboard focus.
    bool hasDialogFocus() const;
    void releasePanelView();

    TySpDeviceInfo m_device;
    OvContainer *m_container;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    bool m_live;
    QDateTime m_startTime;
    CPDIManageRegistry *m_registry;
    QString m_itemKey;
    std::atomic<qint64> m_closeCountdown{0};
    std::atomic<qint64> m_hideCountdown{0};
    ORVALITEV2::PanelTimer *m_closeTimer = nullptr;
    ORVALITEV2::PanelTimer *m_hideTimer = nullptr;
    bool m_keepOpenOnFocus = false;
    bool m_kept = false;
    bool m_closing = false;
    bool m_built = false;
    UI::PixmapWidget *m_titleBar = nullptr;
    QIvoraLabel *m_titleLabel = nullptr;
    QIvoraButton *m_closeButton = nullptr;
    // Guarded: the panel closes itself when its view moves to another panel.
    QPointer<ORVALITEV2::QuickViewDisplyaWidget> m_panel;
    QIvoraCombobox *m_streamSwitch = nullptr;
    QHBoxLayout *m_bottomRow = nullptr;
    QColor m_background;
    QPen m_outlinePen;
    QPen m_separatorPen;
    bool m_dragging = false;
    QPoint m_pressPosition;
    VkFramelessHelper *m_framelessHelper = nullptr;
};
