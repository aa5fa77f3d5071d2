// The start-up window: a frameless, translucent picture animation with a
// version line, the current stage text and a notice line. It can be dragged
// with the mouse and ignores Return and Enter.
#pragma once

#include <widgets/skindialog.h>

#include <QPixmap>

class QHBoxLayout;
class QVBoxLayout;
namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {

class QAnimateImage;
class QVkLabel;

class QSplashDialog : public QSkinDialog
{
    Q_OBJECT

public:
    static constexpr const char *kVersionText = "2.0.1.14";
    // Skin pictures played when the branding names no splash pictures.
    static constexpr int kFirstSkinFrame = 40;
    static constexpr int kSkinFrameCount = 16;

    explicit QSplashDialog(QWidget *parent = nullptr);
    ~QSplashDialog() override;

    void setProgressText(const QString &text);
    void setNoticeText(const QString &text);
    void setTextColor(const QColor &color);

    QString progressText() const;
    QString noticeText() const;
    QAnimateImage *animator() const { return m_animator; }
    QPixmap currentFrame() const { return m_currentFrame; }

signals:
    void signalKeyPressEsc();
    void signalChangeProgressText(const QString &text);

public slots:
    void slotAnimatePixmapChanged(const QPixmap &pixmap);
    void slotChangeProgressText(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QVBoxLayout *m_mainLayout = nullptr;
    QHBoxLayout *m_versionRow = nullptr;
    QHBoxLayout *m_progressRow = nullptr;
    QHBoxLayout *m_noticeRow = nullptr;
    QVkLabel *m_versionLabel = nullptr;
    QVkLabel *m_progressLabel = nullptr;
    QVkLabel *m_noticeLabel = nullptr;
    bool m_dragging = false;
    int m_pressX = 0;
    int m_pressY = 0;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QAnimateImage *m_animator = nullptr;
    QPixmap m_currentFrame;
};

} // namespace UI
