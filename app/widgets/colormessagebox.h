// The application's message box: frameless and skin-coloured, a picture on
// the left, the word-wrapped message, a separator and one of three fixed
// button sets. exec() answers 1 for OK or Yes, else 0. The event variant
// adds a "do not pop up" check box and keeps a result value its owner reads
// after it closed.
#pragma once

#include <QColor>
#include <QDialog>
#include <QPen>
#include <QString>
#include <QVariant>

namespace GUI_SKIN {
class CSkinEntry;
}
class QAbstractButton;
class QIvoraCheckBox;
class QLabel;
class QSignalMapper;
class QVBoxLayout;

namespace UI {
class QTextColorButton;
}

class QColorMessageBox : public QDialog
{
    Q_OBJECT

public:
    enum ButtonSet { OkCancel = 0, YesNo = 1, Done = 2 };
    enum ButtonId { IdOk = 0, IdCancel = 1, IdYes = 2, IdNo = 3, IdDone = 4, IdNone = -1 };
    // Pictures by kind: 2 and 3 a question, 4 a warning, else completion.
    enum Kind { KindQuestion = 2, KindQuestionAlt = 3, KindWarning = 4 };

    // The title is accepted for callers and shown nowhere. Without a skin the
    // box stays empty.
    QColorMessageBox(int kind, const QString &title, const QString &message, int buttonSet,
                     QWidget *parent, GUI_SKIN::CSkinEntry *skin, bool buildNow = true);
    ~QColorMessageBox() override;

    // Shows such a box over parent (with onTop, over every window), waits
    // for it to close and answers the id of the button that closed it.
    static int ask(int kind, const QString &message, int buttonSet, QWidget *parent,
                   GUI_SKIN::CSkinEntry *skin, bool onTop = false);

    int clickedId() const { return m_clickedId; }
    int buttonSet() const { return m_buttonSet; }
    int kind() const { return m_kind; }
    QString message() const { return m_message; }
    QAbstractButton *button(int index) const;
    QLabel *messageLabel() const { return m_messageLabel; }
    UI::QTextColorButton *picture() const { return m_picture; }
    int textWidth() const { return m_textWidth; }

signals:
    void clicked(int id);

public slots:
    // Stores the id and closes the box.
    virtual void slotClickedMenuButton(int id);
    // 1 after OK or Yes, else 0 (Cancel, No, Done, or closed without a button).
    int exec() override;

protected:
    virtual void initialize();
    virtual bool createControls();
    // Where a subclass adds rows below the message.
    virtual void addContentRows(QVBoxLayout *column);
    virtual QColor messageColor() const;
    // The widest the message label may ask for: the screen's available width
    // less the box's own margins, never below 200.
    int maximumTextWidth() const;
    void paintEvent(QPaintEvent *event) override;

    QSignalMapper *m_mapper = nullptr;
    QAbstractButton *m_buttons[2] = {};
    UI::QTextColorButton *m_picture = nullptr;
    GUI_SKIN::CSkinEntry *m_skin;
    int m_buttonSet;
    QColor m_backgroundColor;
    QPen m_framePen;
    QPen m_separatorPen;
    QLabel *m_messageLabel = nullptr;
    QString m_message;
    int m_textWidth = 0;
    int m_clickedId = IdNone;
    int m_kind;
};

class QColorEventNotiMessageBox : public QColorMessageBox
{
    Q_OBJECT

public:
    QColorEventNotiMessageBox(int kind, const QString &title, const QString &message,
                              int notificationKind, int buttonSet, QWidget *parent,
                              GUI_SKIN::CSkinEntry *skin);

    int notificationKind() const { return m_notificationKind; }
    // Kinds 1 to 5: the check box's state (bool); others the integer 0.
    QVariant resultValue() const { return m_resultValue; }
    QIvoraCheckBox *checkBox() const { return m_checkBox; }

signals:
    void signalFinish(int result);

public slots:
    void slotClickedMenuButton(int id) override;

protected:
    bool createControls() override;
    void addContentRows(QVBoxLayout *column) override;
    QColor messageColor() const override;

private:
    bool hasCheckBox() const { return m_notificationKind >= 1 && m_notificationKind <= 5; }

    int m_notificationKind;
    QIvoraCheckBox *m_checkBox = nullptr;
    QVariant m_resultValue;
};
