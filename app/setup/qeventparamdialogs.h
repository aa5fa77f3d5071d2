// The small modal dialogs that ask for a policy's parameters: the frame they
// share (title, OK and Cancel, the three button slots) and the four radio
// dialogs of the event side, each asking for one index.
#pragma once

#include <dialogs/basedialog.h>

#include <QList>
#include <QStringList>

class QIvoraRadioBox;

namespace UI {

class QEventParamDialog : public QBaseDialog
{
    Q_OBJECT

public:
    ~QEventParamDialog() override;

public slots:
    void slotClickedBtnClose();
    void slotClickedBtnOk();
    void slotClickedBtnCancel();

protected:
    QEventParamDialog(QWidget *parent, const QString &title);
    // The three hooks in their order, then the button connections.
    void build();
    void initTitle() override;
    void initButtons() override;

private:
    QString m_title;
};

// Radio boxes in a row; at most one ticked, and none is allowed.
class QEventRadioDialog : public QEventParamDialog
{
    Q_OBJECT

public:
    ~QEventRadioDialog() override;

    // The first ticked box, -1 for none.
    int getSelectedIndex() const;
    // Clears every box, then ticks that one; none for an index out of range.
    void setSelectedIndex(int index);
    QList<QIvoraRadioBox *> radioBoxes() const { return m_boxes; }

public slots:
    void slotRadioButtonSelected(bool state);

protected:
    QEventRadioDialog(QWidget *parent, const QString &title, const QStringList &texts);
    void initBody() override;

private:
    QStringList m_texts;
    QList<QIvoraRadioBox *> m_boxes;
};

// Which trigger input: "1" to "4".
class QEventTriggerDialog : public QEventRadioDialog
{
    Q_OBJECT

public:
    explicit QEventTriggerDialog(QWidget *parent = nullptr);
};

// Crossing direction: any, clockwise, counter-clockwise.
class QEventVALineDialog : public QEventRadioDialog
{
    Q_OBJECT

public:
    explicit QEventVALineDialog(QWidget *parent = nullptr);
};

// Field event: any, enter, exit, appear, disappear.
class QEventVAFieldDialog : public QEventRadioDialog
{
    Q_OBJECT

public:
    explicit QEventVAFieldDialog(QWidget *parent = nullptr);
};

// Intrusion event: any, enter, exit, appear.
class QEventVAIntrusionDialog : public QEventRadioDialog
{
    Q_OBJECT

public:
    explicit QEventVAIntrusionDialog(QWidget *parent = nullptr);
};

} // namespace UI
