// The bookmark naming dialog: a frameless dialog with a name field, Save
// and Cancel. Save keeps the typed name and accepts; Cancel and the title
// bar's close keep an empty name and reject. The owner reads name() after
// an accepted exec().
#pragma once

#include <QDialog>

class FrameLessTitle;
class QIvoraButton;
class QIvoraLineEdit;
namespace GUI_SKIN {
class CSkinEntry;
}

class BookMarkRegisterWidget : public QDialog
{
    Q_OBJECT

public:
    BookMarkRegisterWidget(GUI_SKIN::CSkinEntry *skin, QWidget *parent);
    ~BookMarkRegisterWidget() override;

    // A proposed name into the field.
    void setName(const QString &text);
    // The name kept by the last Save (the field's text) or Cancel (empty).
    QString name() const { return m_name; }

    FrameLessTitle *titleBar() const { return m_title; }
    QIvoraLineEdit *nameEdit() const { return m_nameEdit; }
    QIvoraButton *saveButton() const { return m_saveButton; }
    QIvoraButton *cancelButton() const { return m_cancelButton; }

signals:
    // For the timeline's bookmark blinking; the dialog never emits it.
    void endJob(bool done);

public slots:
    void moveWindow(QPoint pt);
    void closeWidget();
    void save();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GUI_SKIN::CSkinEntry *m_skin;
    FrameLessTitle *m_title = nullptr;
    QIvoraLineEdit *m_nameEdit = nullptr;
    QIvoraButton *m_saveButton = nullptr;
    QIvoraButton *m_cancelButton = nullptr;
    QString m_name;
};
