// Collapsible sections stacked in a vertical splitter. Each section is a
// header over its contents; a click on the header shows or hides the
// contents, and the tool box then hands the free height to the open
// sections (closed ones pack at the top, a filler takes the rest).
#pragma once

#include "partsecho.h"

#include <QBoxLayout>
#include <QList>
#include <QSplitter>

namespace UI {

class QVkToolBoxSplitter : public QSplitter
{
    Q_OBJECT

public:
    explicit QVkToolBoxSplitter(QWidget *parent = nullptr);
    QVkToolBoxSplitter(Qt::Orientation orientation, QWidget *parent = nullptr);

    void moveSplitter(int pos, int index) { QSplitter::moveSplitter(pos, index); }
};

class QVkToolBoxItem : public PartsEchoWidget
{
    Q_OBJECT

public:
    // header must have a clicked() signal (a PixmapWidget has one).
    QVkToolBoxItem(QWidget *header, QWidget *contents, QWidget *parent = nullptr);

    QWidget *header() const { return m_header; }
    QWidget *contents() const { return m_contents; }
    bool isContentsVisible() const;
    // No signal.
    void setContentsVisible(bool visible);
    void setDirection(QBoxLayout::Direction direction);

    QSize sizeHint() const override;

signals:
    void signalToggleContents();

public slots:
    void slotHeaderClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    // Header and contents show hover and focus together with the section.
    void echo(QEvent *event) override;

private:

    QWidget *m_header;
    QWidget *m_contents;
    QVBoxLayout *m_layout = nullptr;
};

class QVkToolBox : public QWidget
{
    Q_OBJECT

public:
    explicit QVkToolBox(QWidget *parent = nullptr);
    ~QVkToolBox() override;

    // Nothing is redistributed until slotItemContentsVisibleChanged runs.
    void addItem(QVkToolBoxItem *item);
    void removeItem(QWidget *widget);

    QList<QVkToolBoxItem *> items() const { return m_items; }
    QVkToolBoxSplitter *splitter() const { return m_splitter; }
    QWidget *container() const { return m_container; }
    QWidget *filler() const { return m_filler; }

public slots:
    // Gives the free height to the open sections: equal shares, the
    // remainder to the last open one.
    void slotItemContentsVisibleChanged();
    // A closed section cannot be stretched: the handle below it goes back.
    void slotSplitterMoved(int pos, int index);

private:
    void updateHandles(int index, const QList<bool> &open);

    QList<QVkToolBoxItem *> m_items;
    QVBoxLayout *m_mainLayout = nullptr;
    QVBoxLayout *m_innerLayout = nullptr;
    QWidget *m_container = nullptr;
    QWidget *m_filler = nullptr;
    QVkToolBoxSplitter *m_splitter = nullptr;
};

} // namespace UI
