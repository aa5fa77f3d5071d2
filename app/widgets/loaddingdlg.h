// The kit's wait window: a small frameless, always-on-top box with an
// eight-frame animated picture, a message and an optional close button. It
// runs no job itself; the window that starts a long operation shows it,
// carries on, and closes it with slotClickedButton() when done. The close
// button only asks for an abort (signalExitLoading()); the owner then closes
// the dialog as usual.
//
// A worker thread ticks every 150 ms; each tick is handed to the GUI thread,
// which advances the picture, so the labels and the frame index are only
// touched there and the dialog locks nothing of its own.
#pragma once

#include <QColor>
#include <QDialog>
#include <QPen>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace GUI_SKIN {
class CSkinEntry;
}
class QLabel;
class QPixmap;
class QShowEvent;

namespace UI {
class CSkinHolder;
class PsButton;
} // namespace UI

// What the wait dialog's worker calls on every tick, on the worker thread.
class QLoaderCallback
{
public:
    virtual ~QLoaderCallback() = default;
    virtual void onLoaderTick() = 0;
};

// Calls its callback, sleeps one interval, and repeats until a stop is
// requested; at least one tick happens. A stop request wakes the sleep at
// once, so a join never waits out a whole interval.
class QLoadingWorker : public QThread
{
    Q_OBJECT

public:
    static constexpr int kTickMs = 150;

    QLoadingWorker(QObject *parent, QLoaderCallback *callback, int tickMs = kTickMs);
    ~QLoadingWorker() override;

    void setStopRequested(bool stop);
    // Requests the stop and waits for the thread to end.
    void stopAndJoin();
    bool isStopRequested() const { return m_stopRequested.load(); }

protected:
    void run() override;

private:
    std::atomic<bool> m_stopRequested{false};
    QLoaderCallback *const m_callback;
    const int m_tickMs;
    std::mutex m_sleepLock;
    std::condition_variable m_wake;
};

class QLoaddingDlg : public QDialog, public QLoaderCallback
{
    Q_OBJECT

public:
    static constexpr int kFrameCount = 8;
    static constexpr int kWidth = 234;
    static constexpr int kHeight = 94;

    // The worker starts at once, before the dialog is shown.
    QLoaddingDlg(const QString &text, QWidget *parent, GUI_SKIN::CSkinEntry *skin);
    // The skin from the holder (none for a null holder); the close button
    // starts hidden.
    QLoaddingDlg(const QString &text, QWidget *parent, UI::CSkinHolder *skinHolder);
    // Stops and joins the worker before anything else goes.
    ~QLoaddingDlg() override;

    // Also lets the application process pending events, so owners keep the
    // event loop turning through it. An empty text keeps the label's
    // minimum width.
    void setText(const QString &text);
    void setCloseButtonHidden(bool hidden);
    void showCurrentFrame();

    void onLoaderTick() override;

    // For owners and tests: the current frame (0 to 7) and the parts.
    int frameIndex() const;
    QPixmap *frame(int index) const;
    QLabel *animationLabel() const { return m_animationLabel; }
    QLabel *textLabel() const { return m_textLabel; }
    UI::PsButton *closeButton() const { return m_closeButton; }
    QLoadingWorker *worker() const { return m_worker; }
    bool isShown() const { return m_shown; }

signals:
    void clicked(int id);
    void signalExitLoading();

public slots:
    // Closes the dialog, which then deletes itself.
    void slotClickedButton();
    void slotCloseButton();
    // One frame advance on the calling thread.
    void slotWaitTimeout();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void construct();
    void initialize();
    bool buildControls();
    void stopWorker();
    int textWidthOf(const QString &text) const;

    bool m_shown = false;
    UI::PsButton *m_closeButton = nullptr;
    UI::CSkinHolder *m_skinHolder = nullptr;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QColor m_backgroundColor;
    QPen m_borderPen;
    QLabel *m_textLabel = nullptr;
    QLabel *m_animationLabel = nullptr;
    QString m_text;
    int m_textWidth = 0;
    int m_frameIndex = 0;
    QPixmap *m_frames[kFrameCount] = {};
    QWidget *m_middleRow = nullptr;
    QLoadingWorker *m_worker = nullptr;
};
