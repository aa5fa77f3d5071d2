// The Backup tab of the setup window: the configuration database exported
// to a file of the user's choice, and such a file staged for the next
// start, when the configuration hub swaps it in. It takes part in no
// change flag.
#pragma once

#include <setup/framework/qtabdialog.h>

#include <QDialog>
#include <QString>

class QAbstractButton;
class QLabel;

// One side of the tab: the export page or the import page.
class QBackupWidgetDlg : public QDialog
{
    Q_OBJECT

public:
    QBackupWidgetDlg(QWidget *parent, Qt::WindowFlags flags, bool import);

    bool isImport() const { return m_import; }
    bool isBusy() const { return m_busy; }
    QAbstractButton *actionButton() const { return m_button; }
    QLabel *descriptionLabel() const { return m_description; }
    QLabel *warningLabel() const { return m_warning; }

    // The configuration's work directory, else the hub's default one.
    QString workFolder() const;
    // Where the file dialogs start (made when missing).
    QString startFolder() const;

public slots:
    void slotClickedMenuButton();
    // Escape closes nothing.
    void reject() override {}

private:
    void exportDatabase();
    void importDatabase();
    // As the program's own last step: the single-instance segment goes,
    // then the process, with no static destructors under running threads.
    [[noreturn]] static void endProcess();

    bool m_import;
    bool m_busy = false;
    QAbstractButton *m_button = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_warning = nullptr;
};

class QBackupDlg : public QTabDialog
{
    Q_OBJECT

public:
    QBackupDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // The pages copy synchronously: never busy.
    bool isBusy() const;
    QBackupWidgetDlg *exportPage() const { return m_export; }
    QBackupWidgetDlg *importPage() const { return m_importPage; }

public slots:
    void reject() override {}

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QBackupWidgetDlg *m_export = nullptr;
    QBackupWidgetDlg *m_importPage = nullptr;
};
