// The clickable header of one side-panel section: an icon, labels (title and
// item count) and a row of small buttons. A press on the strip emits
// clicked() (the section toggles); a button reports clicked(QString) with its
// object name. The trees find the buttons and the count label "volumeLabel"
// by name.
#pragma once

#include "partsecho.h"

#include <QList>

class OvContainer;
class QHBoxLayout;
class QPixmap;
class QSignalMapper;

namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {

class QVkLabel;

class QVkToolBoxHeader : public PartsEchoWidget
{
    Q_OBJECT

public:
    QVkToolBoxHeader(QWidget *parent, OvContainer *container, bool noIconArea);
    ~QVkToolBoxHeader() override;

    // Borrowed pictures; the second call reuses the icon widget.
    void setIcon(QPixmap *normal, QPixmap *highlighted);
    void addLabel(QVkLabel *label);
    void addButton(QWidget *button);
    // Exact, case-sensitive object name; null for none.
    QWidget *findItem(const QString &name) const;
    // Exact, case-sensitive label name (QVkLabel::labelName); null for none.
    QVkLabel *findLabel(const QString &name) const;

    PixmapWidget *iconWidget() const { return m_iconWidget; }
    QList<QVkLabel *> labels() const { return m_labelList; }
    QList<QWidget *> buttons() const { return m_buttonList; }
    QHBoxLayout *buttonLayout() const { return m_buttonLayout; }
    QHBoxLayout *labelLayout() const { return m_labelLayout; }

signals:
    void clicked(QString text);

private slots:
    void slotClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    // Icon first, then the labels in list order; the header itself after.
    void echo(QEvent *event) override;

private:
    void build();

    OvContainer *m_windowContainer;
    GUI_SKIN::CSkinEntry *m_skinObject = nullptr;
    QHBoxLayout *m_mainLayout = nullptr;
    QHBoxLayout *m_iconLayout = nullptr;
    QHBoxLayout *m_labelLayout = nullptr;
    QHBoxLayout *m_buttonLayout = nullptr;
    QWidget *m_iconArea = nullptr;
    QWidget *m_labelArea = nullptr;
    QWidget *m_buttonArea = nullptr;
    PixmapWidget *m_iconWidget = nullptr;
    QList<QVkLabel *> m_labelList;
    QList<QWidget *> m_buttonList;
    QSignalMapper *m_signalMapper = nullptr;
    bool m_noIconArea;
};

} // namespace UI
