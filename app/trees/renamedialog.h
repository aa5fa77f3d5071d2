// The small modal dialog in which a device or channel gets a new name: a
// "Name" field with OK and Cancel. An empty name is refused; blanks pass
// unchanged. The caller reads name() after exec() and deletes the dialog.
#pragma once

#include <dialogs/basedialog.h>

#include <QString>

namespace UI {

class QRenameDialog : public QBaseDialog
{
    Q_OBJECT

public:
    // name: kept for name() until OK is pressed; not shown in the field.
    QRenameDialog(QWidget *parent, const QString &name);
    ~QRenameDialog() override;

    // Puts text into the field.
    void setName(const QString &text);
    // The field's text as OK last took it (also an empty one).
    QString name() const { return m_name; }

private slots:
    void slotClickedBtnOk() override;

protected:
    void initTitle() override;
    void initBody() override;
    void initButtons() override;

private:
    QString m_name;
};

} // namespace UI
