// The Event page of the setup window: the search box and the "Add Event",
// "Schedule" and "Delete" buttons over the policy table, and the weekly
// schedule panel under it, hidden until asked for. It edits the working
// copy's cached policies in place and never writes the database; on saving
// it tells whether the policies differ from its snapshot of them.
#pragma once

#include <setup/framework/qmenudialog.h>

#include <database/eventpolicy.h>

#include <QList>

class QEventTblView;
class QIvoraButton;
class QIvoraSearch;
class QVBoxLayout;

namespace UI {
class QEventScheduleTableView;
}

class QEventRegisterDlg : public QMenuDialog
{
    Q_OBJECT

public:
    explicit QEventRegisterDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~QEventRegisterDlg() override;

    // The width of a top-bar button for a text that wide.
    static int buttonWidth(int textWidth) { return textWidth <= 104 ? 118 : textWidth + 20; }

    void setActive(bool active) override;
    // 1 when the policies changed since the snapshot, which then follows them.
    int applyChanges(QGlobalConfig *config, int flag) override;
    // -1 for none; else the copy's policies become rows.
    int setConfig(QGlobalConfig *config) override;
    // 1 when the copy's policies differ from the snapshot (or there is no copy).
    int isPolicyListChanged(QGlobalConfig *config) const;

    QEventTblView *table() const { return m_table; }
    UI::QEventScheduleTableView *scheduleGrid() const { return m_grid; }
    QWidget *schedulePanel() const { return m_schedulePanel; }
    QIvoraSearch *searchBox() const { return m_search; }
    QIvoraButton *addButton() const { return m_addButton; }
    QIvoraButton *scheduleButton() const { return m_scheduleButton; }
    QIvoraButton *deleteButton() const { return m_deleteButton; }
    QList<TySpEventPolicy> snapshot() const { return m_snapshot; }

public slots:
    void slotKeyboardSearch(const QString &text);
    void slotEventTableViewChangeSelected(bool empty);
    void slotClickedSearchFilterBtn();
    void slotClickedAddEventBtn();
    void slotClickedScheduleBtn();
    void slotClickedDeleteEventBtn();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TySpEventPolicy findPolicyByKey(const QString &key) const;
    // The policy of the table's current row; empty without one.
    TySpEventPolicy currentPolicy() const;
    void buildSchedulePanel();

    QGlobalConfig *m_config = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_topBar = nullptr;
    QEventTblView *m_table = nullptr;
    QWidget *m_schedulePanel = nullptr;
    UI::QEventScheduleTableView *m_grid = nullptr;
    QIvoraSearch *m_search = nullptr;
    QIvoraButton *m_addButton = nullptr;
    QIvoraButton *m_scheduleButton = nullptr;
    QIvoraButton *m_deleteButton = nullptr;
    QList<TySpEventPolicy> m_snapshot;
};
