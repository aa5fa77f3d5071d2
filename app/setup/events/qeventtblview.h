// The event policy table of the Event page: one row per policy of the
// working copy, with a tick box, the event-in list, its devices, the
// event-out list and its target. The lists and the add-more buttons edit
// the shared policy records in place; deleting takes policies out of the
// working copy's cache. Nothing here writes the database. GUI thread only.
#pragma once

#include <database/eventpolicy.h>
#include <setup/tables/qsetuptablebase.h>

#include <QColor>
#include <QList>
#include <QMap>
#include <QPen>
#include <QPoint>
#include <QString>
#include <QTableView>
#include <QVector>

class OvContainer;
class QEventTblDelegate;
class QEventTblHeaderView;
class QEventTblModel;
class QEventTblProxyModel;

namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class QColorComboBox;
}

// Empty for no device; "name(address)" for one; else the counts of
// recorders and of cameras.
QString makeDeviceListText(const QList<TySpDeviceInfo> &devices);
// The event-out devices with the action's parameter, or the sound's file
// name; empty for a missing policy or an action without devices.
QString makeTargetText(const TySpEventPolicy &policy);

class QEventTblView : public QSetupTableBase
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 34;
    enum Column { kCheckColumn = 0, kEventInColumn, kDeviceColumn, kEventOutColumn, kTargetColumn };
    // Sizes of the parameter dialogs past the view's own height.
    static constexpr int kDeviceListExtra = 115;
    static constexpr int kPresetExtra = 125;
    static constexpr int kPopupExtra = 105;
    static constexpr int kTriggerExtra = 125;
    static constexpr int kRecordExtra = 110;

    // container: the setup pages' skin holder; borrowed.
    QEventTblView(QWidget *parent, OvContainer *container);
    ~QEventTblView() override;

    // row -1 appends.
    void insertPolicyRow(int row, const TySpEventPolicy &policy);
    // The ticked and the selected rows go, from the bottom up, with their
    // policies in the working copy's cache; then the selection is cleared.
    void deletePolicies();
    void updateColumnWidths() override;

    QEventTblModel *sourceModel() const { return m_model; }
    QEventTblProxyModel *proxyModel() const { return m_proxy; }
    QEventTblHeaderView *eventHeader() const { return m_header; }
    QEventTblDelegate *eventDelegate() const { return m_delegate; }
    OvContainer *container() const { return m_container; }
    int lastWidth() const { return m_fittedWidth; }
    // The policy of a source row; empty outside the rows.
    TySpEventPolicy policyAt(int sourceRow) const;
    // The list shown in a source cell; null before the row's first paint.
    UI::QColorComboBox *comboAt(int sourceRow, int column) const;
    // Where a parameter dialog of that size opens over this view.
    QPoint dialogPosition(int dialogWidth) const;

    // Combo data to event-in code and combo index to event-out code.
    int eventInCode(int data) const { return m_eventInMap.value(data, -1); }
    int eventOutCode(int index) const { return m_eventOutMap.value(index, -1); }

public slots:
    void slotSelectAllCheckBox(bool bCheck);
    void slotClickedAddMoreButton(const QModelIndex &index);
    void slotEventInIndexChanged(int index);
    void slotEventOutIndexChanged(int index);
    void slotEventComboClicked();

protected:
    // The source's rows; a line in the highlight colour under the last.
    bool hasRows() const override;
    void paintCells(QPaintEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    // Moves drag with any button.
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The source cell of the list that sent the signal; invalid otherwise.
    QModelIndex senderCell() const;
    void setCellText(int sourceRow, int column, const QString &text);
    void editEventIn(const TySpEventPolicy &policy, int row);
    void editDevices(const TySpEventPolicy &policy, int row);
    void editTarget(const TySpEventPolicy &policy, int row);

    QPoint m_pressPosition;
    QEventTblModel *m_model = nullptr;
    QEventTblProxyModel *m_proxy = nullptr;
    QEventTblHeaderView *m_header = nullptr;
    QEventTblDelegate *m_delegate = nullptr;
    QMap<int, int> m_eventInMap;
    QMap<int, int> m_eventOutMap;
};
