// The frame every setup pop-up dialog shares: a frameless, translucent
// dialog that paints its own background, border and the separator over its
// 50-pixel button bar, with a skinned title bar that drags and closes it.
// The colours, pens and fonts come from the skin in SetupContext; without a
// skin nothing is built and the dialog stays an empty window.
//
// A dialog builds its own widgets after the frame's constructor has run and
// puts them together with bodyLayout(), formRow() and buttonBar().
#pragma once

#include <QColor>
#include <QDialog>
#include <QPen>
#include <QPoint>
#include <QString>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QSignalMapper;
class QVBoxLayout;
struct SetupContext;

namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class Titlebar;
}

class SetupDialogFrame : public QDialog
{
    Q_OBJECT

public:
    // Height of the button bar; the separator runs along its top.
    static constexpr int kButtonBarHeight = 50;

    SetupDialogFrame(QWidget *parent, Qt::WindowFlags flags, const QString &title);
    ~SetupDialogFrame() override;

    // False without a skin or its frame lines: the dialog is an empty window.
    bool isFramed() const { return m_framed; }
    UI::Titlebar *titleBar() const { return m_titleBar; }
    QColor backgroundColor() const { return m_backgroundColor; }
    QPen borderPen() const { return m_borderPen; }
    QPen separatorPen() const { return m_separatorPen; }

signals:
    // The number of a numbered button (numberButton).
    void clicked(int id);

public slots:
    // The title bar's drag offset.
    void moveWindow(QPoint offset);
    virtual void closeWindow();
    virtual void slotClickedMenuButton(int id);

protected:
    // The dialog's vertical layout: border-wide margins, the title bar and
    // 8 pixels under it. Made on first call.
    QVBoxLayout *bodyLayout();
    // A row of label, 16 pixels, field and a trailing spacer.
    static QHBoxLayout *formRow(QWidget *label, QWidget *field);
    // The message under a login form's fields, where the fields begin.
    static QHBoxLayout *formMessageRow(QWidget *message);
    // The 50-pixel button bar: an expanding spacer, then what the dialog
    // adds to the returned layout (8 pixels apart by addButton).
    QWidget *buttonBar(QHBoxLayout **layout);
    // The button's clicked() reaches clicked(id) and slotClickedMenuButton.
    void numberButton(QAbstractButton *button, int id);
    // Where separators run, from the top; by default the top of the button
    // bar only.
    virtual QList<int> separatorRows() const;

    void paintEvent(QPaintEvent *event) override;

    SetupContext *m_context = nullptr;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QColor m_backgroundColor;
    QPen m_borderPen;
    QPen m_separatorPen;
    UI::Titlebar *m_titleBar = nullptr;

private:
    bool m_framed = false;
    QVBoxLayout *m_body = nullptr;
    QSignalMapper *m_mapper = nullptr;
};
