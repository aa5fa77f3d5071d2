// The narrow volume popup above a panel's microphone or speaker button: a
// vertical slider with a round handle, the value above it and a mute button
// below. It only reports: every drag step and every mute click goes out as a
// signal, and the panel that opened it applies them.
#pragma once

#include "basedialog.h"

#include <QPixmap>

namespace UI {

class QMicSpeakerDialog : public QBaseDialog
{
    Q_OBJECT

public:
    enum HandleState { HandleNormal = 0, HandleHover = 2, HandlePressed = 4 };
    static constexpr int kTrackTop = 26;
    static constexpr int kTrackSpan = 120;

    // type 0 the microphone, any other the speaker; minimum below maximum.
    QMicSpeakerDialog(QWidget *parent, int type, int minimum, int maximum, int value, bool muted);
    ~QMicSpeakerDialog() override;

    int value() const { return m_value; }
    int handleTop() const { return m_handleTop; }
    int handleState() const { return m_handleState; }
    bool isMuted() const { return m_muted; }
    QIvoraButton *muteButton() const { return m_muteButton; }

    static int handleTopFor(int minimum, int maximum, int value);
    static int valueFor(int minimum, int maximum, int handleTop);

signals:
    void signalChangeMicValue(int nValue);
    void signalChangeSpeakerValue(int nValue);
    void signalMicClickedMute();
    void signalSpeakerClickedMute();

public slots:
    void slotClickedMute();

protected:
    void initTitle() override;
    void initBody() override;
    void initButtons() override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool onHandle(const QPoint &pos) const;
    void applyMutePictures();

    int m_type;
    int m_minimum;
    int m_maximum;
    int m_value;
    bool m_muted;
    int m_handleTop;
    int m_handleState = HandleNormal;
    bool m_handleDragging = false;
    int m_grabOffset = 0;
    QPixmap m_handleNormal;
    QPixmap m_handleHover;
    QPixmap m_handlePressed;
    QFont *m_valueFont = nullptr;
    QIvoraButton *m_muteButton = nullptr;
};

} // namespace UI
