// The title bar of the playback area's frameless dialogs: a label and a
// close button. Dragging it reports where the dialog should go; the owner
// moves itself.
#pragma once

#include <QWidget>

class QIvoraButton;
class QLabel;
namespace GUI_SKIN {
class CSkinEntry;
}

class FrameLessTitle : public QWidget
{
    Q_OBJECT

public:
    FrameLessTitle(GUI_SKIN::CSkinEntry *skin, QWidget *parent);

    void setTitle(const QString &text);
    QString title() const;
    QLabel *titleLabel() const { return m_titleLabel; }
    QIvoraButton *closeButton() const { return m_closeButton; }

signals:
    // The global mouse position less the press point: the dialog's new corner.
    void mouseMove(QPoint pt);
    void pushClose();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int m_pressX = 0;
    int m_pressY = 0;
    QLabel *m_titleLabel = nullptr;
    QIvoraButton *m_closeButton = nullptr;
    GUI_SKIN::CSkinEntry *m_skin;
};
